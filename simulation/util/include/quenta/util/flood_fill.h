#pragma once

// Breadth-first fill of a connected region of a voxel grid from a seed, reporting the voxels it
// reaches and the voxel faces on the region's border. The region is given by a predicate only.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace quenta::util
{

// The six faces of a voxel, in the order the fill visits neighbours.
enum class CellFace : int
{
    PositiveX = 0,
    NegativeX = 1,
    PositiveY = 2,
    NegativeY = 3,
    PositiveZ = 4,
    NegativeZ = 5,
};

// Throws std::invalid_argument for a value outside the enumeration.
CellFace opposite(CellFace face);

// The step to the voxel behind the face.
std::array<std::int64_t, 3> face_step(CellFace face);

// One flag per voxel of a grid, x fastest. Access is unchecked.
class VisitedFlags
{
public:
    // Fails when the grid has more voxels than a 64-bit count holds.
    explicit VisitedFlags(const std::array<std::uint64_t, 3>& size);

    std::uint64_t ravel(const std::array<std::uint64_t, 3>& ijk) const
    {
        return (ijk[2] * size_[1] + ijk[1]) * size_[0] + ijk[0];
    }
    std::uint64_t ravel(const std::array<std::int64_t, 3>& ijk) const
    {
        return ravel(std::array<std::uint64_t, 3>{static_cast<std::uint64_t>(ijk[0]),
                                                  static_cast<std::uint64_t>(ijk[1]),
                                                  static_cast<std::uint64_t>(ijk[2])});
    }

    bool in_bounds(const std::array<std::int64_t, 3>& ijk) const
    {
        for (std::size_t d = 0; d < 3; ++d)
        {
            if (ijk[d] < 0 || static_cast<std::uint64_t>(ijk[d]) >= size_[d])
            {
                return false;
            }
        }
        return true;
    }

    bool is_visited(const std::array<std::int64_t, 3>& ijk) const { return flags_[ravel(ijk)]; }
    void mark(const std::array<std::int64_t, 3>& ijk) { flags_[ravel(ijk)] = true; }

private:
    std::array<std::uint64_t, 3> size_;
    std::vector<bool> flags_;
};

using VoxelIndex = std::array<std::uint64_t, 3>;

// Fills from the seed through face neighbours for which `inside` holds. `on_visit` is called once
// per voxel reached, `on_face` once per face between a reached voxel and a voxel outside the
// region: as the reached voxel's face, or with `outer_surface` as the outside voxel's face looking
// into the region. With `trigger_on_bounds` the faces on the grid's border are reported too (always
// from the inside). A seed outside the grid or outside the region only logs a warning.
void flood_fill(const VoxelIndex& size, const std::function<bool(const VoxelIndex&)>& inside,
                const std::function<void(const VoxelIndex&, CellFace)>& on_face,
                const std::function<void(const VoxelIndex&)>& on_visit, const VoxelIndex& seed,
                bool trigger_on_bounds, bool outer_surface);

} // namespace quenta::util
