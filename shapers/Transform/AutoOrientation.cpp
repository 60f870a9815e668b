/*
 * Finds the rotation about X and then Y that suits an assembly best under a chosen heuristic, and
 * stores it in the assembly. The entry point is installed as a callback and works under the
 * assembly's alignment mutex, so a heuristic is computed once and then reused. Most of the work is
 * a hill climb over the two angles, driven by a score function; the resting heuristics first try
 * the pose as it is, and the concave ones derive a direction from the creases and climb only when
 * that direction is too vague.
 */
#include "Transform/AutoOrientation.h"

#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/LogFile.h"
#include "Transform/HillClimber.h"
#include "Transform/OrientationScores.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace Kv
{

namespace
{

// The variable exists only so that its initializer runs during static initialization and hands the
// function to CAssembly.
const bool s_bInstalled = []
{
    CAssembly::SetAutoOrientation(&ComputeAutoOrientation);
    return true;
}();

// Both angles over the full turn in 15 degree steps, then climbing down to 0.1 degrees.
template <typename TScore>
std::pair<float, float> oClimb(const CAssembly& oAssembly,
                               TScore (*pfnScore)(const TAssemblyList*, const float*),
                               TScore* poBest = nullptr)
{
    TYHillClimber<CAssembly, TScore> oClimber;
    oClimber.AddObject(&oAssembly);
    // 24 steps of 15 degrees make the full 360. The last two values leave the angles unbounded.
    for (int k = 0; k < 2; ++k)
        oClimber.AddParameter(0, 15, 0.5f, 0.1f, 24, std::numeric_limits<float>::lowest(),
                              std::numeric_limits<float>::max());
    // Holds rx and ry in that order; the climb leaves the best angles here and returns their
    // score.
    std::vector<float> afAngles{0, 0};
    const TScore oBest = oClimber.oClimb(afAngles, pfnScore);
    if (poBest)
        *poBest = oBest;
    return {afAngles[0], afAngles[1]};
}

// Turns the assembly a half turn about Y when its centre of mass would lie above the
// centre of its box, so that the heavy side ends down.
void FlipForCenterOfMass(const CAssembly& oAssembly, float fRx, float& fRy)
{
    const TY3Vector<float> vecMass = oAssembly.vecCenterOfMass();
    const TYAxisAlignedBox<float>& oBox = oAssembly.oBBox();
    // Measured from the box centre, so only the sign of the turned z matters. With no rotation and
    // the mass 2 above the centre, z is 2 and ry goes from 0 to 180.
    const TY3Vector<float> c(vecMass.x - (oBox.vecMin.x + oBox.vecMax.x) * 0.5f,
                             vecMass.y - (oBox.vecMin.y + oBox.vecMax.y) * 0.5f,
                             vecMass.z - (oBox.vecMin.z + oBox.vecMax.z) * 0.5f);
    if (vecTurned(c, fRx, fRy).z > 0)
        fRy = fHalfTurnAboutY(fRy);
}

std::pair<float, float> oHeightClimb(const CAssembly& oAssembly, bool bMaximize)
{
    std::pair<float, float> o = bMaximize ? oClimb(oAssembly, &oHeightScore<TYMaximizingScore<float>>)
                                          : oClimb(oAssembly, &oHeightScore<TYMinimizingScore<float>>);
    // The extra half turn mirrors the heights but keeps their span, so the height just found is
    // not lost.
    FlipForCenterOfMass(oAssembly, o.first, o.second);
    return o;
}

// Whether the triangles whose corners all lie within 0.05 of the lowest height cover at
// least half the mean cross-section (volume over height). fnHeight gives a point's height.
template <typename H>
bool bRestsFlat(const CAssembly& oAssembly, double dVolume, float fMin, float fMax, H&& fnHeight)
{
    double dArea = 0;
    for (const std::shared_ptr<CSolid>& poSolid : oAssembly.apoSolids())
    {
        const float* pfVertices = poSolid->aVertices.data();
        const uint32_t* pnCorners = poSolid->aTriangles.data();
        // The two arrays may differ in length; only triangles present in both are read.
        const size_t nTriangles = std::min(poSolid->aTriangleInfos.size(), poSolid->aTriangles.size() / 3);
        for (size_t t = 0; t < nTriangles; ++t)
        {
            bool bLow = true;
            for (int k = 0; k < 3 && bLow; ++k)
                bLow = fnHeight(pfVertices + 3 * size_t(pnCorners[3 * t + size_t(k)])) - fMin <= 0.05f;
            if (bLow)
                dArea += poSolid->aTriangleInfos[t].fArea;
        }
    }
    // A box of 10 by 10 by 5 has volume 500 and height 5, so it needs 50 of low area, and its base
    // of 100 passes.
    return dArea >= 0.5 * dVolume / double(fMax - fMin);
}

// Resting flat (stability, and plane-or-min-Z): the rotation and the resting status.
std::pair<float, float> oRestingFlat(CAssembly& oAssembly, int iHeuristic)
{
    double dVolume = 0;
    float fMinZ = std::numeric_limits<float>::max(), fMaxZ = std::numeric_limits<float>::lowest();
    for (const std::shared_ptr<CSolid>& poSolid : oAssembly.apoSolids())
    {
        dVolume += poSolid->dVolume;
        // Starts at 2 and steps by 3 to visit the z coordinates alone.
        for (size_t i = 2; i < poSolid->aVertices.size(); i += 3)
        {
            fMinZ = std::min(fMinZ, poSolid->aVertices[i]);
            fMaxZ = std::max(fMaxZ, poSolid->aVertices[i]);
        }
    }
    // An assembly that already rests flat keeps its pose and skips the climb.
    if (bRestsFlat(oAssembly, dVolume, fMinZ, fMaxZ, [](const float* p) { return p[2]; }))
    {
        oAssembly.SetRestingState(iHeuristic, 2);
        return {0.0f, 0.0f};
    }
    SStabilityScore oBest;
    std::pair<float, float> o = oClimb(oAssembly, &oStabilityScore, &oBest);
    // The direction in the assembly's own coordinates that ends up vertical. A dot product with it
    // gives a height without turning any vertex, on the same scale as the heights in oBest.
    const TY3Vector<float> u = vecUpDirection(o.first, o.second);
    // Status 2 means a flat rest was found and 1 that none was. The plane-or-min-Z heuristic sets
    // neither when it falls back to the height climb.
    if (bRestsFlat(oAssembly, dVolume, oBest.fMinHeight, oBest.fMaxHeight,
                   [&u](const float* p) { return p[0] * u.x + p[1] * u.y + p[2] * u.z; }))
        oAssembly.SetRestingState(iHeuristic, 2);
    else if (iHeuristic == eAlignPlaneOrMinZ)
        o = oHeightClimb(oAssembly, false);
    else
        oAssembly.SetRestingState(iHeuristic, 1);
    return o;
}

// The concave direction: the sum of the crease normals of every concave edge, each
// weighted by the edge's length and how sharply it folds; its confidence is the sum's
// length over the total weight.
TY3Vector<double> vecConcaveDirection(const CAssembly& oAssembly, double& dConfidence)
{
    double adSum[3] = {0, 0, 0}, dWeight = 0;
    for (const std::shared_ptr<CSolid>& poSolid : oAssembly.apoSolids())
    {
        const CSolid& o = *poSolid;
        // Started afresh for each solid because triangle indices are local to it. The key names a
        // pair of triangles, so an edge met again from its other side is not counted twice.
        std::unordered_set<uint64_t> aSeen;
        aSeen.reserve(o.aTriangleInfos.size() * 2);
        const uint32_t nTriangles = uint32_t(std::min(o.aTriangleInfos.size(), o.aTriangles.size() / 3));
        for (uint32_t i = 0; i < nTriangles; ++i)
        {
            const CSolid::STriangleInfo& oInfo = o.aTriangleInfos[i];
            const uint32_t* pnI = &o.aTriangles[3 * size_t(i)];
            for (uint32_t k = 0; k < oInfo.nNeighbourCount(); ++k)
            {
                const uint32_t j = oInfo.anNeighbours[k];
                if (j == CSolid::STriangleInfo::nNone || j >= nTriangles ||
                    !aSeen.insert(CSolid::nEdgeKey(i, j)).second)
                    continue;
                const uint32_t* pnJ = &o.aTriangles[3 * size_t(j)];
                // Sorts the corners of triangle i: iP lies off the common edge, iA and iB on it.
                // Pairs that do not share exactly two corners are skipped below.
                int iP = -1, iA = -1, iB = -1;
                for (int c = 0; c < 3; ++c)
                {
                    const bool bShared = pnI[c] == pnJ[0] || pnI[c] == pnJ[1] || pnI[c] == pnJ[2];
                    if (!bShared)
                        iP = c;
                    else if (iA < 0)
                        iA = c;
                    else if (iB < 0)
                        iB = c;
                }
                if (iP < 0 || iA < 0 || iB < 0)
                    continue;
                const TY3Vector<float> p = o.vecVertex(pnI[iP]), a = o.vecVertex(pnI[iA]),
                                       b = o.vecVertex(pnI[iB]);
                const TY3Vector<float>& ni = oInfo.vecNormal;
                const TY3Vector<float>& nj = o.aTriangleInfos[j].vecNormal;
                // The sum of both normals points along the bisector of the fold; it is brought to
                // unit length only after the weight is known.
                TY3Vector<float> n(ni.x + nj.x, ni.y + nj.y, ni.z + nj.z);
                const TY3Vector<float> e(b.x - a.x, b.y - a.y, b.z - a.z);
                const TY3Vector<float> pa(p.x - a.x, p.y - a.y, p.z - a.z);
                const float fEE = e.x * e.x + e.y * e.y + e.z * e.z;
                const bool bTinyEdge =
                    std::fabs(e.x) <= 1e-6f && std::fabs(e.y) <= 1e-6f && std::fabs(e.z) <= 1e-6f;
                // The position along the edge of the foot of the perpendicular from p. A tiny edge
                // uses corner a instead of dividing by a length near 0.
                const float t = bTinyEdge ? 0.0f : (pa.x * e.x + pa.y * e.y + pa.z * e.z) / fEE;
                const TY3Vector<float> q(p.x - (a.x + t * e.x), p.y - (a.y + t * e.y), p.z - (a.z + t * e.z));
                const float fQN = q.x * n.x + q.y * n.y + q.z * n.z;
                // Triangle i rises towards the normals only at a concave edge; flat pairs give 0
                // and convex ones a negative value. A floor along +x with normal (0, 0, 1) meeting
                // a wall with normal (1, 0, 0) gives q = (1, 0, 0), n = (1, 0, 1) and a product of
                // 1.
                if (!(fQN > 0))
                    continue;
                const float fLenN = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                const float fLenQ = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
                // Edge length times the cosine between q and n: for the floor and wall above, an
                // edge of length 10 weighs about 7.07.
                const float w = std::sqrt(fEE) * fQN / (fLenN * fLenQ);
                if (fLenN != 0.0f && fLenN != 1.0f)
                    n = TY3Vector<float>(n.x / fLenN, n.y / fLenN, n.z / fLenN);
                adSum[0] += double(w * n.x);
                adSum[1] += double(w * n.y);
                adSum[2] += double(w * n.z);
                dWeight += double(w);
            }
        }
    }
    TY3Vector<double> s(adSum[0], adSum[1], adSum[2]);
    // Reached when no edge is concave, as in a plain box, or when the creases cancel out.
    // Returning here avoids dividing by zero.
    if (std::fabs(s.x) <= 1e-12 && std::fabs(s.y) <= 1e-12 && std::fabs(s.z) <= 1e-12)
    {
        dConfidence = 0;
        return s;
    }
    const double dLength = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = TY3Vector<double>(s.x / dLength, s.y / dLength, s.z / dLength);
    // Gives 1 when all creases point the same way. Two of equal weight at a right angle give about
    // 0.707, and two opposite ones were caught above.
    dConfidence = dLength / dWeight;
    return s;
}

// The rotation (rx, then ry) that turns the direction up.
std::pair<float, float> oTurnUp(TY3Vector<double> s)
{
    float fRx = 0, fRy = 0;
    float y = float(s.y), z = float(s.z);
    if (!(std::fabs(y) <= 1e-6f && std::fabs(z) <= 1e-6f))
    {
        const float fLen = std::sqrt(y * y + z * z);
        y /= fLen;
        z /= fLen;
        if (!(std::fabs(1.0f - z) < 1e-6f))
        {
            // The arc cosine covers only 0 to 180 degrees, so the sign of y decides which way to
            // turn. The direction (0, 1, 0) gives rx = 90 and needs no turn about Y.
            float a = std::acos(z);
            if (y < 0)
                a = -a;
            fRx = a * 180.0f / fOrientationPi;
            const double c = std::cos(double(a)), sn = std::sin(double(a));
            // The Y angle has to be taken from the direction as it stands after the X turn,
            // because the rotations are applied in that order.
            s = TY3Vector<double>(s.x, s.y * c - s.z * sn, s.y * sn + s.z * c);
        }
    }
    float x = float(s.x);
    z = float(s.z);
    if (!(std::fabs(x) <= 1e-6f && std::fabs(z) <= 1e-6f))
    {
        const float fLen = std::sqrt(x * x + z * z);
        x /= fLen;
        z /= fLen;
        if (!(std::fabs(1.0f - z) < 1e-6f))
        {
            float a = std::acos(z);
            // The sign is opposite to that of the X turn: (1, 0, 0) needs ry = -90 to point up.
            if (x > 0)
                a = -a;
            fRy = a * 180.0f / fOrientationPi;
        }
    }
    return {fRx, fRy};
}

std::pair<float, float> oConcaveUp(const CAssembly& oAssembly, int iHeuristic)
{
    double dConfidence = 0;
    const TY3Vector<double> s = vecConcaveDirection(oAssembly, dConfidence);
    if (dConfidence > 0.1)
    {
        YLogFile::poGlobal()->Log(
            "ConcaveUp", "Confidence of %.3f is sufficient, using concave-up orientation", dConfidence);
        return oTurnUp(s);
    }
    YLogFile::poGlobal()->Log("ConcaveUp",
                              "Confidence of %.3f is insufficient, reverting to min-Z / low center of mass",
                              dConfidence);
    // Only the max-Z variant looks for the tallest pose; other callers get the lowest.
    return oHeightClimb(oAssembly, iHeuristic == eAlignConcaveUpMaxZ);
}

} // namespace

float fHalfTurnAboutY(float fRy)
{
    // fmod keeps the sign of its first argument: 270 gives 90, and -270 gives -90.
    return std::fmod(fRy + 180.0f, 360.0f);
}

void ComputeAutoOrientation(CAssembly* poAssembly, unsigned nHeuristic)
{
    // The heuristic is unsigned, so a negative number passed in becomes large and is turned away
    // by the same range test.
    if (!poAssembly || nHeuristic >= unsigned(nAlignmentHeuristics) || poAssembly->nSolidCount() == 0)
        return;
    const int h = int(nHeuristic);
    // Held for the whole computation: a second thread asking for the entry waits for the
    // finished rotation instead of computing it again or reading it half-written.
    std::lock_guard oGuard(poAssembly->oAlignmentMutex());
    if (poAssembly->bAlignmentComputed(h))
        return;
    // The entry counts as computed from here on, so a failed computation is not retried.
    poAssembly->SetAlignmentRotation(h, TY3Vector<float>(0, 0, 0));
    // These two need no rotation, so the zero entry just stored is their result.
    if (h == eAlignNone || h == eAlignCenter)
        return;
    // Has to come before the switch, since the concave direction is built from the triangle
    // normals.
    poAssembly->CalculateNormals();
    const CAssembly& oAssembly = *poAssembly;
    std::pair<float, float> o{0.0f, 0.0f};
    switch (h)
    {
    case eAlignOverhangs:
        o = oClimb(oAssembly, &oOverhangScore);
        break;
    case eAlignMaxZ:
        o = oHeightClimb(oAssembly, true);
        break;
    case eAlignMinZ:
        o = oHeightClimb(oAssembly, false);
        break;
    case eAlignStability:
    case eAlignPlaneOrMinZ:
        o = oRestingFlat(*poAssembly, h);
        break;
    default:
        o = oConcaveUp(oAssembly, h);
        break;
    }
    // Replaces the zero placeholder while the mutex is still held. The third angle stays 0 because
    // a turn about the vertical changes no height.
    poAssembly->SetAlignmentRotation(h, TY3Vector<float>(o.first, o.second, 0));
}

} // namespace Kv
