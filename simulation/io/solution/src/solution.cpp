/*
 * Runs postprocessing requests against a solved solution and reports its dof count. Entities are
 * visited one by one in list order, so an exception from one leaves those after it unvisited.
 */
#include "quenta/io/solution.h"

#include "quenta/io/named_location_map.h"
#include "quenta/io/solution_postprocessing.h"

namespace quenta::io
{

// The queries live with their kind: field_evaluators.cpp, domain_integral.cpp,
// rigid_body_element.cpp, solution_file.cpp and solution_postprocessing.cpp.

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
    // Uses the requests stored in the model itself.
    make_postprocessing(model.postprocessing_entities);
}

template <std::size_t D> std::size_t Solution<D>::num_dofs() const
{
    return data.location_map.num_dofs();
}

template class Solution<3>;

} // namespace quenta::io
