#pragma once

// Probe files: point postprocessors evaluated at probe points of a mesh, as comma-separated text
// ("x", "y", "z", then each postprocessor's components; numbers in scientific notation with five
// digits after the point, each followed by a comma and a blank). The file is written beside its
// target and renamed over it only once whole: a probe outside the mesh's grid fails and leaves an
// earlier file as it was.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/postprocessor.h"
#include "quenta/fcm/sparse_grid_mesh.h"

#include <array>
#include <string>
#include <vector>

namespace quenta::fcm
{

template <std::size_t D>
void write_probes(const std::string& path, const std::vector<std::array<double, D>>& points,
                  const SparseGridMesh<D>& mesh, BasisEvaluator& evaluator,
                  const std::vector<Postprocessor<D>>& processors);

template <>
void write_probes<3>(const std::string& path, const std::vector<std::array<double, 3>>& points,
                     const SparseGridMesh<3>& mesh, BasisEvaluator& evaluator,
                     const std::vector<Postprocessor<3>>& processors);

} // namespace quenta::fcm
