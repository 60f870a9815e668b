/*
 * Scores how an assembly would stand after a turn about X and then about Y, without moving a
 * vertex. The two angles become one up direction in the assembly's own frame, and a dot product
 * with it gives each vertex's height after the turn. The height, overhang and stability scores all
 * build on that direction and only read the assembly. The two scores that take a list look at its
 * first assembly alone, so the list must not be empty.
 */
#include "Transform/OrientationScores.h"

#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

// The third row of the matrix that vecTurned applies, so v dot u equals vecTurned(v).z; change
// both together. With angles (90, 0) u is (0, 1, 0), and the vertex (0, 5, 0) gets height 5.
TY3Vector<float> vecUpDirection(float fRx, float fRy)
{
    const float a = fRadians(fRx), b = fRadians(fRy);
    const float fCosB = std::cos(b);
    return TY3Vector<float>(-std::sin(b), std::sin(a) * fCosB, std::cos(a) * fCosB);
}

TY3Vector<float> vecTurned(const TY3Vector<float>& v, float fRx, float fRy)
{
    const float a = fRadians(fRx), b = fRadians(fRy);
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const float y = v.y * ca - v.z * sa, z = v.y * sa + v.z * ca;
    return TY3Vector<float>(v.x * cb + z * sb, y, -v.x * sb + z * cb);
}

namespace
{

// The smallest and largest height of all vertices.
void HeightRange(const CAssembly& oAssembly, const TY3Vector<float>& u, float& fMin, float& fMax)
{
    // Without any vertex the range stays inverted, with the minimum above the maximum.
    fMin = std::numeric_limits<float>::max();
    fMax = std::numeric_limits<float>::lowest();
    for (const std::shared_ptr<CSolid>& poSolid : oAssembly.apoSolids())
    {
        const float* pf = poSolid->aVertices.data();
        const size_t n = poSolid->aVertices.size() / 3;
        float fLo = fMin, fHi = fMax;
        for (size_t i = 0; i < n; ++i, pf += 3)
        {
            const float h = pf[0] * u.x + pf[1] * u.y + pf[2] * u.z;
            fLo = std::min(fLo, h);
            fHi = std::max(fHi, h);
        }
        fMin = fLo;
        fMax = fHi;
    }
}

} // namespace

float fHeightScore(const CAssembly& oAssembly, float fRx, float fRy)
{
    float fMin, fMax;
    HeightRange(oAssembly, vecUpDirection(fRx, fRy), fMin, fMax);
    return fMax - fMin;
}

TYMinimizingScore<float> oOverhangScore(const TAssemblyList* paObjects, const float* pfAngles)
{
    const CAssembly& oAssembly = *paObjects->front();
    const TY3Vector<float> u = vecUpDirection(pfAngles[0], pfAngles[1]);
    // Just under 45 degrees in radians, so a face tilted exactly 45 degrees doesn't count as
    // steep.
    static const float s_fSteep = std::cos(0.7853972f);
    double dSteep = 0, dDown = 0;
    for (const std::shared_ptr<CSolid>& poSolid : oAssembly.apoSolids())
        for (const CSolid::STriangleInfo& o : poSolid->aTriangleInfos)
        {
            // For a unit normal this is the cosine of its angle to straight down; upward and
            // vertical faces drop out below.
            const float d = -(o.vecNormal.x * u.x + o.vecNormal.y * u.y + o.vecNormal.z * u.z);
            if (d > 0)
            {
                const double dWeighted = double(d) * double(o.fArea);
                dDown += dWeighted;
                if (d > s_fSteep)
                    dSteep += dWeighted;
            }
        }
    // Steep faces are in both sums and so weigh three times: area 10 facing straight down gives
    // 30, at d = 0.5 only 5.
    return TYMinimizingScore<float>{float(2 * dSteep + dDown)};
}

SStabilityScore oStabilityScore(const TAssemblyList* paObjects, const float* pfAngles)
{
    const CAssembly& oAssembly = *paObjects->front();
    SStabilityScore oScore;
    oScore.dStability = 0;
    oScore.fMinHeight = std::numeric_limits<float>::max();
    oScore.fMaxHeight = std::numeric_limits<float>::lowest();
    if (oAssembly.nSolidCount() == 0)
        return oScore;
    const TY3Vector<float> u = vecUpDirection(pfAngles[0], pfAngles[1]);
    double dVolume = 0, adMoment[3] = {0, 0, 0};
    for (const std::shared_ptr<CSolid>& poSolid : oAssembly.apoSolids())
    {
        dVolume += poSolid->dVolume;
        adMoment[0] += poSolid->dVolume * poSolid->vecCenterOfMass.x;
        adMoment[1] += poSolid->dVolume * poSolid->vecCenterOfMass.y;
        adMoment[2] += poSolid->dVolume * poSolid->vecCenterOfMass.z;
    }
    const TY3Vector<float> c(float(adMoment[0] / dVolume), float(adMoment[1] / dVolume),
                             float(adMoment[2] / dVolume));
    HeightRange(oAssembly, u, oScore.fMinHeight, oScore.fMaxHeight);
    // The point on the lowest plane straight below the centre of mass.
    const float fDrop = oScore.fMinHeight - (c.x * u.x + c.y * u.y + c.z * u.z);
    // Moving c along u by fDrop puts g at height fMinHeight, as u has unit length.
    const TY3Vector<float> g(c.x + u.x * fDrop, c.y + u.y * fDrop, c.z + u.z * fDrop);

    double dScore = 0;
    for (const std::shared_ptr<CSolid>& poSolid : oAssembly.apoSolids())
    {
        const float* pfVertices = poSolid->aVertices.data();
        const uint32_t* pnCorners = poSolid->aTriangles.data();
        const size_t nTriangles = poSolid->aTriangleInfos.size();
        for (size_t t = 0; t < nTriangles; ++t)
        {
            const CSolid::STriangleInfo& o = poSolid->aTriangleInfos[t];
            const float e = -(u.x * o.vecNormal.x + u.y * o.vecNormal.y + u.z * o.vecNormal.z);
            // Only faces within about 16 degrees of straight down can act as a base.
            if (!(e > 0.96f))
                continue;
            // The corner farthest from g; a later one only when strictly farther.
            float fBest = -1;
            TY3Vector<float> d;
            for (int k = 0; k < 3; ++k)
            {
                const float* p = pfVertices + 3 * size_t(pnCorners[3 * t + size_t(k)]);
                const TY3Vector<float> dk(p[0] - g.x, p[1] - g.y, p[2] - g.z);
                const float fSqr = dk.x * dk.x + dk.y * dk.y + dk.z * dk.z;
                if (k == 0 || fSqr > fBest)
                {
                    fBest = fSqr;
                    d = dk;
                }
            }
            const float r = std::sqrt(fBest);
            // Avoids dividing by a zero length; the negated test also skips a NaN, which a total
            // volume of zero spreads through c and g.
            if (!(r > 1e-6f))
                continue;
            // Sine of the corner's elevation as seen from g; 0 means it lies on the lowest plane.
            const float v = (d.x / r) * u.x + (d.y / r) * u.y + (d.z / r) * u.z;
            if (!(v < 0.2f))
                continue;
            // Both factors reach 0 at their cutoffs, so the score doesn't jump when a face passes
            // one. A flat face on the lowest plane has q = 1; e = 0.98 with v = 0.1 gives 0.25,
            // squared 0.0625.
            const double q = (1.0 - 5.0 * double(v)) * (double(e) - 0.96) * 25.0;
            dScore += double(o.fArea) * double(r) * q * q;
        }
    }
    oScore.dStability = dScore;
    return oScore;
}

} // namespace Kv
