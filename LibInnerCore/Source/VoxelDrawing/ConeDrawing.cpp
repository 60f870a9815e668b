// A cone segment: a cylinder or truncated cone between two points, each end flat (a disk
// across the axis) or rounded (a sphere of the end's radius). Densities follow the field's
// distance profile: 32767.5 steps per voxel diagonal on either side of the surface.

#include "DrawTraversal.h"

#include "VoxelDrawing/VoxelFactories.h"

#include <cmath>

namespace Kv
{

namespace
{
using Drawing::EBlock;

struct SConeShape
{
    TY3Vector<float> vecStart, vecEnd, vecD, vecAxis;
    float fR0 = 0, fR1 = 0, fL2 = 0, fSlope = 0;
    bool bRound0 = false, bRound1 = false, bRadiiDiffer = false, bNoDirection = false;
    // s is the voxel size and c the voxel diagonal, which is the half width of the density ramp.
    float s = 1, c = 1, fHalfBrick = 0, fHalfGrain = 0;
    EBooleanOp eOp = BOOLEAN_UNION;
    TDensity tFill = 0;
    bool bSkipConstantFill = false;

    // Squared effective distance K and radius R at a point.
    void Distance(const TY3Vector<float>& P, float* pfK, float* pfR) const
    {
        const TY3Vector<float> vecRel = P - vecStart;
        // t runs from 0 at the start to 1 at the end; a segment without length keeps 0, which
        // avoids dividing by zero.
        float t = bNoDirection ? 0.0f : vecRel.rDot(vecD) / fL2;
        // On a sloped side the foot point moves along the axis, so that the distance is taken
        // square to the slanted surface instead of square to the axis.
        if (bRadiiDiffer)
            t += (P - (vecStart + vecD * t)).rLength() * fSlope;
        float R = std::max((1 - t) * fR0 + t * fR1, 0.0f);
        float K = (P - (vecStart + vecD * t)).rLengthSqr();
        if (bRound0)
        {
            if (t <= 0)
            {
                K = vecRel.rLengthSqr();
                R = fR0;
            }
        }
        else
        {
            // A flat end is expressed as a distance too: with R = 10, a point 3 inside the end
            // plane gives 7, one on it 10 and one 2 beyond it 12. The larger of this and the
            // distance from the axis counts.
            const float fS = std::max(R - vecRel.rDot(vecAxis), 0.0f);
            K = std::max(K, fS * fS);
        }
        if (bRound1)
        {
            if (t >= 1)
            {
                K = (P - vecEnd).rLengthSqr();
                R = fR1;
            }
        }
        else
        {
            const float fS = std::max((P - vecEnd).rDot(vecAxis) + R, 0.0f);
            K = std::max(K, fS * fS);
        }
        *pfK = K;
        *pfR = R;
    }
    TY3Vector<float> vecCentre(const TY3IntVector<int>& o, float fOffset) const
    {
        return TY3Vector<float>((float(o.x) + fOffset) * s, (float(o.y) + fOffset) * s,
                                (float(o.z) + fOffset) * s);
    }
    EBlock eBlock(const TY3IntVector<int>& o, float fOffset, float h) const
    {
        float K, R;
        Distance(vecCentre(o, fOffset), &K, &R);
        if (K > (R + h + c) * (R + h + c))
            return eOp == BOOLEAN_INTERSECTION ? EBlock::Zero : EBlock::Leave;
        // A block bigger than the radius gives 0 here, which no squared distance is below, so it
        // is looked at more closely.
        const float fIn = std::max(R - h - c, 0.0f);
        if (K < fIn * fIn)
            return eOp == BOOLEAN_INTERSECTION ? EBlock::Leave : EBlock::Fill;
        return EBlock::Descend;
    }
    EBlock eBrick(const TY3IntVector<int>& o) const { return eBlock(o, 128.5f, fHalfBrick); }
    EBlock eGrain(const TY3IntVector<int>& o) const { return eBlock(o, 8.5f, fHalfGrain); }

    bool bVoxel(const TY3IntVector<int>& p, TDensity tOld, TDensity* ptNew) const
    {
        float K, R;
        Distance(vecCentre(p, 0.5f), &K, &R);
        const float rho = std::sqrt(K);
        const bool bDeep = rho <= R - c;
        const bool bReach = rho < R + c;
        // An intersection keeps the full core and has to go on to clear the outside; the other
        // operations keep the voxels beyond the ramp.
        if (eOp == BOOLEAN_INTERSECTION ? bDeep : !bReach)
            return false;
        if (bDeep)
        {
            *ptNew = tFill;
            return true;
        }
        // f is 0.5 on the surface, 1 at c inside and 0 at c outside; half a diagonal inside gives
        // 0.75 and the value 49151.
        const float f = 0.5f + (R - rho) / (2 * c);
        const TDensity v = Drawing::tRampValue(f);
        switch (eOp)
        {
        case BOOLEAN_UNION:
            *ptNew = std::max(tOld, v);
            break;
        case BOOLEAN_DIFFERENCE:
            *ptNew = std::min(tOld, Drawing::tRampValue(1 - f));
            break;
        // Subtracts v with a floor of 0: 65535 less 49151 leaves 16384, and an old value of 10000
        // becomes 0.
        case BOOLEAN_DIFFERENCE_SMOOTH:
            *ptNew = (TDensity)(std::max(tOld, v) - v);
            break;
        case BOOLEAN_INTERSECTION:
            *ptNew = bReach ? std::min(tOld, v) : 0;
            break;
        default: // exclusion and unknown codes: the intersection rule inside the ramp only
            *ptNew = std::min(tOld, v);
            break;
        }
        return true;
    }
};

float fFloorVoxel(float f, float vpu)
{
    return std::floor(f * vpu - 0.5f);
}
} // namespace

// Distance from the centre of a flat end of radius b, square to the slanted side that passes
// through its rim and touches the sphere of radius a at distance L. With equal radii the two
// angles add up to a right angle and b comes back.
float fTangentConeRadius(float a, float b, float L)
{
    return std::sin(std::acos(a / std::sqrt(b * b + L * L)) + std::atan(b / L)) * b;
}

bool CDensityField::ConeSegment(const TY3Vector<float>& vecStartIn, float fStartRadius, bool bStartRounded,
                                const TY3Vector<float>& vecEndIn, float fEndRadius, bool bEndRounded,
                                EBooleanOp eOp, bool bExpand)
{
    const CVoxelSize& vs = m_oVoxelSize;
    const float u = 1.35f * vs.m_fVoxelSize;
    if (fStartRadius < u && fEndRadius < u)
        return true;
    SConeShape o;
    o.vecStart = vecStartIn;
    o.vecEnd = vecEndIn;
    o.fR0 = fStartRadius;
    o.fR1 = fEndRadius;
    o.bRound0 = bStartRounded;
    o.bRound1 = bEndRounded;
    o.vecD = o.vecEnd - o.vecStart;
    o.fL2 = o.vecD.rLengthSqr();
    float L = std::fabs(o.fL2) <= 1e-6f ? 0.0f : std::sqrt(o.fL2);
    if ((o.bRound1 && o.fR1 >= o.fR0 + L) || (o.bRound0 && o.fR0 >= L + o.fR1))
    {
        // One rounded end's sphere holds the whole segment: draw that sphere alone.
        if (o.fR0 > o.fR1)
        {
            o.vecEnd = o.vecStart;
            o.fR1 = o.fR0;
        }
        else
        {
            o.vecStart = o.vecEnd;
            o.fR0 = o.fR1;
        }
        o.vecD = TY3Vector<float>(0, 0, 0);
        o.fL2 = 0;
        L = 0;
        // Both ends count as rounded from here on, so Distance never uses vecAxis, which this
        // branch does not set.
        o.bRound0 = o.bRound1 = true;
    }
    else
    {
        if (L == 0)
            return true;
        // A thin end is widened to the smallest radius drawn and becomes rounded even when a flat
        // one was asked for.
        if (o.fR0 < u)
        {
            o.fR0 = u;
            o.bRound0 = true;
        }
        if (o.fR1 < u)
        {
            o.fR1 = u;
            o.bRound1 = true;
        }
        o.vecAxis = o.vecD / L;
    }
    o.bNoDirection =
        std::fabs(o.vecD.x) <= 1e-6f && std::fabs(o.vecD.y) <= 1e-6f && std::fabs(o.vecD.z) <= 1e-6f;

    // Box in units: rounded ends as spheres, flat ends as disks across the axis.
    TYAxisAlignedBox<float> oBounds;
    const TY3Vector<float> avecEnds[2] = {o.vecStart, o.vecEnd};
    const float afRadii[2] = {o.fR0, o.fR1};
    const bool abRound[2] = {o.bRound0, o.bRound1};
    for (int e = 0; e < 2; ++e)
    {
        TY3Vector<float> vecExtent(afRadii[e], afRadii[e], afRadii[e]);
        if (!abRound[e])
            for (int a = 0; a < 3; ++a)
            {
                const float d1 = o.vecD[(a + 1) % 3], d2 = o.vecD[(a + 2) % 3];
                // A disk reaches along a coordinate axis by its radius times the sine of the angle
                // between that axis and the cone's: 0 along x for a cone along x, the full radius
                // along y and z.
                vecExtent[a] = afRadii[e] * std::sqrt((d1 * d1 + d2 * d2) / o.fL2);
            }
        oBounds.vecMin = oBounds.vecMin.vecComponentMin(avecEnds[e] - vecExtent);
        oBounds.vecMax = oBounds.vecMax.vecComponentMax(avecEnds[e] + vecExtent);
    }

    o.bRadiiDiffer = o.fR0 != o.fR1;
    if (o.bRadiiDiffer)
    {
        // The radii change below to suit distances taken square to the side, so the bounds above
        // and this slope use the real ones first.
        o.fSlope = (o.fR1 - o.fR0) / o.fL2;
        if (o.bRound0 && !o.bRound1 && o.fR1 >= u)
            o.fR1 = fTangentConeRadius(o.fR0, o.fR1, L);
        else if (o.bRound1 && !o.bRound0 && o.fR0 >= u)
            o.fR0 = fTangentConeRadius(o.fR1, o.fR0, L);
        else if (!o.bRound0 && !o.bRound1)
        {
            // Radii 4 and 1 over a length of 4 have a side of 5, so they scale by 0.8 to 3.2 and
            // 0.8.
            const float fScale = L / std::sqrt((o.fR1 - o.fR0) * (o.fR1 - o.fR0) + L * L);
            o.fR0 *= fScale;
            o.fR1 *= fScale;
        }
    }

    TYIntegerBox<int> oRegion = m_oDataWindow;
    if (eOp != BOOLEAN_INTERSECTION)
    {
        const float vpu = vs.m_fVoxelsPerUnit;
        TYIntegerBox<int> oVoxels;
        for (int a = 0; a < 3; ++a)
        {
            // At 10 voxels per unit, bounds of 1.0 and 2.0 give voxels 8 to 22, the upper end
            // excluded, which leaves a margin for the ramp.
            oVoxels.vecMin[a] = int(fFloorVoxel(oBounds.vecMin[a], vpu)) - 1;
            oVoxels.vecMax[a] = int(std::ceil(oBounds.vecMax[a] * vpu - 0.5f)) + 2;
        }
        if (bExpand && eOp == BOOLEAN_UNION && !Drawing::bGrowWindow(*this, oVoxels))
            return false;
        oRegion = Drawing::oClipped(oVoxels, m_oDataWindow);
    }
    o.s = vs.m_fVoxelSize;
    o.c = vs.m_fVoxelDiagonal;
    o.fHalfBrick = vs.m_fBrickDiagonal * 0.5f;
    o.fHalfGrain = vs.m_fGrainDiagonal * 0.5f;
    o.eOp = eOp;
    o.tFill = eOp == BOOLEAN_UNION ? 0xFFFF : 0;
    return Drawing::bDrawRegion(*this, oRegion, o);
}

} // namespace Kv
