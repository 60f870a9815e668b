// The pattern density kernels, compiled once per level (Kernels/PatternKernels.h). Every lane
// follows the scalar rule of Simd/PatternKernels.h operation by operation (the build turns
// contraction off for this source), so the levels differ in speed only.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/PatternKernels.h"
#include "Simd/PatternKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

// The single-precision part of a row runs a whole register at a time, the double-precision
// part half a register of floats at a time.
using VF = TV<float, nMaxBytes>;
using VU = TV<uint32_t, nMaxBytes>;
using VD = TV<double, nMaxBytes>;
using VHalfF = TV<float, nMaxBytes / 2>;
using VHalfI = TV<int32_t, nMaxBytes / 2>;
constexpr uint32_t nFloatLanes = uint32_t(nMaxBytes / 4);
constexpr uint32_t nDoubleLanes = uint32_t(nMaxBytes / 8);
static_assert(16 % nFloatLanes == 0 && 16 % nDoubleLanes == 0);

using VRowI = TV<int32_t, 64>;
using VRowU = TV<unsigned short, 32>;

// What every row of a call shares.
struct SRamp
{
    VF vIso, vK;
    VU vMagnitude;
    VD vDiagonal, vPerUnit, vHalf, vZero, vFull;

    explicit SRamp(const SPatternDensityParams* p)
        : vIso(vSplat<VF>(p->fIsovalue)), vK(vSplat<VF>(p->fWaveNumber)), vMagnitude(vSplat<VU>(0x7FFFFFFFu)),
          vDiagonal(vSplat<VD>(p->dDiagonal)), vPerUnit(vSplat<VD>(p->dDensityPerUnit)),
          vHalf(vSplat<VD>(0.5)), vZero(vSplat<VD>(0.0)), vFull(vSplat<VD>(65535.0))
    {
    }

    // |v - isovalue| / k - w for a register of voxels.
    VF vDelta(const float* pfValues, const float* pfWall) const
    {
        const VF vLevel = vLoadU<VF>(pfValues) - vIso;
        const VF vAbs = reinterpret_cast<VF>(reinterpret_cast<VU>(vLevel) & vMagnitude);
        return vAbs / vK - vLoadU<VF>(pfWall);
    }
    // (diagonal - delta) * density per unit + 0.5, clamped to 0..65535; not a number fails both
    // tests and ends at 0, as the scalar conversion gives it.
    VD vRamp(VD vDelta) const
    {
        VD vValue = (vDiagonal - vDelta) * vPerUnit + vHalf;
#if defined(__AVX__) && !defined(__AVX512F__)
        // max and min answer their second operand for not a number, as the tests below do.
        return reinterpret_cast<VD>(
            _mm256_min_pd(_mm256_max_pd(reinterpret_cast<__m256d>(vValue), reinterpret_cast<__m256d>(vZero)),
                          reinterpret_cast<__m256d>(vFull)));
#elif !defined(__AVX512F__)
        return reinterpret_cast<VD>(
            _mm_min_pd(_mm_max_pd(reinterpret_cast<__m128d>(vValue), reinterpret_cast<__m128d>(vZero)),
                       reinterpret_cast<__m128d>(vFull)));
#else
        vValue = vValue > vZero ? vValue : vZero;
        return vValue < vFull ? vValue : vFull;
#endif
    }
};

} // namespace

void PatternGrainDensities(unsigned short* pDst, const float* pfValues, const float* pfWall,
                           const unsigned short* pSource, const SPatternDensityParams* po)
{
    const SRamp o(po);
    for (uint32_t r = 0; r < 256; ++r)
    {
        const uint32_t y = r & 15, z = r >> 4;
        const float* pfRowValues = pfValues + 16 * r;
        const float* pfRowWall = pfWall + po->nWallStrideY * y + po->nWallStrideZ * z;
        const unsigned short* pRowSource = pSource + po->nSourceStrideY * y + po->nSourceStrideZ * z;
        unsigned short* pRowDst = pDst + 16 * r;
#if defined(__AVX__) && !defined(__AVX512F__)
        // Four quarters of the row, each widened to a register of doubles and back to four
        // 32-bit integers; two unsigned packs (exact for 0..65535) give the row's densities.
        __m128i ai[4];
        for (uint32_t h = 0; h < 2; ++h)
        {
            const __m256 v = reinterpret_cast<__m256>(o.vDelta(pfRowValues + 8 * h, pfRowWall + 8 * h));
            const __m128 aq[2] = {_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)};
            for (uint32_t q = 0; q < 2; ++q)
                ai[2 * h + q] = _mm256_cvttpd_epi32(
                    reinterpret_cast<__m256d>(o.vRamp(reinterpret_cast<VD>(_mm256_cvtps_pd(aq[q])))));
        }
        const __m128i* pqSource = reinterpret_cast<const __m128i*>(pRowSource);
        __m128i* pqDst = reinterpret_cast<__m128i*>(pRowDst);
        _mm_storeu_si128(pqDst, _mm_min_epu16(_mm_packus_epi32(ai[0], ai[1]), _mm_loadu_si128(pqSource)));
        _mm_storeu_si128(pqDst + 1,
                         _mm_min_epu16(_mm_packus_epi32(ai[2], ai[3]), _mm_loadu_si128(pqSource + 1)));
#elif defined(__SSE4_1__) && !defined(__AVX512F__)
        // Four registers of floats, each two of doubles; the halves' integers join before the
        // unsigned packs.
        __m128i ai[4];
        for (uint32_t q = 0; q < 4; ++q)
        {
            const __m128 v = reinterpret_cast<__m128>(o.vDelta(pfRowValues + 4 * q, pfRowWall + 4 * q));
            const __m128i iLo =
                _mm_cvttpd_epi32(reinterpret_cast<__m128d>(o.vRamp(reinterpret_cast<VD>(_mm_cvtps_pd(v)))));
            const __m128i iHi = _mm_cvttpd_epi32(
                reinterpret_cast<__m128d>(o.vRamp(reinterpret_cast<VD>(_mm_cvtps_pd(_mm_movehl_ps(v, v))))));
            ai[q] = _mm_unpacklo_epi64(iLo, iHi);
        }
        const __m128i* pqSource = reinterpret_cast<const __m128i*>(pRowSource);
        __m128i* pqDst = reinterpret_cast<__m128i*>(pRowDst);
        _mm_storeu_si128(pqDst, _mm_min_epu16(_mm_packus_epi32(ai[0], ai[1]), _mm_loadu_si128(pqSource)));
        _mm_storeu_si128(pqDst + 1,
                         _mm_min_epu16(_mm_packus_epi32(ai[2], ai[3]), _mm_loadu_si128(pqSource + 1)));
#else
        alignas(64) float afDelta[16];
        for (uint32_t i = 0; i < 16; i += nFloatLanes)
            Store(afDelta + i, o.vDelta(pfRowValues + i, pfRowWall + i));
        alignas(64) int32_t anDensity[16];
        for (uint32_t i = 0; i < 16; i += nDoubleLanes)
            Store(anDensity + i,
                  __builtin_convertvector(o.vRamp(__builtin_convertvector(vLoad<VHalfF>(afDelta + i), VD)),
                                          VHalfI));
        const VRowU vPattern = __builtin_convertvector(vLoad<VRowI>(anDensity), VRowU);
        const VRowU vSource = vLoadU<VRowU>(pRowSource);
        StoreU(pRowDst, vPattern < vSource ? vPattern : vSource);
#endif
    }
}

} // namespace YSimd::YSIMD_LEVEL_NS
