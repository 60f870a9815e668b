#pragma once

// The UVW warp: bends a pattern (a density field, or an assembly scaled to the mapping
// mesh's UV stretch and voxelized) onto the surface of a mesh with texture coordinates. The
// pattern's x and y run along u and v, its z along the vertex normals, or from the mesh to
// a secondary mesh with the same UV layout. Every triangle fills the prism above it; chunks
// of triangles run on the pool, each into a private field that is united into the output
// under the merge lock.

#include "Framework/Shaper.h"
#include "Math/IntegerBox.h"
#include "Math/Vector3.h"

#include <memory>
#include <mutex>

namespace Kv
{

class CAssembly;
class CAssemblyInstance;
class CDensityField;

class CUVWWarp : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns) override;
    QString strDescription() override;
    // One call per object. Fails (with "UVWWarp: Out of memory") when a field cannot be had
    // rather than return part of the result; an assembly input is scaled on a copy, the
    // stored operand stays as it is.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

private:
    std::shared_ptr<CDensityField> m_poOutput;
    std::shared_ptr<CDensityField> m_poPattern;
    std::shared_ptr<CAssembly> m_poMappingMesh;
    std::shared_ptr<CAssemblyInstance> m_poSecondaryMesh;
    std::mutex m_oMergeLock;
    TY3Vector<float> m_vecUVWScale{0, 0, 0};
    TY3Vector<float> m_vecUVWOffset{0, 0, 0};
    TYIntegerBox<int> m_oWrapBox;
    int32_t m_iUseWrapBox = 0;
    bool m_bRepeatU = false;
    bool m_bRepeatV = false;
};

} // namespace Kv
