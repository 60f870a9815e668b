/*
 * Keeps the results of a solved analysis together with its model behind an abstract interface. The
 * computed parts travel as SolutionMembers, are moved into a Solution and are then read directly
 * by the code that evaluates, integrates and saves. The parts are tied by index: domain i of the
 * voxelizations, of the mesh assembly and of the model's domain list is the same domain. Point
 * evaluators share ownership of their solution, so a shared_ptr must already own it when one is
 * requested.
 */
#pragma once

// The result of one solved analysis: the completed model, the dof coefficients, the projected
// flux, the dof numbering, the mesh assembly, the basis and the voxelizations; everything that
// evaluating, postprocessing and saving need, without the linear system. Solutions are created
// with std::make_shared only and are immutable once made.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/io/enumerations.h"
#include "quenta/io/model.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/rigid_body_element.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quenta::io
{

// The projected flux or stress: one value per id of its own location map, of the given degree.
struct SolutionData
{
    SolutionData(std::vector<double> values, fcm::LocationMap location_map, std::size_t degree)
        : values(std::move(values)), location_map(std::move(location_map)), degree(degree)
    {
    }
    // Ownership passes by move only; an accidental copy of the value vectors does not compile.
    SolutionData(SolutionData&&) noexcept = default;
    SolutionData& operator=(SolutionData&&) noexcept = default;
    SolutionData(const SolutionData&) = delete;
    SolutionData& operator=(const SolutionData&) = delete;

    std::vector<double> values;
    fcm::LocationMap location_map;
    // The p of the projection: an element has (p+1)³ ids per field, so degree 2 means 27.
    std::size_t degree = 0;
};

// What the solve produced, without the model, so that functions can take the two separately.
template <std::size_t D> struct SolutionMembers
{
    // Arguments come by value, so a caller that moves its containers in pays for no copy. Inside
    // the initializers the inner name is the parameter and the outer one the member.
    SolutionMembers(std::vector<double> dofs, SolutionData projection, NamedLocationMap location_map,
                    fcm::MeshAssembly<D> mesh_assembly, fcm::BasisFunction basis,
                    fcm::MatchingVoxelizations voxelizations)
        : dofs(std::move(dofs)), projection(std::move(projection)), location_map(std::move(location_map)),
          mesh_assembly(std::move(mesh_assembly)), basis(std::move(basis)),
          voxelizations(std::move(voxelizations))
    {
    }
    SolutionMembers(SolutionMembers&&) noexcept = default;
    SolutionMembers& operator=(SolutionMembers&&) noexcept = default;
    SolutionMembers(const SolutionMembers&) = delete;
    SolutionMembers& operator=(const SolutionMembers&) = delete;

    // Free dofs first, then the prescribed ones with their values.
    std::vector<double> dofs;
    // Has a numbering of its own: its ids index projection.values and must not be used on dofs.
    SolutionData projection;
    // Its solids_map() leads from the elements to the entries of dofs.
    NamedLocationMap location_map;
    fcm::MeshAssembly<D> mesh_assembly;
    fcm::BasisFunction basis;
    // Domain i here supplies the material for mesh i of mesh_assembly; reordering one without the
    // other would pair wrong domains.
    fcm::MatchingVoxelizations voxelizations;
};

using PointEvaluator = std::function<float(std::array<double, 3>)>;

template <std::size_t D> class AbsSolution
{
public:
    AbsSolution() = default;
    // Declaring the move constructor removes copying and assignment, and is why the default
    // constructor has to be spelled out.
    AbsSolution(AbsSolution&&) noexcept = default;
    virtual ~AbsSolution() = default;

    virtual PointEvaluator make_evaluator(Field field, std::size_t component,
                                          const std::string& domain_id) const = 0;
    virtual PointEvaluator make_evaluator(Field field, std::size_t component,
                                          std::size_t domain_index) const = 0;
    // Without a domain, the one that holds the point is looked up at each evaluation when there
    // are several.
    virtual PointEvaluator make_evaluator(Field field, std::size_t component) const = 0;
    virtual std::pair<float, float> get_range(Field field, std::size_t component,
                                              const std::string& domain_id) const = 0;
    virtual std::pair<float, float> get_range(Field field, std::size_t component,
                                              std::size_t domain_index) const = 0;
    virtual std::pair<float, float> get_range(Field field, std::size_t component) const = 0;
    virtual void make_postprocessing(const std::vector<PostprocessingEntity>& entities) const = 0;
    virtual void make_postprocessing() const = 0;
    virtual std::vector<double> compute_domain_integral(Field field) const = 0;
    virtual std::size_t num_dofs() const = 0;
    virtual std::unique_ptr<AbsRigidBodyElement<D>> rigid_body_element(const std::string& id) const = 0;
    virtual void to_file(const std::filesystem::path& path) const = 0;
};

// The enable_shared_from_this base lets a const method hand out further owners of the solution,
// which keeps it alive for evaluators that outlast the caller's pointer.
template <std::size_t D>
class Solution : public AbsSolution<D>, public std::enable_shared_from_this<Solution<D>>
{
public:
    Solution(SolutionMembers<D>&& members, Model model) : data(std::move(members)), model(std::move(model)) {}
    // The sharing base starts fresh instead of being moved, because its link belongs to the object
    // at the old address; the new object gets one when a shared_ptr takes it. Moving other into
    // AbsSolution touches only that base part, so its data and model are still whole for the lines
    // after. Move a solution only before evaluators exist, as they would go on reading the emptied
    // source.
    Solution(Solution&& other) noexcept
        : AbsSolution<D>(std::move(other)), std::enable_shared_from_this<Solution<D>>(),
          data(std::move(other.data)), model(std::move(other.model))
    {
    }

    PointEvaluator make_evaluator(Field field, std::size_t component,
                                  const std::string& domain_id) const override;
    PointEvaluator make_evaluator(Field field, std::size_t component,
                                  std::size_t domain_index) const override;
    PointEvaluator make_evaluator(Field field, std::size_t component) const override;
    std::pair<float, float> get_range(Field field, std::size_t component,
                                      const std::string& domain_id) const override;
    std::pair<float, float> get_range(Field field, std::size_t component,
                                      std::size_t domain_index) const override;
    std::pair<float, float> get_range(Field field, std::size_t component) const override;
    // Runs the entities in list order; the first failure ends the run.
    void make_postprocessing(const std::vector<PostprocessingEntity>& entities) const override;
    void make_postprocessing() const override;
    std::vector<double> compute_domain_integral(Field field) const override;
    // The free dofs of the numbering.
    std::size_t num_dofs() const override;
    std::unique_ptr<AbsRigidBodyElement<D>> rigid_body_element(const std::string& id) const override;
    void to_file(const std::filesystem::path& path) const override;

    // Public so that free functions can read it; treat it as read-only, since evaluators on other
    // threads may be using it.
    SolutionMembers<D> data;
    Model model;
};

// Including files do not instantiate the out-of-class members themselves. A new one needs an
// explicit instantiation beside its definition, or linking fails.
extern template class Solution<3>;

} // namespace quenta::io
