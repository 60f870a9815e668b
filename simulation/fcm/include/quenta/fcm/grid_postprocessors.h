#pragma once

// The grid postprocessors of the simulation: constants, a choice between two processors by whether
// a cell is an active element of a sparse grid or an inside voxel of a voxel domain, the index of
// a mesh, the stored value of each voxel, and point postprocessors sampled at voxel midpoints.
//
// A processor that consults a sparse grid or a voxel domain takes the flat index or the ijk it is
// given as a cell of that grid or domain: evaluate it over that very grid. The grid, domain, mesh
// and evaluator are kept by reference and must outlive the processor; names are copied.
//
// Cells without a value get the outside value of their element type: 255, NaN, NaN, 2^64 - 1.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/postprocessor.h"
#include "quenta/fcm/sparse_grid.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/util/voxel_domain.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quenta::fcm
{

template <typename T>
concept GridElementType = std::same_as<T, float> || std::same_as<T, double> ||
    std::same_as<T, unsigned char> || std::same_as<T, std::uint64_t>;

template <GridElementType T> constexpr T outside_value()
{
    if constexpr (std::is_floating_point_v<T>)
    {
        return std::numeric_limits<T>::quiet_NaN();
    }
    else
    {
        return std::numeric_limits<T>::max();
    }
}

// `value` in components 0 .. num_fields - 1 of every cell.
template <std::size_t D, GridElementType T>
GridPostprocessor<D> constant_grid_processor(const std::string& name, T value, std::uint64_t num_fields);

// in_processor for active (inside) cells, out_processor for the others; both must have the same
// number of components. The element type is in_processor's: an out_processor of another type
// fails when the first cell that selects it is evaluated.
template <std::size_t D>
GridPostprocessor<D> inside_grid_processor(const std::string& name, const SparseGrid<D>& grid,
                                           const GridPostprocessor<D>& in_processor,
                                           const GridPostprocessor<D>& out_processor);
template <std::size_t D>
GridPostprocessor<D> inside_grid_processor(const std::string& name, const util::VoxelDomain<D>& domain,
                                           const GridPostprocessor<D>& in_processor,
                                           const GridPostprocessor<D>& out_processor);

// One component: inside_value in active (inside) cells, outside_value elsewhere. Provided for
// unsigned char and unsigned 64-bit over both, and for float over a voxel domain.
template <std::size_t D, GridElementType T>
GridPostprocessor<D> inside_grid_processor(const std::string& name, const SparseGrid<D>& grid, T inside_value,
                                           T outside_value);
template <std::size_t D, GridElementType T>
GridPostprocessor<D> inside_grid_processor(const std::string& name, const util::VoxelDomain<D>& domain,
                                           T inside_value, T outside_value);

// mesh_index in active (inside) cells, the outside value of T elsewhere (unsigned char and unsigned
// 64-bit).
template <std::size_t D, GridElementType T>
GridPostprocessor<D> mesh_index_grid_processor(const std::string& name, const SparseGrid<D>& grid,
                                               T mesh_index);
template <std::size_t D, GridElementType T>
GridPostprocessor<D> mesh_index_grid_processor(const std::string& name, const util::VoxelDomain<D>& domain,
                                               T mesh_index);

// The domain's value of every voxel as the nearest float.
template <std::size_t D>
GridPostprocessor<D> voxel_value_processor(const std::string& name, const util::VoxelDomain<D>& domain);

// The point postprocessor at the midpoint of each inside voxel of the domain (located in the mesh),
// the outside value in all components of the other voxels; name, count and type are the point
// postprocessor's.
template <std::size_t D>
GridPostprocessor<D> point_to_grid_processor(Postprocessor<D> processor, const util::VoxelDomain<D>& domain,
                                             const SparseGridMesh<D>& mesh, BasisEvaluator& evaluator);

// The same for each processor in order, appended to out.
template <std::size_t D>
void point_to_grid_processor(std::vector<Postprocessor<D>> processors, const util::VoxelDomain<D>& domain,
                             const SparseGridMesh<D>& mesh, BasisEvaluator& evaluator,
                             std::vector<GridPostprocessor<D>>& out);

} // namespace quenta::fcm
