/*
 * Edits and measures grids of voxels whose stored values decide what is inside: true for bool, not
 * near zero for floating types, not zero for the rest. Segmenting goes through set, which in turn
 * asks the inside test before it fills a floating voxel from its neighbours. make_voxel_domain
 * validates its arguments in an order that later checks rely on, then samples a predicate into a
 * bool grid. The volume and the voxel size comparisons work on the type-independent VoxelDomain
 * interface.
 */
#include "quenta/util/voxel_domain.h"

#include "quenta/util/logging.h"
#include "quenta/util/subgrid.h"
#include "quenta/util/tolerance.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace quenta::util
{
namespace
{

template <typename T> constexpr bool is_floating = std::is_floating_point_v<T>;

template <typename T> bool is_inside_value(T value)
{
    // Floating values within the default tolerance of zero count as outside, so rounding noise
    // does not add voxels.
    if constexpr (std::is_same_v<T, bool>)
        return value;
    else if constexpr (is_floating<T>)
        return !is_zero(value, default_eps<T>());
    else
        return value != T{0};
}

// The mean of the values of the 3×3×3 block around the voxel, clipped to the grid, summed in T.
template <typename T> T neighbourhood_mean(const TypedVoxels<3, T>& domain, std::uint64_t flat)
{
    const auto& n = domain.num_voxels();
    const auto ijk = fcm::unravel(flat, domain.grid().offsets());
    // The index is unsigned, so 0 is kept as it is: 0 - 1 would wrap to a huge number and the loop
    // would not run.
    const auto low = [](std::uint64_t i) { return i == 0 ? std::uint64_t{0} : i - 1; };
    const auto high = [](std::uint64_t i, std::uint64_t count) { return std::min(i + 1, count - 1); };
    T sum = 0;
    std::uint64_t count = 0;
    for (std::uint64_t k = low(ijk[2]); k <= high(ijk[2], n[2]); ++k)
        for (std::uint64_t j = low(ijk[1]); j <= high(ijk[1], n[1]); ++j)
            for (std::uint64_t i = low(ijk[0]); i <= high(ijk[0], n[0]); ++i)
            {
                // The voxel's own value is part of the sum. Away from the border 27 values are
                // added; at a corner of a grid at least two voxels wide each way it is 8.
                sum += domain.state(std::array<std::uint64_t, 3>{i, j, k});
                ++count;
            }
    return sum / static_cast<T>(count);
}

// As std::to_string writes a double (six decimals), but never with the locale's decimal comma.
std::string fixed_six(double value)
{
    return fmt::format("{:f}", value);
}

std::string axis_name(std::size_t d)
{
    // Maps 0, 1 and 2 to X, Y and Z.
    return std::string(1, static_cast<char>('X' + d));
}

} // namespace

template <std::size_t D, typename T> bool TypedVoxels<D, T>::inside(const Ijk& ijk) const
{
    // The bounds test has to come first: ravel and state are then reached only with an index that
    // lies in the grid.
    return this->grid_.contains(ijk) && is_inside_value(state(this->ravel(ijk)));
}

template <std::size_t D, typename T> void TypedVoxels<D, T>::set(std::uint64_t flat, bool inside)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        state(flat) = inside;
    }
    else
    {
        if (!inside)
        {
            state(flat) = T{0};
            return;
        }
        // A voxel that is already inside keeps its value; filling it again would smooth the data.
        if (this->VoxelDomain<D>::inside(flat))
            return;
        if constexpr (is_floating<T>)
            state(flat) = neighbourhood_mean(*this, flat);
        else
            assertion_failed("this->VoxelDomain<D>::inside( ivoxel ) == inside",
                             "cannot change voxelization for the given data type ");
    }
}

template <std::size_t D, typename T>
void TypedVoxels<D, T>::transform(const std::function<double(std::vector<double>&)>& function)
{
    // For a non-floating type both paths end in an error: a given function throws here, a missing
    // one is reported by the check below.
    if constexpr (!is_floating<T>)
    {
        if (function)
            throw std::runtime_error("No transformation allowed with VoxelDomain state vector datatype");
    }
    if (!function)
        assertion_failed("e_function != nullptr", "No function has been defined for transformation");
    if constexpr (is_floating<T>)
    {
        std::vector<double> argument(1);
        const std::uint64_t count = this->grid_.flat_num_cells();
        for (std::uint64_t i = 0; i < count; ++i)
        {
            // The function receives the vector by non-const reference and may change or resize it,
            // so it is set back to one element for each voxel.
            argument.assign(1, static_cast<double>(state(i)));
            state(i) = static_cast<T>(function(argument));
        }
    }
}

template <std::size_t D, typename T> void TypedVoxels<D, T>::segment(const VoxelDomain<D>& other)
{
    check_matching_subgrid(this->grid_, other.grid(), "domain", "segmentation");
    const auto& n = this->num_voxels();
    // The flat index is counted along instead of computed, which relies on the grid numbering its
    // voxels with i fastest, then j, then k. Changing the loop order would clear the wrong voxels.
    std::uint64_t flat = 0;
    // The other domain is asked at the midpoint of each voxel, in space and not by index, so the
    // two grids need not start at the same place.
    for (std::uint64_t k = 0; k < n[2]; ++k)
        for (std::uint64_t j = 0; j < n[1]; ++j)
            for (std::uint64_t i = 0; i < n[0]; ++i, ++flat)
                if (!other.inside(this->grid_.midpoint({i, j, k})))
                    set(flat, false);
}

template <std::size_t D, typename T>
std::unique_ptr<VoxelDomain<D>> TypedVoxels<D, T>::filtered_view(Filter predicate)
{
    return std::make_unique<FilteredVoxelsView<D, T>>(*this, std::move(predicate));
}

std::unique_ptr<VoxelDomainData<3, bool>>
make_voxel_domain(const std::array<double, 3>& origin, const std::array<double, 3>& lengths,
                  const std::array<std::uint64_t, 3>& num_voxels,
                  const std::function<bool(int, int, int)>& predicate)
{
    for (std::size_t d = 0; d < 3; ++d)
        if (!std::isfinite(origin[d]))
            assertion_failed("std::isfinite( origin[" + std::to_string(d) + "] )",
                             "Origin " + axis_name(d) +
                                 " coordinate has an invalid value: " + fixed_six(origin[d]) +
                                 ". Wrong argument passed for origin coordinates in make_voxel_domain");
    // The condition is written as a negated success so that NaN, for which every comparison is
    // false, is refused together with zero, negative and infinite lengths.
    for (std::size_t d = 0; d < 3; ++d)
        if (!(lengths[d] > 0 && std::isfinite(lengths[d])))
            assertion_failed(
                "lengths[" + std::to_string(d) + "] > 0 and std::isfinite( lengths[" + std::to_string(d) +
                    "] )",
                "Length along " + axis_name(d) +
                    " cannot be negative or null. Passe value is: " + fixed_six(lengths[d]) +
                    ". Wrong argument passed for lengths in make_voxel_domain" + (d == 0 ? " " : ""));
    // The counts are unsigned, so 0 is the one value refused here. The range check below divides
    // by num_voxels[2] and depends on this.
    for (std::size_t d = 0; d < 3; ++d)
        if (!(num_voxels[d] > 0))
            assertion_failed(
                "num_voxels[" + std::to_string(d) + "] > 0",
                "Voxel number along " + axis_name(d) +
                    " cannot be negative or null. Passe value is: " + std::to_string(num_voxels[d]) +
                    " Wrong argument passed for num_voxels in make_voxel_domain");
    // The predicate takes int indices, and the bits must fit in memory's address range.
    constexpr std::uint64_t IntRange = 1ull << 31;
    // With each count at most 2^31 the product of two is at most 2^62 and cannot overflow;
    // dividing the limit by the third avoids a product that could. For example 2^31 x 2^31 x 1
    // passes, as 2^62 is not above 2^62, while two layers halve the right side to 2^61 and are
    // refused. The largest index, 2^31 - 1, still fits an int.
    if (num_voxels[0] > IntRange || num_voxels[1] > IntRange || num_voxels[2] > IntRange ||
        num_voxels[0] * num_voxels[1] > (std::uint64_t{1} << 62) / num_voxels[2])
        assertion_failed("num_voxels product in range", "Voxel numbers are too large in make_voxel_domain");

    const fcm::GridGeometry<3> grid(origin, lengths, num_voxels);
    std::vector<bool> voxel_data(grid.flat_num_cells(), false);
    bool any = false;
    for (std::uint64_t k = 0; k < num_voxels[2]; ++k)
        for (std::uint64_t j = 0; j < num_voxels[1]; ++j)
            for (std::uint64_t i = 0; i < num_voxels[0]; ++i)
                if (predicate(static_cast<int>(i), static_cast<int>(j), static_cast<int>(k)))
                {
                    voxel_data[grid.ravel({i, j, k})] = true;
                    any = true;
                }
    // A grid without a single inside voxel is treated as an error, not returned as an empty
    // domain.
    if (!any)
        assertion_failed(
            "std::any_of( voxel_data.begin(), voxel_data.end(), []( bool i ) { return i == true; } )",
            " The density field passed is empty");
    return std::make_unique<VoxelDomainData<3, bool>>(grid, std::move(voxel_data));
}

double volume(const VoxelDomain<3>& domain)
{
    const auto& n = domain.num_voxels();
    // The j and k loops are folded into one signed row counter, so a grid with few layers still
    // gives the threads many rows to share.
    const std::int64_t layers = static_cast<std::int64_t>(n[1] * n[2]);
    // The count is an integer, so the reduction gives the same result for any number of threads.
    std::uint64_t count = 0;
    // The inside test is const and touches no shared state: rows of voxels run on every core.
#pragma omp parallel for reduction(+ : count) schedule(static)
    for (std::int64_t row = 0; row < layers; ++row)
    {
        // With n[1] = 5, row 7 gives j = 2 and k = 1.
        const std::uint64_t j = static_cast<std::uint64_t>(row) % n[1], k = static_cast<std::uint64_t>(row) / n[1];
        for (std::uint64_t i = 0; i < n[0]; ++i)
            count += domain.inside(std::array<std::uint64_t, 3>{i, j, k}) ? 1 : 0;
    }
    const auto h = domain.voxel_size();
    return static_cast<double>(count) * h[0] * h[1] * h[2];
}

bool has_uniform_voxel_size(const VoxelDomain<3>& domain)
{
    const auto h = domain.voxel_size();
    // Both other axes are compared with x, so y and z may differ from each other by somewhat more
    // than the tolerance.
    return equal(h[1], h[0], 1e-6) && equal(h[2], h[0], 1e-6);
}

bool have_same_voxel_size(const VoxelDomain<3>& a, const VoxelDomain<3>& b)
{
    const auto ha = a.voxel_size();
    const auto hb = b.voxel_size();
    return equal(ha[0], hb[0], 1e-6) && equal(ha[1], hb[1], 1e-6) && equal(ha[2], hb[2], 1e-6);
}

// The member templates are defined in this source file, so other files can link only to the types
// instantiated here. A new value type has to be in the list that the macro is applied to.
#define QUENTA_DEFINE_VOXEL_DOMAIN(T)                                                                        \
    template class TypedVoxels<3, T>;                                                                        \
    template class VoxelDomainData<3, T>;                                                                    \
    template class FilteredVoxelsView<3, T>;
QUENTA_VOXEL_DOMAIN_TYPES(QUENTA_DEFINE_VOXEL_DOMAIN)
#undef QUENTA_DEFINE_VOXEL_DOMAIN

} // namespace quenta::util
