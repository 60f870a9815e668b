#pragma once

// Voxel domains: a body given as a regular grid of voxels, each inside or outside, optionally
// with a value per voxel (density, label, material index).
//
//     VoxelDomain<3>                 the interface over a grid
//       TypedVoxels<3, T>            typed access to the value of a voxel
//         VoxelDomainData<3, T>      owns the values, one per voxel in flat order (x fastest)
//         FilteredVoxelsView<3, T>   shows another typed domain through a predicate
//
// Domains are owned through std::unique_ptr and never copied. Flat indices and index triples are
// not validated: callers pass indices below the grid's flat_num_cells.
//
// Value types: bool, signed char, unsigned char, short, unsigned short, int, unsigned int,
// long long, unsigned long long, float and double.

#include "quenta/util/grid_geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenta::util
{

template <std::size_t D> class VoxelDomain
{
public:
    using Ijk = std::array<std::uint64_t, D>;
    using Point = std::array<double, D>;
    // Decides whether a voxel of a view is inside; receives the viewed domain.
    using Filter = std::function<bool(const VoxelDomain<D>&, const Ijk&)>;

    explicit VoxelDomain(fcm::GridGeometry<D> grid) : grid_(std::move(grid)) {}
    VoxelDomain(const VoxelDomain&) = delete;
    VoxelDomain& operator=(const VoxelDomain&) = delete;
    virtual ~VoxelDomain() = default;

    // Whether the voxel belongs to the body.
    virtual bool inside(const Ijk& ijk) const = 0;
    // Makes the voxel inside or outside.
    virtual void set(std::uint64_t flat, bool inside) = 0;
    // Replaces every value by a function of it (the function gets a vector of one value).
    virtual void transform(const std::function<double(std::vector<double>&)>& function) = 0;
    // Keeps only the voxels whose centres lie inside the other domain, which must lie on this
    // domain's grid.
    virtual void segment(const VoxelDomain<D>& other) = 0;
    // A new view of this domain through the predicate; this domain must outlive it.
    virtual std::unique_ptr<VoxelDomain<D>> filtered_view(Filter predicate) = 0;
    // The voxel's value as a double.
    virtual double value(std::uint64_t flat) const = 0;

    fcm::GridGeometry<D> grid() const { return grid_; }
    const Point& origin() const { return grid_.origin(); }
    const Ijk& num_voxels() const { return grid_.num_cells(); }
    Point voxel_size() const { return grid_.cell_size(); }
    Point domain_size() const { return grid_.lengths(); }
    Point end() const { return grid_.end(); }
    std::uint64_t ravel(const Ijk& ijk) const { return grid_.ravel(ijk); }

    // False for a point outside the grid (beyond the geometric tolerance), else the voxel's.
    bool inside(const Point& xyz) const { return grid_.contains(xyz) && inside(grid_.find(xyz)); }
    // A flat index at or beyond the voxel count answers for a triple outside the grid.
    bool inside(std::uint64_t flat) const { return inside(fcm::unravel(flat, grid_.offsets())); }
    double value(const Ijk& ijk) const { return value(ravel(ijk)); }

    void set_inside(std::uint64_t flat) { set(flat, true); }
    void set_inside(const Ijk& ijk) { set(ravel(ijk), true); }
    void set_outside(std::uint64_t flat) { set(flat, false); }
    void set_outside(const Ijk& ijk) { set(ravel(ijk), false); }

protected:
    fcm::GridGeometry<D> grid_;
};

template <std::size_t D, typename T> class TypedVoxels : public VoxelDomain<D>
{
public:
    using typename VoxelDomain<D>::Ijk;
    using typename VoxelDomain<D>::Filter;
    // A writable value: T&, or the bit proxy for bool.
    using Reference = typename std::vector<T>::reference;

    using VoxelDomain<D>::VoxelDomain;
    using VoxelDomain<D>::inside;
    using VoxelDomain<D>::value;

    virtual Reference state(std::uint64_t flat) = 0;
    virtual T state(std::uint64_t flat) const = 0;
    Reference state(const Ijk& ijk) { return state(this->ravel(ijk)); }
    T state(const Ijk& ijk) const { return state(this->ravel(ijk)); }

    // Inside: true for bool, non-zero for integers, not zero within ten epsilons for floats.
    bool inside(const Ijk& ijk) const override;
    // Outside clears the value. Inside keeps an inside voxel; an outside one becomes true for
    // bool, the mean of its 3×3×3 block for floats, and fails for integers.
    void set(std::uint64_t flat, bool inside) override;
    // Floats only; other types refuse every function.
    void transform(const std::function<double(std::vector<double>&)>& function) override;
    void segment(const VoxelDomain<D>& other) override;
    std::unique_ptr<VoxelDomain<D>> filtered_view(Filter predicate) override;
    double value(std::uint64_t flat) const override { return static_cast<double>(state(flat)); }
};

template <std::size_t D, typename T> class VoxelDomainData final : public TypedVoxels<D, T>
{
public:
    using typename TypedVoxels<D, T>::Reference;

    // `values` holds one value per voxel in flat order.
    VoxelDomainData(fcm::GridGeometry<D> grid, std::vector<T> values)
        : TypedVoxels<D, T>(std::move(grid)), values_(std::move(values))
    {
    }

    using TypedVoxels<D, T>::state;
    Reference state(std::uint64_t flat) override { return values_[flat]; }
    T state(std::uint64_t flat) const override { return values_[flat]; }

    const std::vector<T>& vector() const { return values_; }

private:
    std::vector<T> values_;
};

// Shows a typed domain through a filter: the filter alone decides what is inside, while values
// and writes go to the viewed domain, which must outlive the view.
template <std::size_t D, typename T> class FilteredVoxelsView final : public TypedVoxels<D, T>
{
public:
    using typename TypedVoxels<D, T>::Ijk;
    using typename TypedVoxels<D, T>::Filter;
    using typename TypedVoxels<D, T>::Reference;

    FilteredVoxelsView(TypedVoxels<D, T>& voxels, Filter filter)
        : TypedVoxels<D, T>(voxels.grid()), voxels_(voxels), filter_(std::move(filter))
    {
    }

    using TypedVoxels<D, T>::inside;
    using TypedVoxels<D, T>::state;
    bool inside(const Ijk& ijk) const override { return filter_(voxels_, ijk); }
    void set(std::uint64_t flat, bool inside) override { voxels_.set(flat, inside); }
    Reference state(std::uint64_t flat) override { return voxels_.state(flat); }
    T state(std::uint64_t flat) const override { return std::as_const(voxels_).state(flat); }

private:
    TypedVoxels<D, T>& voxels_;
    Filter filter_;
};

// A boolean domain from a predicate over the voxel indices. Origin must be finite, lengths
// positive and finite, counts positive, and at least one voxel inside.
std::unique_ptr<VoxelDomainData<3, bool>>
make_voxel_domain(const std::array<double, 3>& origin, const std::array<double, 3>& lengths,
                  const std::array<std::uint64_t, 3>& num_voxels,
                  const std::function<bool(int, int, int)>& predicate);

// Inside voxels times the volume of one voxel.
double volume(const VoxelDomain<3>& domain);
// Whether the three voxel sizes agree within 1e-6.
bool has_uniform_voxel_size(const VoxelDomain<3>& domain);
// Whether the two domains' voxel sizes agree axis by axis within 1e-6.
bool have_same_voxel_size(const VoxelDomain<3>& a, const VoxelDomain<3>& b);

#define QUENTA_VOXEL_DOMAIN_TYPES(X)                                                                         \
    X(bool)                                                                                                  \
    X(signed char)                                                                                           \
    X(unsigned char)                                                                                         \
    X(short)                                                                                                 \
    X(unsigned short)                                                                                        \
    X(int)                                                                                                   \
    X(unsigned int)                                                                                          \
    X(long long)                                                                                             \
    X(unsigned long long)                                                                                    \
    X(float)                                                                                                 \
    X(double)

#define QUENTA_DECLARE_VOXEL_DOMAIN(T)                                                                       \
    extern template class TypedVoxels<3, T>;                                                                 \
    extern template class VoxelDomainData<3, T>;                                                             \
    extern template class FilteredVoxelsView<3, T>;
QUENTA_VOXEL_DOMAIN_TYPES(QUENTA_DECLARE_VOXEL_DOMAIN)
#undef QUENTA_DECLARE_VOXEL_DOMAIN

} // namespace quenta::util
