/*
 * Walks breadth first from a seed through the voxels that a predicate calls inside, stepping
 * across cell faces, and reports each visited cell and each face where the region ends. The queue
 * holds signed indices, so that a step below zero can be recognised by the bounds test before it
 * is turned into an unsigned index. Visited flags, one per voxel, keep the walk finite and each
 * cell's report single.
 */
#include "quenta/util/flood_fill.h"

#include "quenta/util/logging.h"

#include <queue>
#include <stdexcept>

namespace quenta::util
{
namespace
{

using SignedIndex = std::array<std::int64_t, 3>;

// Called for cells that have passed the bounds test; a negative coordinate would wrap to a huge
// index.
VoxelIndex to_unsigned(const SignedIndex& ijk)
{
    return {static_cast<std::uint64_t>(ijk[0]), static_cast<std::uint64_t>(ijk[1]),
            static_cast<std::uint64_t>(ijk[2])};
}

constexpr CellFace Faces[] = {CellFace::PositiveX, CellFace::NegativeX, CellFace::PositiveY,
                              CellFace::NegativeY, CellFace::PositiveZ, CellFace::NegativeZ};

std::uint64_t num_voxels(const std::array<std::uint64_t, 3>& size)
{
    std::uint64_t count = 1;
    for (std::uint64_t n : size)
    {
        // Has to come before the multiplication, which would wrap silently. The test for zero
        // avoids dividing by it; such a grid simply has no voxels.
        if (n != 0 && count > ~std::uint64_t(0) / n)
        {
            assertion_failed("num_voxels( size ) fits 64 bits", "flood fill grid has too many voxels");
        }
        count *= n;
    }
    return count;
}

} // namespace

VisitedFlags::VisitedFlags(const std::array<std::uint64_t, 3>& size)
    : size_(size), flags_(num_voxels(size), false)
{
}

CellFace opposite(CellFace face)
{
    switch (face)
    {
    case CellFace::PositiveX:
        return CellFace::NegativeX;
    case CellFace::NegativeX:
        return CellFace::PositiveX;
    case CellFace::PositiveY:
        return CellFace::NegativeY;
    case CellFace::NegativeY:
        return CellFace::PositiveY;
    case CellFace::PositiveZ:
        return CellFace::NegativeZ;
    case CellFace::NegativeZ:
        return CellFace::PositiveZ;
    }
    throw std::invalid_argument("Invalid CellFace value");
}

// Relies on the numbering of the faces: half the value is the axis, and even values point in the
// positive direction. Value 3 gives the step {0, -1, 0}.
std::array<std::int64_t, 3> face_step(CellFace face)
{
    const auto value = static_cast<int>(face);
    if (value < 0 || value > 5)
    {
        throw std::invalid_argument("Invalid CellFace value");
    }
    std::array<std::int64_t, 3> step = {0, 0, 0};
    step[value / 2] = value % 2 == 0 ? 1 : -1;
    return step;
}

void flood_fill(const VoxelIndex& size, const std::function<bool(const VoxelIndex&)>& inside,
                const std::function<void(const VoxelIndex&, CellFace)>& on_face,
                const std::function<void(const VoxelIndex&)>& on_visit, const VoxelIndex& seed,
                bool trigger_on_bounds, bool outer_surface)
{
    if (trigger_on_bounds && outer_surface)
    {
        assertion_warning(
            "not( trigger_on_bounds and outer_surface )",
            "cannot invert the surface for cells out of bounds. Cells on grid boundaries are not inverted");
    }
    VisitedFlags visited(size);
    std::queue<SignedIndex> queue;
    const SignedIndex start = {static_cast<std::int64_t>(seed[0]), static_cast<std::int64_t>(seed[1]),
                               static_cast<std::int64_t>(seed[2])};
    queue.push(start);

    const bool seed_in_bounds = visited.in_bounds(start);
    // Asked before either check returns, so that both warnings can appear; the predicate is thus
    // also called for a seed outside the grid.
    const bool seed_inside = inside(seed);
    if (!seed_in_bounds)
    {
        assertion_warning("seed_in_bounds", "flood fill seed is not in bounds");
    }
    if (!seed_inside)
    {
        assertion_warning("seed_inside", "flood fill seed is not in the inside region");
    }
    if (!seed_in_bounds || !seed_inside)
    {
        return;
    }

    while (!queue.empty())
    {
        const SignedIndex cell = queue.front();
        queue.pop();
        // Cells are marked when taken from the queue, not when added, so a cell reached from
        // several neighbours can be queued more than once. The later copies end here.
        if (visited.is_visited(cell))
        {
            continue;
        }
        on_visit(to_unsigned(cell));
        visited.mark(cell);
        for (CellFace face : Faces)
        {
            const auto step = face_step(face);
            const SignedIndex next = {cell[0] + step[0], cell[1] + step[1], cell[2] + step[2]};
            if (!visited.in_bounds(next))
            {
                // Beyond the grid there is no cell to name, so this face is reported from the
                // inner cell even when outer_surface is set.
                if (trigger_on_bounds)
                {
                    on_face(to_unsigned(cell), face);
                }
                continue;
            }
            if (!inside(to_unsigned(next)))
            {
                // The same face seen from either side: going from (4, 0, 0) to an outside (5, 0,
                // 0) reports (4, 0, 0) with PositiveX, or (5, 0, 0) with NegativeX for the outer
                // surface.
                if (outer_surface)
                {
                    on_face(to_unsigned(next), opposite(face));
                }
                else
                {
                    on_face(to_unsigned(cell), face);
                }
                continue;
            }
            if (!visited.is_visited(next))
            {
                queue.push(next);
            }
        }
    }
}

} // namespace quenta::util
