#pragma once

// The scores the automatic orientation climbs on, for an assembly turned by (rx, ry)
// degrees: first about X, then about Y. A point's height after the turn is its dot
// product with the up direction u(rx, ry), world +Z brought back into the assembly's own
// coordinates, so the scores never transform the solids: one tight pass over their arrays.

#include "Math/Vector3.h"
#include "Transform/HillClimber.h"

#include <limits>
#include <vector>

namespace Kv
{

class CAssembly;

// Better when the stability is larger; the heights ride along and are never compared.
struct SStabilityScore
{
    double dStability = std::numeric_limits<double>::lowest();
    float fMinHeight = 0;
    float fMaxHeight = 0;
    bool bBetterThan(const SStabilityScore& o) const { return dStability > o.dStability; }
};

using TAssemblyList = std::vector<const CAssembly*>;

// Degrees to radians with the single-precision pi every orientation angle uses.
inline constexpr float fOrientationPi = 3.1415927f;
inline float fRadians(float fDegrees)
{
    return fDegrees * fOrientationPi / 180.0f;
}

// u(rx, ry) = Rx(-rx) Ry(-ry) (0, 0, 1).
TY3Vector<float> vecUpDirection(float fRx, float fRy);
// Ry(ry) Rx(rx) v: a vector of the assembly as it points after the turn.
TY3Vector<float> vecTurned(const TY3Vector<float>& vec, float fRx, float fRy);

// The largest minus the smallest height of the assembly's vertices.
float fHeightScore(const CAssembly& oAssembly, float fRx, float fRy);
template <typename TScore> TScore oHeightScore(const TAssemblyList* paObjects, const float* pfAngles)
{
    return TScore{fHeightScore(*paObjects->front(), pfAngles[0], pfAngles[1])};
}
// Twice the down-facing area steeper than 45 degrees plus all down-facing area, each
// weighted by how much it faces down.
TYMinimizingScore<float> oOverhangScore(const TAssemblyList* paObjects, const float* pfAngles);
// How firmly the assembly rests on its nearly down-facing triangles around the point below
// its centre of mass.
SStabilityScore oStabilityScore(const TAssemblyList* paObjects, const float* pfAngles);

} // namespace Kv
