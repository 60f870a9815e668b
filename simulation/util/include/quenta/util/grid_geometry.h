#pragma once

// The regular axis-aligned grid of the simulation: cells addressed by index tuples or by flat
// indices (x fastest, then y, then z), and local cell coordinates running from -1 at a cell's lower
// face to +1 at its upper face.

#include "quenta/util/axis_aligned_box.h"
#include "quenta/util/tolerance.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quenta::fcm
{

using Index = std::uint64_t;

// The flat index meaning "no cell".
inline constexpr Index NoCell = std::numeric_limits<Index>::max();

enum class AxisDirection : int
{
    Positive = 0, // towards the larger index
    Negative = 1, // towards the smaller index
};

namespace detail
{

[[noreturn]] void fail_invalid_axis(std::size_t axis, std::size_t dimension);
template <std::size_t D>
[[noreturn]] void fail_out_of_bounds(const char* condition, const std::array<double, D>& xyz);

// A cell coordinate quotient as an index: below 0 gives cell 0 and a quotient too large for 64 bits
// gives the largest index, so the caller's range checks decide instead of an undefined conversion.
inline Index to_cell_index(double q)
{
    if (!(q > 0.0))
    {
        return 0;
    }
    if (q >= 18446744073709551616.0)
    {
        return NoCell;
    }
    return static_cast<Index>(q);
}

} // namespace detail

// The flat-index steps of each axis: 1, n0, n0·n1.
template <std::size_t D> std::array<Index, D> size_to_offset(const std::array<Index, D>& num_cells)
{
    std::array<Index, D> offsets;
    Index step = 1;
    for (std::size_t d = 0; d < D; ++d)
    {
        offsets[d] = step;
        step *= num_cells[d];
    }
    return offsets;
}

template <std::size_t D> Index ravel(const std::array<Index, D>& ijk, const std::array<Index, D>& offsets)
{
    Index flat = 0;
    for (std::size_t d = 0; d < D; ++d)
    {
        flat += ijk[d] * offsets[d];
    }
    return flat;
}

template <std::size_t D> std::array<Index, D> unravel(Index flat, const std::array<Index, D>& offsets)
{
    std::array<Index, D> ijk;
    for (std::size_t d = D; d-- > 0;)
    {
        ijk[d] = flat / offsets[d];
        flat %= offsets[d];
    }
    return ijk;
}

// One coordinate of a flat index.
template <std::size_t D> Index unravel(Index flat, const std::array<Index, D>& offsets, std::size_t axis)
{
    for (std::size_t e = D - 1; e > axis; --e)
    {
        flat %= offsets.at(e);
    }
    return flat / offsets.at(axis);
}

template <std::size_t D> class GridGeometry
{
public:
    using Point = std::array<double, D>;
    using Ijk = std::array<Index, D>;

    // Stored as given: nothing is validated here (the grid builders validate).
    GridGeometry(const Point& origin, const Point& lengths, const Ijk& num_cells)
        : origin_(origin), lengths_(lengths), num_cells_(num_cells), offsets_(size_to_offset(num_cells))
    {
    }

    const Point& origin() const { return origin_; }
    const Point& lengths() const { return lengths_; }
    const Ijk& num_cells() const { return num_cells_; }
    const Ijk& offsets() const { return offsets_; }

    double cell_size(std::size_t axis) const
    {
        if (axis >= D)
        {
            detail::fail_invalid_axis(axis, D);
        }
        return lengths_[axis] / num_cells_[axis];
    }

    Point cell_size() const
    {
        Point h;
        for (std::size_t d = 0; d < D; ++d)
        {
            h[d] = lengths_[d] / num_cells_[d];
        }
        return h;
    }

    Point end() const
    {
        Point e;
        for (std::size_t d = 0; d < D; ++d)
        {
            e[d] = origin_[d] + lengths_[d];
        }
        return e;
    }

    Index flat_num_cells() const
    {
        Index n = 1;
        for (Index count : num_cells_)
        {
            n *= count;
        }
        return n;
    }

    Index ravel(const Ijk& ijk) const { return fcm::ravel(ijk, offsets_); }

    bool contains(const Ijk& ijk) const
    {
        for (std::size_t d = 0; d < D; ++d)
        {
            if (!(ijk[d] < num_cells_[d]))
            {
                return false;
            }
        }
        return true;
    }

    // Inside the grid or outside by no more than the geometric tolerance; a non-finite coordinate
    // is never contained.
    bool contains(const Point& xyz) const
    {
        for (std::size_t d = 0; d < D; ++d)
        {
            const double tolerance = util::stl_tolerance<double>();
            if (!std::isfinite(xyz[d]) || !util::less_equal(origin_[d], xyz[d], tolerance) ||
                !util::less_equal(xyz[d], origin_[d] + lengths_[d], tolerance))
            {
                return false;
            }
        }
        return true;
    }

    // The cell holding the point. A point on an interior face belongs to the cell above it; the far
    // boundary belongs to the last cell. Fails for a point outside the grid.
    Ijk find(const Point& xyz) const
    {
        if (!contains(xyz))
        {
            detail::fail_out_of_bounds<D>("this->contains( xyz )", xyz);
        }
        Ijk ijk;
        for (std::size_t d = 0; d < D; ++d)
        {
            const double h = lengths_[d] / num_cells_[d];
            ijk[d] = detail::to_cell_index((xyz[d] - origin_[d]) / h);
            if (ijk[d] == num_cells_[d])
            {
                if (!util::equal(xyz[d], origin_[d] + lengths_[d], util::stl_tolerance<double>()))
                {
                    detail::fail_out_of_bounds<D>(
                        "util::equal( xyz[d], end()[d], util::stl_tolerance<double>() )", xyz);
                }
                ijk[d] = num_cells_[d] - 1;
            }
            if (ijk[d] >= num_cells_[d])
            {
                detail::fail_out_of_bounds<D>("ijk[d] < num_cells()[d]", xyz);
            }
        }
        return ijk;
    }

    Point cell_origin(const Ijk& ijk) const
    {
        Point x;
        for (std::size_t d = 0; d < D; ++d)
        {
            x[d] = lengths_[d] / num_cells_[d] * ijk[d] + origin_[d];
        }
        return x;
    }

    Point midpoint(const Ijk& ijk) const
    {
        Point x;
        for (std::size_t d = 0; d < D; ++d)
        {
            x[d] = lengths_[d] / num_cells_[d] * (ijk[d] + 0.5) + origin_[d];
        }
        return x;
    }

    // Local coordinates of a point in the cell.
    Point rst(const Ijk& ijk, const Point& xyz) const
    {
        Point h = cell_size();
        Point r;
        for (std::size_t d = 0; d < D; ++d)
        {
            r[d] = ((xyz[d] - origin_[d]) / h[d] - ijk[d]) * 2.0 - 1.0;
        }
        return r;
    }

    // The point of the cell at local coordinates.
    Point xyz(const Ijk& ijk, const Point& rst) const
    {
        Point h = cell_size();
        Point x;
        for (std::size_t d = 0; d < D; ++d)
        {
            x[d] = ((rst[d] + 1.0) * 0.5 + ijk[d]) * h[d] + origin_[d];
        }
        return x;
    }

    // Derivative of the global by the local coordinates, the same in every cell.
    Point jacobian() const
    {
        Point j;
        for (std::size_t d = 0; d < D; ++d)
        {
            j[d] = lengths_[d] / (2.0 * num_cells_[d]);
        }
        return j;
    }

    double det_j() const
    {
        double det = 1.0;
        for (double j : jacobian())
        {
            det *= j;
        }
        return det;
    }

private:
    Point origin_;
    Point lengths_;
    Ijk num_cells_;
    Ijk offsets_;
};

// Cell counts without geometry, checked on construction (no zero count, no flat index overflow).
template <std::size_t D> class GridTopology
{
public:
    using Ijk = std::array<Index, D>;

    explicit GridTopology(const Ijk& num_cells);

    Ijk num_cells() const { return num_cells_; }
    const Ijk& offsets() const { return offsets_; }
    Index flat_num_cells() const { return offsets_[D - 1] * num_cells_[D - 1]; }

    // The flat index of the cell next to the given one, or NoCell at the grid's border.
    Index neighbor(Index index, std::size_t axis, AxisDirection direction) const;

private:
    Ijk num_cells_;
    Ijk offsets_;
};

extern template class GridTopology<2>;
extern template class GridTopology<3>;

// The grid spanning a box with the given counts (nothing validated).
GridGeometry<3> make_grid(const util::AxisAlignedBox<3, double>& box, const std::array<Index, 3>& num_cells);

// The box of one cell.
util::AxisAlignedBox<3, double> get_cell_bounding_box(const GridGeometry<3>& grid,
                                                      const std::array<Index, 3>& ijk);

} // namespace quenta::fcm
