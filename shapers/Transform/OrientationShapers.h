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
    TParam<CAssemblyInstance> m_poInput{this, SAssemblyInput{QStringLiteral("asmInput")}};
    // "auto" (the project's heuristic), a heuristic's name, "none", "dental2D" or an up vector.
    TParam<QString> m_strAlignment{this, SAlignment{QStringLiteral("strAlignment"),
                                                    QStringLiteral("Alignment"), QStringLiteral("auto")}};
};

class CAutoOrient : public TTypedShaper<CAutoOrient>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CGeometryInstance> m_poInput{this, SGeometryInput{QStringLiteral("geoInput")}};
};

} // namespace Kv
