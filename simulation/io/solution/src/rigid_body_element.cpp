/*
 * Reads the displacement and rotation of one rigid body element from the solved dofs and turns
 * them into global axes. Each query looks the id up again in the model, so an unknown id fails at
 * the first query and not at construction. The element's position in the model's list also locates
 * its ids in the rbe2 block: the first three lead to the displacement, the next three to the
 * rotation.
 */
#include "quenta/io/rigid_body_element.h"

#include "quenta/io/named_location_map.h"
#include "quenta/io/solution.h"
#include "quenta/util/logging.h"

#include <utility>

namespace quenta::io
{

template <std::size_t D>
RigidBodyElement<D>::RigidBodyElement(std::shared_ptr<const Solution<D>> solution, std::string id)
    : solution_(std::move(solution)), id_(std::move(id))
{
}

// Linear search that returns the first match, so with duplicate ids the later elements cannot be
// reached.
template <std::size_t D> std::uint64_t RigidBodyElement<D>::rbe2_index() const
{
    const std::vector<Rbe2Definition>& definitions = solution_->model.rbe2;
    for (std::uint64_t i = 0; i < definitions.size(); ++i)
    {
        if (get_id(definitions[i]) == id_)
        {
            return i;
        }
    }
    util::assertion_failed("iterator != solution_->model.rbe2.end()",
                           "could not find a rigid body element with id \"" + id_ + "\"");
}

template <std::size_t D> Rbe2Definition RigidBodyElement<D>::rbe2_params() const
{
    return solution_->model.rbe2.at(rbe2_index());
}

template <std::size_t D> util::Span<const std::uint64_t> RigidBodyElement<D>::element_ids() const
{
    const std::uint64_t index = rbe2_index();
    const fcm::LocationMapView view = solution_->data.location_map.rbe2s_map();
    // The block stores elements one after another. With one element id and six fields the count is
    // 6, so the element at index 2 owns ids 12 to 17.
    const std::uint64_t count = view.num_element_ids() * view.num_fields();
    return util::Span<const std::uint64_t>(view.begin() + index * count, count);
}

template <std::size_t D> std::array<double, D> RigidBodyElement<D>::global_vector(std::uint64_t first) const
{
    const util::Span<const std::uint64_t> ids = element_ids();
    const std::vector<double>& dofs = solution_->data.dofs;
    // The three coefficients are measured along the element's own axes. at() throws if an id lies
    // beyond the dofs.
    const double u[3] = {dofs.at(ids[first]), dofs.at(ids[first + 1]), dofs.at(ids[first + 2])};
    const CoordinateSystem axes = rbe2_params().coordinate_system;
    std::array<double, D> result{};
    for (std::size_t j = 0; j < D; ++j)
    {
        // Sums the axes weighted by the coefficients: u = (2, 0, 0) with axis_0 = (0, 1, 0) gives
        // (0, 2, 0).
        result[j] = u[0] * axes.axis_0[j] + u[1] * axes.axis_1[j] + u[2] * axes.axis_2[j];
    }
    return result;
}

template <std::size_t D> std::array<double, D> RigidBodyElement<D>::displacement() const
{
    return global_vector(0);
}

template <std::size_t D> std::array<double, D> RigidBodyElement<D>::rotation() const
{
    return global_vector(3);
}

template class RigidBodyElement<3>;

template <std::size_t D>
std::unique_ptr<AbsRigidBodyElement<D>> Solution<D>::rigid_body_element(const std::string& id) const
{
    // shared_from_this needs a solution already owned by a shared_ptr; the element then keeps it
    // alive.
    return std::make_unique<RigidBodyElement<D>>(this->shared_from_this(), id);
}

template std::unique_ptr<AbsRigidBodyElement<3>> Solution<3>::rigid_body_element(const std::string&) const;

} // namespace quenta::io
