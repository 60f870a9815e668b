#pragma once

// The orientation shapers: Align orients and places an assembly for printing (by an
// automatic heuristic, the project's heuristic, an up direction, centring, resetting, or the
// dental opening search); AutoOrient gives a geometry object again the orientation of the
// heuristic stored in it.

#include "Transform/TransformShapers.h"

namespace Kv
{

KV_DECLARE_TRANSFORM_SHAPER(CAlign)

class CAutoOrient : public TTypedShaper<CAutoOrient>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CGeometryInstance> m_poInput{this, SGeometryInput{QStringLiteral("geoInput")}};
};

} // namespace Kv
