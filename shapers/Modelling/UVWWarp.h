#pragma once

// The UVW warp: bends a pattern (a density field, or an assembly scaled to the mapping
// mesh's UV stretch and voxelized) onto the surface of a mesh with texture coordinates. The
// pattern's x and y run along u and v, its z along the vertex normals, or from the mesh to
// a secondary mesh with the same UV layout. Every triangle fills the prism above it; chunks
// of triangles run on the pool, each into a private field that is united into the output
// under the merge lock.

#include "Framework/Shaper.h"

namespace Kv
{

class CUVWWarp : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                               TShaperParameterList& apoReturns) override;
    QString strDescription() override;
    // Fails (with "UVWWarp: Out of memory") when a field cannot be had
    // rather than return part of the result; an assembly input is scaled on a copy, the
    // stored operand stays as it is.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
