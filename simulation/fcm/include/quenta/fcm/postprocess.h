#pragma once

// Postprocessors evaluated in bulk: grid postprocessors over every cell of a regular grid into one
// buffer laid out for the result files, point postprocessors at the vertices of a triangle mesh, and
// the adapter that evaluates a point postprocessor at the midpoint of every grid cell.
//
// All run on the calling thread. The basis evaluator is a cache that every evaluation changes, so
// it and every adapter built on it serve one thread at a time.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/postprocessor.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/nested_vector.h"
#include "quenta/util/triangles.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quenta::fcm
{

// The zeroed buffer for the values of the postprocessors over a grid of the given cell counts:
// the blocks follow one another in list order, each at the first address aligned for its element
// type, holding num_fields values per cell, cell after cell (x fastest, then y, then z). 64 bytes
// per postprocessor are kept in reserve for the alignment gaps.
std::unique_ptr<EvaluatedPostprocessors>
allocate_for_grid(const std::array<std::uint64_t, 3>& num_cells,
                  const std::vector<GridPostprocessor<3>>& processors);

// Evaluates each postprocessor in list order over all cells, z outermost and x innermost, with the
// running cell number as the flat index. A callback's exception ends the evaluation and nothing is
// returned.
std::unique_ptr<EvaluatedPostprocessors>
postprocess_grid(const std::array<std::uint64_t, 3>& num_cells,
                 const std::vector<GridPostprocessor<3>>& processors);

// Row k holds the values of float postprocessor k, num_fields per vertex, vertex after vertex. A
// vertex outside the mesh's element grid fails the whole evaluation.
util::NestedVector<float> postprocess_stl(const util::TriangleMesh& triangles, const SparseGridMesh<3>& mesh,
                                          BasisEvaluator& evaluator,
                                          const std::vector<Postprocessor<3>>& processors);

// The point postprocessor evaluated at the midpoint of each cell of the grid: same name, count and
// element type. The mesh and the evaluator are kept by reference and must outlive the result.
template <std::size_t D>
GridPostprocessor<D> cell_to_midpoint_adapter(const GridGeometry<D>& grid, const Postprocessor<D>& processor,
                                              const SparseGridMesh<D>& mesh, BasisEvaluator& evaluator);

template <>
GridPostprocessor<3> cell_to_midpoint_adapter<3>(const GridGeometry<3>& grid,
                                                 const Postprocessor<3>& processor,
                                                 const SparseGridMesh<3>& mesh, BasisEvaluator& evaluator);

} // namespace quenta::fcm
