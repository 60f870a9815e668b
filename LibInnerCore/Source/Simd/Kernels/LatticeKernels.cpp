// The lattice span kernels, compiled once per level (Kernels/LatticeKernels.h). A step is two
// registers of the level; the formulas are those of Simd/LatticeKernels.h, term for term.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/LatticeKernels.h"
#include "Simd/LatticeKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

using VF = TV<float, nMaxBytes>;
using VI = TV<int32_t, nMaxBytes>;
constexpr int nLaneCount = int(nMaxBytes / 4);
constexpr int nLaneStep = 2 * nLaneCount;

// The correctly rounded square root of every lane (these levels never narrow their registers).
static_assert(nMaxBytes == nIsaBytes);
inline VF vSqrt(VF v)
{
#if defined(__AVX512F__)
    // The masked form with v as the pass-through: the plain one reads an undefined register.
    return reinterpret_cast<VF>(
        _mm512_mask_sqrt_ps(reinterpret_cast<__m512>(v), __mmask16(0xFFFF), reinterpret_cast<__m512>(v)));
#elif defined(__AVX__)
    return reinterpret_cast<VF>(_mm256_sqrt_ps(reinterpret_cast<__m256>(v)));
#else
    return reinterpret_cast<VF>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#endif
}

// x + 0.5 for the lanes of voxels x0, x0 + 1, ...
inline VF vCentres(int32_t x0)
{
    VF v;
    for (int i = 0; i < nLaneCount; ++i)
        v[i] = float(x0 + i);
    return v + 0.5f;
}

// The span [xs, xe); false when it is empty.
inline bool bSpan(float fLo, float fMarginLo, float fHi, float fMarginHi, int32_t* piStart, int32_t* piEnd)
{
    const float fStart = fLo - fMarginLo;
    const float fEnd = fHi + fMarginHi;
    // Not a number, or beyond what a row can index: nothing to do.
    if (!(fStart > -2.0e9f && fEnd < 2.0e9f))
        return false;
    *piStart = int32_t(fStart);
    *piEnd = int32_t(fEnd);
    return *piEnd > *piStart;
}

// The stored value after a new distance q: -K at or below -K, min(stored, q) inside the band.
inline VF vBand(VF vStored, VF q, VF vK, VF vNegK)
{
    const VF vMin = q < vStored ? q : vStored;
    const VF vIn = q < vK ? vMin : vStored;
    return q <= vNegK ? vNegK : vIn;
}

// The steps of [iStart, iEnd), two registers each: a step whose stored values are all at or
// below -K stays as it is; otherwise each register takes fn(stored values, voxel centres).
template <class F> inline void ForEachStep(float* pfRow, int32_t iStart, int32_t iEnd, VF vNegK, F&& fn)
{
    for (int32_t x = iStart; x < iEnd; x += nLaneStep)
    {
        const VF vStored0 = vLoadU<VF>(pfRow + x);
        const VF vStored1 = vLoadU<VF>(pfRow + x + nLaneCount);
        if (!bAny((vStored0 > vNegK) | (vStored1 > vNegK)))
            continue;
        StoreU(pfRow + x, fn(vStored0, vCentres(x)));
        StoreU(pfRow + x + nLaneCount, fn(vStored1, vCentres(x + nLaneCount)));
    }
}

} // namespace

void SphereDistanceSpan(float* pfRow, const SSphereSpanParams* po)
{
    int32_t iStart, iEnd;
    if (!bSpan(po->fXLo, po->fMarginLo, po->fXHi, po->fMarginHi, &iStart, &iEnd))
        return;
    const VF vNegK = vSplat<VF>(po->afNegBand[0]);
    const float fInner = po->fRadius - po->afBand[0];
    const float fOuter = po->fRadius + po->afBand[0];
    const VF vInnerSqr = vSplat<VF>(fInner * fInner);
    const VF vOuterSqr = vSplat<VF>(fOuter * fOuter);
    const VF vCx = vSplat<VF>(po->fCx);
    const VF vDyz = vSplat<VF>(po->fDyzSqr);
    const VF vR = vSplat<VF>(po->fRadius);
    ForEachStep(pfRow, iStart, iEnd, vNegK,
                [&](VF vStored, VF vX)
                {
                    const VF vE = vCx - vX;
                    const VF vD = vE * vE + vDyz;
                    const VF vNear = vSqrt(vD) - vR;
                    const VF vMin = vNear < vStored ? vNear : vStored;
                    const VF vIn = vD < vOuterSqr ? vMin : vStored;
                    return vD <= vInnerSqr ? vNegK : vIn;
                });
}

void BeamDistanceSpan(float* pfRow, const SBeamSpanParams* po, void* /*pWork*/)
{
    int32_t iStart, iEnd;
    if (!bSpan(po->fXLo, po->fMarginLo, po->fXHi, po->fMarginHi, &iStart, &iEnd))
        return;
    const VF vK = vSplat<VF>(po->afBand[0]);
    const VF vNegK = vSplat<VF>(po->afNegBand[0]);
    const VF vZero = vSplat<VF>(0.0f);
    const VF vOne = vSplat<VF>(1.0f);
    const VF vR0 = vSplat<VF>(po->fR0), vR1 = vSplat<VF>(po->fR1);
    const VF vN0x = vSplat<VF>(po->fN0x), vN1x = vSplat<VF>(po->fN1x);
    const VF vDx = vSplat<VF>(po->fDx), vDy = vSplat<VF>(po->fDy), vDz = vSplat<VF>(po->fDz);
    const VF vDxL = vSplat<VF>(po->fDxOverLengthSqr);
    const VF vDy0 = vSplat<VF>(po->fDy0), vDz0 = vSplat<VF>(po->fDz0);
    const VF vDyz0 = vSplat<VF>(po->fDyz0Sqr), vDyz1 = vSplat<VF>(po->fDyz1Sqr);
    const VF vW0 = vSplat<VF>(po->fW0), vW1 = vSplat<VF>(po->fW1);
    const VF vT0 = vSplat<VF>(po->fT0), vSlope = vSplat<VF>(po->fSlope);
    const bool bProjection = po->nProjection != 0, bCone = po->nCone != 0;
    const bool bFlatStart = po->nFlatStart != 0, bFlatEnd = po->nFlatEnd != 0;
    ForEachStep(pfRow, iStart, iEnd, vNegK,
                [&](VF vStored, VF vX)
                {
                    const VF vB = vX - vN0x;
                    VF vT = bProjection ? vB * vDxL + vT0 : vZero;
                    if (bCone)
                    {
                        const VF ex = vB - vDx * vT, ey = vDy0 - vDy * vT, ez = vDz0 - vDz * vT;
                        vT = vT + vSlope * vSqrt(ex * ex + ey * ey + ez * ez);
                    }
                    const VF ex = vB - vDx * vT, ey = vDy0 - vDy * vT, ez = vDz0 - vDz * vT;
                    VF vL = ex * ex + ey * ey + ez * ez;
                    VF vRho = vMax((vR0 - vT * vR0) + vR1 * vT, vZero);
                    if (bFlatStart)
                    {
                        const VF c0 = vMax((vW0 - vDx * vB) + vRho, vZero);
                        vL = vMax(vL, c0 * c0);
                    }
                    else
                    {
                        const auto m = vT <= vZero;
                        vL = m ? vB * vB + vDyz0 : vL;
                        vRho = m ? vR0 : vRho;
                    }
                    const VF vE = vX - vN1x;
                    if (bFlatEnd)
                    {
                        const VF c1 = vMax((vE * vDx + vW1) + vRho, vZero);
                        vL = vMax(vL, c1 * c1);
                    }
                    else
                    {
                        const auto m = vT >= vOne;
                        vL = m ? vE * vE + vDyz1 : vL;
                        vRho = m ? vR1 : vRho;
                    }
                    return vBand(vStored, vSqrt(vL) - vRho, vK, vNegK);
                });
}

void DistanceToDensityRow(unsigned short* pDst, const float* pfSrc, const SDistanceToDensityParams* po,
                          uint32_t nCount)
{
    using VU = TV<unsigned short, nMaxBytes / 2>;
    const VF vSlope = vSplat<VF>(po->fSlope), vOffset = vSplat<VF>(po->fOffsetSlope);
    const VF vEmpty = vSplat<VF>(1.0e6f);
    const VI vZero = vSplat<VI>(0), vFull = vSplat<VI>(65535);
    const uint32_t nSteps = nCount == 0 ? 1 : (nCount + nLaneStep - 1) / nLaneStep;
    for (uint32_t i = 0; i < nSteps * nLaneStep; i += nLaneCount)
    {
        const VF vD = vLoadU<VF>(pfSrc + i);
        const VI vReached = reinterpret_cast<VI>(vD < vEmpty);
        VI vDensity = vZero;
        if (bAny(vReached))
        {
            const VF vX = vD * vSlope - vOffset;
            const VF vY = vMin(32767.5f - 65535.0f * vX, vSplat<VF>(65535.0f));
            // Round to nearest, ties to even (the default rounding of the conversion).
#if defined(__AVX512F__)
            // The masked form with a zero pass-through: the plain one reads an undefined register.
            VI v = reinterpret_cast<VI>(_mm512_mask_cvtps_epi32(_mm512_setzero_si512(), __mmask16(0xFFFF),
                                                                reinterpret_cast<__m512>(vY)));
#elif defined(__AVX__)
            VI v = reinterpret_cast<VI>(_mm256_cvtps_epi32(reinterpret_cast<__m256>(vY)));
#else
            VI v = reinterpret_cast<VI>(_mm_cvtps_epi32(reinterpret_cast<__m128>(vY)));
#endif
            v = v < vZero ? vZero : v;
            v = v > vFull ? vFull : v;
            vDensity = vReached ? v : vZero;
        }
        StoreU(pDst + i, __builtin_convertvector(vDensity, VU));
    }
}

} // namespace YSimd::YSIMD_LEVEL_NS
