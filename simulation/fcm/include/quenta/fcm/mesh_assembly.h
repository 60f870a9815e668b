#pragma once

// The meshes of several domains on one common voxel grid. Mesh i belongs to domain i; its
// element numbers continue those of meshes 0 .. i-1, so the elements of all meshes form one
// sequence, mesh after mesh, each in ascending flat order.

#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/util/grid_geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenta::fcm
{

template <std::size_t D> class MeshAssembly
{
public:
    using const_iterator = typename std::vector<SparseGridMesh<D>>::const_iterator;

    // `grid` is the element grid of the whole assembly.
    explicit MeshAssembly(GridGeometry<D> grid) : grid_(std::move(grid)) {}

    void add(const SparseGridMesh<D>& mesh) { meshes_.push_back(mesh); }

    const SparseGridMesh<D>& domain(std::uint64_t i) const { return meshes_.at(i); }
    SparseGridMesh<D>& domain(std::uint64_t i) { return meshes_.at(i); }
    std::uint64_t num_grids() const { return meshes_.size(); }
    const GridGeometry<D>& grid() const { return grid_; }

    // The position of this very mesh object in the assembly (a copy is not found).
    std::uint64_t index_of(const SparseGridMesh<D>& mesh) const;

    const_iterator begin() const { return meshes_.begin(); }
    const_iterator end() const { return meshes_.end(); }

private:
    GridGeometry<D> grid_;
    std::vector<SparseGridMesh<D>> meshes_;
};

// The elements of all meshes.
template <std::size_t D> std::uint64_t count_elements(const MeshAssembly<D>& assembly)
{
    std::uint64_t n = 0;
    for (const SparseGridMesh<D>& mesh : assembly)
    {
        n += mesh.sparsity().num_elements();
    }
    return n;
}

extern template class MeshAssembly<2>;
extern template class MeshAssembly<3>;

} // namespace quenta::fcm
