#pragma once

// The orientation shapers: Align orients and places an assembly for printing (by an
// automatic heuristic, the project's heuristic, an up direction, centring, resetting, or the
// dental opening search); AutoOrient gives a geometry object again the orientation of the
// heuristic stored in it.

#include "Transform/TransformShapers.h"

namespace Kv
{

class CAlign : public TTypedShaper<CAlign>
{
    KV_TRANSFORM_SHAPER_SLOTS
    // Its line runs on from the description's sentence.
    TParam<CAssemblyInstance> m_poInput{
        this, SAssemblyInput{QStringLiteral("asmInput")},
        SDocLine{.strText = YTr("the input assembly to be aligned."), .bNewLine = false}};
    // "auto" (the project's heuristic), a heuristic's name, "none", "dental2D" or an up vector.
    TParam<QString> m_strAlignment{
        this, SAlignment{QStringLiteral("strAlignment"), QStringLiteral("Alignment"), QStringLiteral("auto")},
        SDocLine{YTr(
            "can be `auto` in which case the alignment specified in the material profile will be used, or "
            "one of the following:\nA vector definition, which is the desired 'up' direction, `none` for "
            "the object's original rotation, `stability` to maximize the object's stability on the build "
            "plate, `overhangs` to minimize overhangs, `planeOrMinZ` to maximize adhesion or if that's not "
            "possible, minimize the object's Z dimension, `maxZ` to maximize the object's Z dimension, "
            "`minZ` to minimize the object's Z dimension, `concaveUp` to orient cup-like objects with the "
            "open (concave) side up or to minimize their Z dimension if that's not possible, "
            "`concaveUpMaxZ` to do the same, but to maximize the Z dimension instead if the concave "
            "direction can't be determined, or `dental2D` to orient U-shaped objects with the open side "
            "in the Y- direction.")}};
};

class CAutoOrient : public TTypedShaper<CAutoOrient>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CGeometryInstance> m_poInput{this, SGeometryInput{QStringLiteral("geoInput")}};
};

} // namespace Kv
