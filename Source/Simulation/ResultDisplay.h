#pragma once

// Results in colour: a field component evaluated at every inside voxel of a density field and
// stored as colour indices of the rainbow table (0 for no value), and the triangle display's
// pieces: midpoints, one value per triangle, and the split of a solid into per-colour meshes.

#include "Math/Vector3.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Kv
{
class C8BitColorField;
class CDensityField;
class CMeshIOData;
class CSolid;

namespace Simulation
{
// One midpoint per triangle: (0 + a + b + c) / 3 per axis in single precision. Malformed lists
// and corner indices past the vertices throw std::runtime_error.
std::vector<TY3Vector<float>> oGetTriangleMidpoints(const std::vector<float>& afVertices,
                                                    const std::vector<std::uint32_t>& anTriangles);

// One value per triangle of the solid: fnEvaluate over all triangle midpoints in one call. A null
// solid, or an answer of another length, throws std::runtime_error.
using FEvaluatePoints = std::function<std::vector<float>(const std::vector<TY3Vector<float>>&)>;
std::vector<float> oEvaluateAtTriangles(const std::shared_ptr<CSolid>& poSolid,
                                        const FEvaluatePoints& fnEvaluate);

// Appends each triangle of the solid, with three vertices of its own, to the mesh its tag names.
// A null solid, a tag count other than the triangle count, a tag past the last mesh or a null
// target mesh throw std::runtime_error; nothing is appended then.
void DivideByTags(const std::shared_ptr<CSolid>& poSolid, const std::vector<std::uint64_t>& anTags,
                  std::vector<std::shared_ptr<CMeshIOData>>& apoMeshes);

// The colour index of a value: 0 (no value) for a NaN, else 1 + its interval among 255 of
// [min, max].
std::uint8_t nColorIndex(float fMin, float fMax, float fValue);

// The value at a voxel centre (model units); NaN for a point without a value.
using FEvaluateVoxel = std::function<float(const std::array<double, 3>&)>;

// A new colour field over the density field's data window: palette entry 0 black, entry k the
// rainbow colour k - 1 of 255; every voxel of the field's bounding box whose density is above
// 32767 holds nColorIndex of its centre's value, all others 0. The layers are filled on the
// engine's pool, each through its own read accessor and written a layer at a time, so fnEvaluate
// is called from several threads at once. The field is simplified and shrunk to its used bricks.
// Null when memory ran out.
std::shared_ptr<C8BitColorField> poMakeColorField(const CDensityField& oField, float fMin, float fMax,
                                                  const FEvaluateVoxel& fnEvaluate);
} // namespace Simulation
} // namespace Kv
