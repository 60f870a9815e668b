#pragma once

// A finite cell mesh: a regular grid of elements laid over a voxel domain, each element a fixed
// block of voxels, of which only those holding an inside voxel are active.

#include "quenta/fcm/sparse_grid.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenta::fcm
{

template <std::size_t D> class SparseGridMesh
{
public:
    // The two must have the same cell counts.
    SparseGridMesh(GridGeometry<D> grid, SparseGrid<D> sparsity);
    SparseGridMesh(GridGeometry<D> grid, std::vector<std::uint64_t> global_to_active);

    const GridGeometry<D>& grid() const { return grid_; }
    GridGeometry<D>& grid() { return grid_; }
    const SparseGrid<D>& sparsity() const { return sparsity_; }
    SparseGrid<D>& sparsity() { return sparsity_; }

private:
    GridGeometry<D> grid_;
    SparseGrid<D> sparsity_;
};

extern template class SparseGridMesh<2>;
extern template class SparseGridMesh<3>;

// The voxel of the domain at a voxel of an element.
template <std::size_t D>
std::array<std::uint64_t, D> to_voxel_domain_ijk(const std::array<std::uint64_t, D>& element,
                                                 const std::array<std::uint64_t, D>& num_element_voxels,
                                                 const std::array<std::uint64_t, D>& voxel)
{
    std::array<std::uint64_t, D> ijk;
    for (std::size_t d = 0; d < D; ++d)
    {
        ijk[d] = element[d] * num_element_voxels[d] + voxel[d];
    }
    return ijk;
}

// The element table of an element grid over the domain starting at its first voxel: an element
// is active when one of its voxels is inside, and active elements get first_index, first_index+1,
// ... in flat order. Voxels of elements reaching past the domain count as outside.
template <std::size_t D>
std::vector<std::uint64_t>
make_filter_map(const util::VoxelDomain<D>& domain, const std::array<std::uint64_t, D>& num_elements,
                const std::array<std::uint64_t, D>& num_element_voxels, std::uint64_t first_index);

template <std::size_t D>
SparseGridMesh<D>
make_sparse_grid_mesh(const util::VoxelDomain<D>& domain, const std::array<std::uint64_t, D>& num_elements,
                      const std::array<std::uint64_t, D>& num_element_voxels, std::uint64_t first_index);

} // namespace quenta::fcm
