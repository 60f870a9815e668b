#pragma once

// How far the master point of a rigid body element (RBE2) moved and turned: three displacements
// and three rotations in global coordinates, from the element's six solved values along its own
// axes. The result object shares the solution, so it answers as long as it lives.

#include "quenta/io/couplings.h"
#include "quenta/util/span.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quenta::io
{

template <std::size_t D> class Solution;

template <std::size_t D> class AbsRigidBodyElement
{
public:
    AbsRigidBodyElement() = default;
    AbsRigidBodyElement(const AbsRigidBodyElement&) = delete;
    AbsRigidBodyElement& operator=(const AbsRigidBodyElement&) = delete;
    virtual ~AbsRigidBodyElement() = default;

    virtual std::array<double, D> displacement() const = 0;
    virtual std::array<double, D> rotation() const = 0;
};

// Looks its definition up by id at every query (the first in model order, case counts); an id
// that no definition has fails each query with "could not find a rigid body element with id
// "<id>"".
template <std::size_t D> class RigidBodyElement final : public AbsRigidBodyElement<D>
{
public:
    RigidBodyElement(std::shared_ptr<const Solution<D>> solution, std::string id);

    std::array<double, D> displacement() const override;
    std::array<double, D> rotation() const override;

private:
    std::uint64_t rbe2_index() const;
    Rbe2Definition rbe2_params() const;
    util::Span<const std::uint64_t> element_ids() const;
    // The values at ids first .. first + 2 of the element, along the element's axes, in global
    // coordinates.
    std::array<double, D> global_vector(std::uint64_t first) const;

    std::shared_ptr<const Solution<D>> solution_;
    std::string id_;
};

extern template class RigidBodyElement<3>;

} // namespace quenta::io
