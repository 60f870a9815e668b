/*
 * Cuts polygons by axis-aligned boxes and, built on that, splits a list of triangles along the
 * cells of a grid. A box clip is six plane clips in a row, two per axis, where the output of one
 * is the input of the next. Each vertex is first classified against the plane with a tolerance,
 * and these classes, not fresh comparisons, decide which vertices stay and where edges are cut.
 * The grid split clips each triangle to the cells its bounding box spans and writes the pieces
 * back into the same array.
 */
#include "quenta/util/clipping.h"

#include "quenta/util/array_math.h"
#include "quenta/util/tolerance.h"

#include <algorithm>
#include <cmath>

namespace quenta::util
{
namespace
{

enum class Side
{
    Inside,
    On,
    Outside,
};

// One clipping plane: coordinate `axis` equals `value`; the inside lies above a lower plane and
// below an upper one.
template <typename T> struct Plane
{
    std::size_t axis;
    T value;
    bool lower;
    T eps;

    // The tolerance turns the plane into a thin band: a point neither clearly above nor clearly
    // below the value is On, for lower and upper planes alike.
    Side classify(const std::array<T, 3>& p) const
    {
        if (greater_than(p[axis], value, eps))
        {
            return lower ? Side::Inside : Side::Outside;
        }
        if (less_than(p[axis], value, eps))
        {
            return lower ? Side::Outside : Side::Inside;
        }
        return Side::On;
    }

    // Expects endpoints on different sides, one of them Outside. An endpoint that is On serves as
    // the crossing itself, so the division is reached with one end Inside and the other Outside,
    // where the denominator cannot be zero.
    std::array<T, 3> crossing(const std::array<T, 3>& p, Side p_side, const std::array<T, 3>& q,
                              Side q_side) const
    {
        std::array<T, 3> x;
        if (p_side == Side::On)
        {
            x = p;
        }
        else if (q_side == Side::On)
        {
            x = q;
        }
        else
        {
            // For a plane at 2 and an edge from 1 to 5 along the axis, t is (2 - 1) / (5 - 1) =
            // 0.25.
            T t = (value - p[axis]) / (q[axis] - p[axis]);
            for (std::size_t d = 0; d < 3; ++d)
            {
                x[d] = linearly_interpolate(p[d], q[d], t);
            }
        }
        // Removes the rounding of the interpolation, and the offset of an On point within the
        // tolerance, so that the crossing has exactly the plane's coordinate.
        x[axis] = value;
        return x;
    }
};

template <typename T>
void clip_to_plane(const std::vector<std::array<T, 3>>& input, std::vector<std::array<T, 3>>& output,
                   const Plane<T>& plane)
{
    // Input and output must be different vectors, since the output is emptied before the input is
    // read.
    output.clear();
    if (input.empty())
    {
        return;
    }
    // Starting from the last vertex makes the closing edge, from last to first, the first one
    // handled.
    auto prev = input.back();
    Side prev_side = plane.classify(prev);
    bool all_on = true;
    bool any_inside = false;
    for (const auto& cur : input)
    {
        Side cur_side = plane.classify(cur);
        all_on = all_on && cur_side == Side::On;
        any_inside = any_inside || cur_side == Side::Inside;
        if (cur_side != Side::Outside)
        {
            if (prev_side == Side::Outside)
            {
                output.push_back(plane.crossing(prev, prev_side, cur, cur_side));
            }
            output.push_back(cur);
        }
        else if (prev_side != Side::Outside)
        {
            output.push_back(plane.crossing(prev, prev_side, cur, cur_side));
        }
        prev = cur;
        prev_side = cur_side;
    }
    // A polygon lying in the plane has no inside vertex either, so it is singled out first and
    // kept whole. One that merely touches the plane with a corner or an edge is dropped.
    if (all_on)
    {
        output = input;
    }
    else if (!any_inside)
    {
        output.clear();
    }
}

} // namespace

template <typename T> Polygon<3, T> clip(Polygon<3, T> polygon, const AxisAlignedBox<3, T>& box, T eps)
{
    auto lo = box.min_vertex();
    auto hi = box.max_vertex();
    std::vector<std::array<T, 3>> current = polygon.vertices();
    std::vector<std::array<T, 3>> next;
    for (std::size_t axis = 0; axis < 3; ++axis)
    {
        clip_to_plane(current, next, Plane<T>{axis, lo[axis], true, eps});
        current.swap(next);
        clip_to_plane(current, next, Plane<T>{axis, hi[axis], false, eps});
        current.swap(next);
    }
    return Polygon<3, T>(std::move(current));
}

template Polygon<3, double> clip(Polygon<3, double>, const AxisAlignedBox<3, double>&, double);
template Polygon<3, float> clip(Polygon<3, float>, const AxisAlignedBox<3, float>&, float);

void intersect(const fcm::GridGeometry<3>& grid, std::vector<double>& triangles, double eps)
{
    // Nine doubles make a triangle, x, y, z for each corner. The count is taken before the loop,
    // so pieces appended later are not split again.
    const std::uint64_t n = triangles.size() / 9;
    for (std::uint64_t t = 0; t < n; ++t)
    {
        Polygon<3, double> polygon;
        std::array<double, 3> lo, hi;
        for (std::size_t v = 0; v < 3; ++v)
        {
            std::array<double, 3> x = {triangles[9 * t + 3 * v], triangles[9 * t + 3 * v + 1],
                                       triangles[9 * t + 3 * v + 2]};
            polygon.add(x);
            // A NaN corner makes the box NaN, whichever corner it is, so that the grid's
            // look-up refuses it: std::min and std::max would pass over it.
            for (std::size_t d = 0; d < 3; ++d)
            {
                lo[d] = v == 0 || x[d] < lo[d] || std::isnan(x[d]) ? x[d] : lo[d];
                hi[d] = v == 0 || x[d] > hi[d] || std::isnan(x[d]) ? x[d] : hi[d];
            }
        }
        const auto first = grid.find(lo);
        const auto last = grid.find(hi);
        bool replaced = false;
        // The first piece overwrites the triangle's own nine values and later ones go to the end,
        // which may reallocate the vector; the polygon therefore works on copies of the corners.
        // If no cell yields a piece, the triangle stays as it was.
        auto store = [&](const std::array<double, 3>& a, const std::array<double, 3>& b,
                         const std::array<double, 3>& c)
        {
            if (!replaced)
            {
                std::copy(a.begin(), a.end(), triangles.begin() + 9 * t);
                std::copy(b.begin(), b.end(), triangles.begin() + 9 * t + 3);
                std::copy(c.begin(), c.end(), triangles.begin() + 9 * t + 6);
                replaced = true;
                return;
            }
            triangles.insert(triangles.end(), a.begin(), a.end());
            triangles.insert(triangles.end(), b.begin(), b.end());
            triangles.insert(triangles.end(), c.begin(), c.end());
        };
        for (auto k = first[2]; k <= last[2]; ++k)
        {
            for (auto j = first[1]; j <= last[1]; ++j)
            {
                for (auto i = first[0]; i <= last[0]; ++i)
                {
                    AxisAlignedBox<3, double> cell(grid.cell_origin({i, j, k}),
                                                   grid.cell_origin({i + 1, j + 1, k + 1}));
                    auto piece = clip(polygon, cell, eps);
                    const auto& q = piece.vertices();
                    // A clipped triangle is convex, so a fan around its first vertex covers it:
                    // four vertices give (0, 1, 2) and (0, 2, 3). Fewer than three give nothing.
                    for (std::size_t s = 1; s + 1 < q.size(); ++s)
                    {
                        store(q[0], q[s], q[s + 1]);
                    }
                }
            }
        }
    }
}

} // namespace quenta::util
