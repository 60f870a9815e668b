// Operation pointers, resolvers and entries of the block copies and tile transforms.
#include "Simd/BlockKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/BlockKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_BLOCK_OPERATIONS)

// Truth-value entries: any non-zero word from the kernel is true.
bool YSimd::bAnyNonZero512(const void* p)
{
    return YSIMD_POINTER(bAnyNonZero512)(p) != 0;
}

bool YSimd::bAnyNonZero1K(const void* p)
{
    return YSIMD_POINTER(bAnyNonZero1K)(p) != 0;
}

bool YSimd::bAnyNotEqualFirstU32x256(const uint32_t* p)
{
    return YSIMD_POINTER(bAnyNotEqualFirstU32x256)(p) != 0;
}

namespace
{

// The in-place entry of the quarter turns and the transpose: kernels below AVX2 may not read
// and write one tile, so an in-place call without an active avx2 goes through a temporary.
template <class TKernel>
void PermuteEntry(TKernel* pfnKernel, unsigned short* pDst, const unsigned short* pSrc)
{
    alignas(64) uint8_t aScratch[64];
    if (pDst == pSrc && !YCPUInfo::oGlobal().bActive(YCPUInfo::avx2))
    {
        alignas(64) unsigned short aTemp[256];
        pfnKernel(aTemp, pSrc, aScratch);
        YSimd::Copy512(pDst, aTemp);
        return;
    }
    pfnKernel(pDst, pSrc, aScratch);
}

} // namespace

void YSimd::PermuteTileU16A(unsigned short* pDst, const unsigned short* pSrc)
{
    PermuteEntry(YSIMD_POINTER(PermuteTileU16A), pDst, pSrc);
}

void YSimd::PermuteTileU16B(unsigned short* pDst, const unsigned short* pSrc)
{
    PermuteEntry(YSIMD_POINTER(PermuteTileU16B), pDst, pSrc);
}

void YSimd::TransposeTileU16(unsigned short* pDst, const unsigned short* pSrc)
{
    PermuteEntry(YSIMD_POINTER(TransposeTileU16), pDst, pSrc);
}
