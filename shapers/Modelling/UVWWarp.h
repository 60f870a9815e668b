#pragma once

// The UVW warp: bends a pattern (a density field, or an assembly scaled to the mapping
// mesh's UV stretch and voxelized) onto the surface of a mesh with texture coordinates. The
// pattern's x and y run along u and v, its z along the vertex normals, or from the mesh to
// a secondary mesh with the same UV layout. Every triangle fills the prism above it; chunks
// of triangles run on the pool, each into a private field that is united into the output
// under the merge lock.

#include "Framework/OperandNameKinds.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CUVWWarp final : public TTypedShaper<CUVWWarp>
{
public:
    TShaperParameterList aGetReturns() override;
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                               TShaperParameterList& apoReturns) override;
    QString strDescription() override;

protected:
    // Fails (with "UVWWarp: Out of memory") when a field cannot be had
    // rather than return part of the result; an assembly input is scaled on a copy, the
    // stored operand stays as it is.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // A density or an assembly (checked by the body, which handles each its own way).
    CItemParam m_poInput{this, SItemInput{QStringLiteral("opInput"),
                                          QStringLiteral("Missing or invalid value for parameter opInput.")}};
    TParam<CAssemblyInstance> m_poMappingMesh{this, SAssemblyInput{QStringLiteral("asmMappingMesh")}};
    TParam<TY3Vector<float>> m_vecUVWRepeat{this, SVector{QStringLiteral("vecUVWRepeat"), YTr("UVW Repeat"),
                                                          QString(), TY3Vector<float>(0, 0, 0)}};
    TParam<TY3Vector<float>> m_vecUVWOffset{this, SVector{QStringLiteral("vecUVWOffset"), YTr("UVW Offset"),
                                                          QString(), TY3Vector<float>(0, 0, 0)}};
    TParam<SPickedItem> m_oReference{this, SOperandItem{QStringLiteral("opReference"), true, QString(),
                                                        QStringLiteral("Reference object "),
                                                        QStringLiteral(" not found.")}};
    TParam<CAssemblyInstance> m_poSecondaryMesh{this,
                                                SAssemblyInput{QStringLiteral("asmSecondaryMesh"), true}};
    TParam<QString> m_strRepeat{this, SChoice{QStringLiteral("strRepeat"), YTr("Repeat"), astrRepeatModes(),
                                              astrRepeatModes(), QString(), QString(), QString(), QString()}};

    // The repeat modes, shown as they are written.
    static QStringList astrRepeatModes();
};

} // namespace Kv
