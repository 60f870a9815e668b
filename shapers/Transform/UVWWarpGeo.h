#pragma once

// The UVW warp of geometry: bends a lattice or an assembly onto the surface of a mapping mesh
// with texture coordinates. The input's box is read as a block of UVW space: x and y become u
// and v, the height w a distance along the surface normal (or, with a secondary mesh, the
// blend from the mapping mesh to the secondary one). Repeats tile copies over the UV square
// and in height. Points are mapped in batches on the engine's pool.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Kv
{

class CUVWWarpGeo : public TTypedShaper<CUVWWarpGeo>
{
public:
    // Points mapped by one task.
    static constexpr std::size_t nBatch = 65536;

    // Tile counts: each repeat component rounded up, none for a component of 0 or less.
    struct STiles
    {
        int nx = 0, ny = 0, nz = 0;
    };
    static STiles oTiles(const TY3Vector<float>& vecRepeat);
    // Whether nCount elements tiled that often keep their indices within 32 bits (the
    // product computed without overflow).
    static bool bFitsIn32Bits(uint64_t nCount, const STiles& oTiles);

    ~CUVWWarpGeo() override;
    TShaperParameterList aGetReturns() override;
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                               TShaperParameterList& apoReturns) override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // An assembly or a lattice (the body refuses other kinds).
    TParam<CGeometryInstance> m_poInput{this, SGeometryInput{QStringLiteral("geoInput")}};
    // Its first solid carries the UV coordinates.
    TParam<CAssemblyInstance> m_poMappingMesh{this, SAssemblyInput{QStringLiteral("asmMappingMesh")}};
    TParam<TY3Vector<float>> m_vecRepeat{
        this, SVector{QStringLiteral("vecUVWRepeat"), QStringLiteral("UVW Repeat"), QString(), {0, 0, 0}},
        SDocLine{YTr("can be used to specify the number of repetitions along the U, V and W coordinates."),
                 QStringLiteral(" ")}};
    TParam<TY3Vector<float>> m_vecOffset{
        this, SVector{QStringLiteral("vecUVWOffset"), QStringLiteral("UVW Offset"), QString(), {0, 0, 0}},
        SDocLine{YTr("can be used to shift `geoInput` in the UV plane and/or towards or away from the "
                     "surface of the mapping mesh."),
                 QStringLiteral(" ")}};
    // The object whose box spans the UV square instead of the input's.
    TParam<SPickedItem> m_oReference{
        this,
        SOperandItem{QStringLiteral("opReference"), true, QString(), QStringLiteral("Reference object "),
                     QStringLiteral(" not found.")},
        SDocLine{YTr("if provided, will be used to calculate the extents of the input UV coordinate space. "
                     "If empty, the bounding box of `geoInput` will be used instead."),
                 QStringLiteral(" ")}};
    TParam<CAssemblyInstance> m_poSecondaryMesh{
        this, SAssemblyInput{QStringLiteral("asmSecondaryMesh"), true},
        SDocLine{YTr("optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped "
                     "between the primary and secondary meshes.")}};
};

} // namespace Kv
