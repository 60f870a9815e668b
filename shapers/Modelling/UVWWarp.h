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
    CItemParam m_poInput{
        this,
        SItemInput{QStringLiteral("opInput"),
                   QStringLiteral("Missing or invalid value for parameter opInput.")},
        SDocLine{YTr("can be a density field or an assembly. If `opInput` is an assembly, it "
                     "will be automatically scaled to the correct size and voxelized.")}};
    TParam<CAssemblyInstance> m_poMappingMesh{
        this, SAssemblyInput{QStringLiteral("asmMappingMesh")},
        SDocLine{YTr("assembly onto which `opInput` will be mapped. Must contain UV coordinates.")}};
    TParam<TY3Vector<float>> m_vecUVWRepeat{
        this,
        SVector{QStringLiteral("vecUVWRepeat"), YTr("UVW Repeat"), QString(), TY3Vector<float>(0, 0, 0)},
        SDocLine{YTr("can be used to specify the number of repetitions "
                     "along the U and V coordinates, and thickness along "
                     "the surface normal."),
                 QStringLiteral(" ")}};
    TParam<TY3Vector<float>> m_vecUVWOffset{
        this,
        SVector{QStringLiteral("vecUVWOffset"), YTr("UVW Offset"), QString(), TY3Vector<float>(0, 0, 0)},
        SDocLine{YTr("can be used to shift geoInput in the UV plane and/or "
                     "towards or away from the surface of the mapping mesh."),
                 QStringLiteral(" ")}};
    TParam<SPickedItem> m_oReference{
        this,
        SOperandItem{QStringLiteral("opReference"), true, QString(), QStringLiteral("Reference object "),
                     QStringLiteral(" not found.")},
        SDocLine{YTr("if provided, the bounding box of this operand will be used to "
                     "determine the part of `opInput` mapped to the normalized UV "
                     "space. This can be used in case `opInput` doesn't correspond "
                     "directly to the entire normalized UV space.")}};
    TParam<CAssemblyInstance> m_poSecondaryMesh{
        this, SAssemblyInput{QStringLiteral("asmSecondaryMesh"), true},
        SDocLine{YTr("optional secondary mesh with UV coordinates. If "
                     "provided, `opInput` will be mapped between the primary "
                     "and secondary meshes. Note that it is the density of "
                     "the primary mesh that determines the quality of the "
                     "resulting object.")}};
    TParam<QString> m_strRepeat{this,
                                SChoice{QStringLiteral("strRepeat"), YTr("Repeat"), astrRepeatModes(),
                                        astrRepeatModes(), QString(), QString(), QString(), QString()},
                                // Runs on from the line before, as the reference always had it.
                                SDocLine{.strText = YTr("repeating mode when sampling the voxel field. "
                                                        "Possible options are: none (or false), both (or "
                                                        "true), u, v, and auto. When set to 'auto', the "
                                                        "repeating mode for U and V is enabled if the "
                                                        "respective vecUVWRepeat axis value is >= 1, "
                                                        "otherwise disabled."),
                                         .bNewLine = false}};

    // The repeat modes, shown as they are written.
    static QStringList astrRepeatModes();
};

} // namespace Kv
