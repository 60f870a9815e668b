#include "quenta/io/solution.h"

#include "quenta/io/named_location_map.h"
#include "quenta/util/logging.h"

#include <string>

namespace quenta::io
{
namespace
{

// The queries and outputs of a solution are completed elsewhere; until then each fails clearly.
[[noreturn]] void not_available(const std::string& what)
{
    log_throw(what + " is not available yet");
}

const char* kind_name(const PostprocessingDefinition& definition)
{
    static constexpr const char* names[] = {"domain",          "geometry_path",      "voxels",
                                            "probes",          "debug_voxelization", "ranges",
                                            "domain_integral", "solution_file"};
    return names[definition.index()];
}

template <std::size_t D>
void visit_postprocessing_entity(const PostprocessingEntity& entity, const Solution<D>&)
{
    if (std::holds_alternative<DebugVoxelization>(entity.definition))
    {
        return; // it only switches on the driver's debug output
    }
    not_available(std::string("postprocessing of kind \"") + kind_name(entity.definition) + "\"");
}

} // namespace

template <std::size_t D>
PointEvaluator Solution<D>::make_evaluator(Field field, std::size_t component,
                                           const std::string& domain_id) const
{
    return make_evaluator(field, component, static_cast<std::size_t>(get_domain_index(model, domain_id)));
}

template <std::size_t D> PointEvaluator Solution<D>::make_evaluator(Field, std::size_t, std::size_t) const
{
    not_available("evaluating a solution field");
}

template <std::size_t D> PointEvaluator Solution<D>::make_evaluator(Field, std::size_t) const
{
    not_available("evaluating a solution field");
}

template <std::size_t D>
std::pair<float, float> Solution<D>::get_range(Field field, std::size_t component,
                                               const std::string& domain_id) const
{
    return get_range(field, component, static_cast<std::size_t>(get_domain_index(model, domain_id)));
}

template <std::size_t D> std::pair<float, float> Solution<D>::get_range(Field, std::size_t, std::size_t) const
{
    not_available("the range of a solution field");
}

template <std::size_t D> std::pair<float, float> Solution<D>::get_range(Field, std::size_t) const
{
    not_available("the range of a solution field");
}

template <std::size_t D>
void Solution<D>::make_postprocessing(const std::vector<PostprocessingEntity>& entities) const
{
    for (const PostprocessingEntity& entity : entities)
    {
        visit_postprocessing_entity<D>(entity, *this);
    }
}

template <std::size_t D> void Solution<D>::make_postprocessing() const
{
    make_postprocessing(model.postprocessing_entities);
}

template <std::size_t D> std::vector<double> Solution<D>::compute_domain_integral(Field) const
{
    not_available("the domain integral of a solution field");
}

template <std::size_t D> std::size_t Solution<D>::num_dofs() const
{
    return data.location_map.num_dofs();
}

template <std::size_t D>
std::unique_ptr<AbsRigidBodyElement<D>> Solution<D>::rigid_body_element(const std::string&) const
{
    not_available("the rigid body element of a solution");
}

template <std::size_t D> void Solution<D>::to_file(const std::filesystem::path&) const
{
    not_available("saving a solution");
}

template class Solution<3>;

} // namespace quenta::io
