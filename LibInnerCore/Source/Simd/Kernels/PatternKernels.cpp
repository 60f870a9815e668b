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

} // namespace

void PatternGrainDensities(unsigned short* pDst, const float* pfValues, const float* pfWall,
                           const unsigned short* pSource, const SPatternDensityParams* po)
{
    const VF vIso = vSplat<VF>(po->fIsovalue), vK = vSplat<VF>(po->fWaveNumber);
    const VU vMagnitude = vSplat<VU>(0x7FFFFFFFu);
    const VD vDiagonal = vSplat<VD>(po->dDiagonal), vPerUnit = vSplat<VD>(po->dDensityPerUnit);
    const VD vHalf = vSplat<VD>(0.5), vZero = vSplat<VD>(0.0), vFull = vSplat<VD>(65535.0);
    for (uint32_t r = 0; r < 256; ++r)
    {
        const uint32_t y = r & 15, z = r >> 4;
        const float* pfRowValues = pfValues + 16 * r;
        const float* pfRowWall = pfWall + po->nWallStrideY * y + po->nWallStrideZ * z;
        alignas(64) float afDelta[16];
        for (uint32_t i = 0; i < 16; i += nFloatLanes)
        {
            const VF vLevel = vLoadU<VF>(pfRowValues + i) - vIso;
            const VF vAbs = reinterpret_cast<VF>(reinterpret_cast<VU>(vLevel) & vMagnitude);
            Store(afDelta + i, vAbs / vK - vLoadU<VF>(pfRowWall + i));
        }
        alignas(64) int32_t anDensity[16];
        for (uint32_t i = 0; i < 16; i += nDoubleLanes)
        {
            const VD vDelta = __builtin_convertvector(vLoad<VHalfF>(afDelta + i), VD);
            VD vValue = (vDiagonal - vDelta) * vPerUnit + vHalf;
            // Not a number fails both tests and ends at 0, as the scalar conversion gives it.
            vValue = vValue > vZero ? vValue : vZero;
            vValue = vValue < vFull ? vValue : vFull;
            Store(anDensity + i, __builtin_convertvector(vValue, VHalfI));
        }
        const VRowU vPattern = __builtin_convertvector(vLoad<VRowI>(anDensity), VRowU);
        const VRowU vSource = vLoadU<VRowU>(pSource + po->nSourceStrideY * y + po->nSourceStrideZ * z);
        StoreU(pDst + 16 * r, vPattern < vSource ? vPattern : vSource);
    }
}

} // namespace YSimd::YSIMD_LEVEL_NS
