// Operation pointers, resolvers and entries of the block copies and tile transforms.
#include "Simd/BlockKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/BlockKernels.h"

#define YSIMD_MOVE (void* pDst, const void* pSrc), (pDst, pSrc)
#define YSIMD_COPY_CHAIN (avx512f, Flags), (avx, FlagsIfFast256NotPrefer128), (base, None)
#define YSIMD_TEST_CHAIN (avx512f, Flags), (avx2, Flags), (sse41, Flags), (base, None)
#define YSIMD_STRIDED(T) (T * pDst, const T* pSrc, int64_t iStride), (pDst, pSrc, iStride)
#define YSIMD_TILE16 (uint16_t * pDst, const uint16_t* pSrc), (pDst, pSrc)
#define YSIMD_PERMUTE                                                                                        \
    (uint16_t * pDst, const uint16_t* pSrc, void* pScratch), (pDst, pSrc, pScratch), (avx512vl, Flags),      \
        (avx2, Flags), (avx, Flags), (base, None)

YSIMD_OPERATION(Copy256, void, YSIMD_MOVE, YSIMD_COPY_CHAIN)
YSIMD_OPERATION(Copy512, void, YSIMD_MOVE, YSIMD_COPY_CHAIN)
YSIMD_OPERATION(Copy1024, void, YSIMD_MOVE, YSIMD_COPY_CHAIN)
YSIMD_OPERATION(Swap512, void, (void* pA, void* pB), (pA, pB), YSIMD_COPY_CHAIN)
YSIMD_OPERATION(FillU8x256, void, (void* pDst, uint8_t uValue), (pDst, uValue), (avx512bw, Flags),
                (avx2, FlagsIfFast256), (base, None))
YSIMD_OPERATION(FillU16x256, void, (void* pDst, uint16_t usValue), (pDst, usValue), (avx512bw, Flags),
                (avx2, FlagsIfFast256), (base, None))
YSIMD_OPERATION(FillU32x256, void, (void* pDst, uint32_t uValue), (pDst, uValue), (avx512f, Flags),
                (avx2, FlagsIfFast256), (base, None))
YSIMD_OPERATION(UnionU16x256, void, YSIMD_TILE16, (avx512bw, Flags), (avx2, Flags), (sse41, Flags),
                (base, None))
YSIMD_OPERATION(UnionU16x256Const, void, (uint16_t * pDst, uint16_t usValue), (pDst, usValue),
                (avx512bw, Flags), (avx2, Flags), (avx, FlagsIfFast256), (sse41, Flags), (base, None))
YSIMD_OPERATION(bAnyNonZero512, uint64_t, (const void* p), (p), YSIMD_TEST_CHAIN)
YSIMD_OPERATION(bAnyNonZero1K, uint64_t, (const void* p), (p), YSIMD_TEST_CHAIN)
YSIMD_OPERATION(bAnyNotEqualFirstU32x256, uint64_t, (const uint32_t* p), (p), (avx512f, Flags), (avx2, Flags),
                (avx, Flags), (sse41, Flags), (base, None))
YSIMD_OPERATION(CopyTileOutU16Strided, void, YSIMD_STRIDED(uint16_t), (avx, FlagsIfFast256NotPrefer128),
                (base, None))
YSIMD_OPERATION(CopyTileInU16Strided, void, YSIMD_STRIDED(uint16_t), (avx, FlagsUnlessPrefer128),
                (base, None))
YSIMD_OPERATION(CopyTileOutU32Strided, void, YSIMD_STRIDED(uint32_t), (avx512f, Flags),
                (avx, FlagsUnlessPrefer128), (base, None))
YSIMD_OPERATION(CopyTileInU32Strided, void, YSIMD_STRIDED(uint32_t), (avx512f, Flags),
                (avx, FlagsUnlessPrefer128), (base, None))
YSIMD_OPERATION(WidenTileU16ToU32, void, (uint32_t * pDst, const uint16_t* pSrc), (pDst, pSrc),
                (avx512dq, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None))
YSIMD_OPERATION(NarrowTileU32ToU16, void, (uint16_t * pDst, const uint32_t* pSrc), (pDst, pSrc),
                (avx512bw, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None))
YSIMD_OPERATION(PermuteTileU16A, void, YSIMD_PERMUTE)
YSIMD_OPERATION(PermuteTileU16B, void, YSIMD_PERMUTE)
YSIMD_OPERATION(TransposeTileU16, void, YSIMD_PERMUTE)
YSIMD_OPERATION(FlipTileU16, void, YSIMD_TILE16, (avx512vl, Flags), (avx2, Flags), (ssse3, Flags),
                (base, None))
YSIMD_OPERATION(MirrorTileU16Rows, void, YSIMD_TILE16, (avx512bw, Flags), (avx2, Flags), (ssse3, Flags),
                (base, None))
YSIMD_OPERATION(FlipTileU16RowOrder, void, YSIMD_TILE16, (avx512f, Flags), (avx, Flags), (base, None))
YSIMD_OPERATION(TransposeTileU32, void, (uint32_t * pDst, const uint32_t* pSrc), (pDst, pSrc),
                (avx512f, Flags), (avx2, Flags), (avx, Flags), (base, None))

YSIMD_ENTRY(Copy256, void, YSIMD_MOVE)
YSIMD_ENTRY(Copy512, void, YSIMD_MOVE)
YSIMD_ENTRY(Copy1024, void, YSIMD_MOVE)
YSIMD_ENTRY(Swap512, void, (void* pA, void* pB), (pA, pB))
YSIMD_ENTRY(FillU8x256, void, (void* pDst, uint8_t uValue), (pDst, uValue))
YSIMD_ENTRY(FillU16x256, void, (void* pDst, uint16_t usValue), (pDst, usValue))
YSIMD_ENTRY(FillU32x256, void, (void* pDst, uint32_t uValue), (pDst, uValue))
YSIMD_ENTRY(UnionU16x256, void, YSIMD_TILE16)
YSIMD_ENTRY(UnionU16x256Const, void, (uint16_t * pDst, uint16_t usValue), (pDst, usValue))
YSIMD_ENTRY(CopyTileOutU16Strided, void, YSIMD_STRIDED(uint16_t))
YSIMD_ENTRY(CopyTileInU16Strided, void, YSIMD_STRIDED(uint16_t))
YSIMD_ENTRY(CopyTileOutU32Strided, void, YSIMD_STRIDED(uint32_t))
YSIMD_ENTRY(CopyTileInU32Strided, void, YSIMD_STRIDED(uint32_t))
YSIMD_ENTRY(WidenTileU16ToU32, void, (uint32_t * pDst, const uint16_t* pSrc), (pDst, pSrc))
YSIMD_ENTRY(NarrowTileU32ToU16, void, (uint16_t * pDst, const uint32_t* pSrc), (pDst, pSrc))
YSIMD_ENTRY(FlipTileU16, void, YSIMD_TILE16)
YSIMD_ENTRY(MirrorTileU16Rows, void, YSIMD_TILE16)
YSIMD_ENTRY(FlipTileU16RowOrder, void, YSIMD_TILE16)
YSIMD_ENTRY(TransposeTileU32, void, (uint32_t * pDst, const uint32_t* pSrc), (pDst, pSrc))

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

// The one variant, no resolver.
void YSimd::CopyTileOutU8Strided(uint8_t* pDst, const uint8_t* pSrc, int64_t iStride)
{
    Lvl_base::CopyTileOutU8Strided(pDst, pSrc, iStride);
}

namespace
{

// The in-place entry of the quarter turns and the transpose: kernels below AVX2 may not read
// and write one tile, so an in-place call without an active avx2 goes through a temporary.
template <class TKernel> void PermuteEntry(TKernel* pfnKernel, uint16_t* pDst, const uint16_t* pSrc)
{
    alignas(64) uint8_t aScratch[64];
    if (pDst == pSrc && !YCPUInfo::oGlobal().bActive(YCPUInfo::avx2))
    {
        alignas(64) uint16_t aTemp[256];
        pfnKernel(aTemp, pSrc, aScratch);
        YSimd::Copy512(pDst, aTemp);
        return;
    }
    pfnKernel(pDst, pSrc, aScratch);
}

} // namespace

void YSimd::PermuteTileU16A(uint16_t* pDst, const uint16_t* pSrc)
{
    PermuteEntry(YSIMD_POINTER(PermuteTileU16A), pDst, pSrc);
}

void YSimd::PermuteTileU16B(uint16_t* pDst, const uint16_t* pSrc)
{
    PermuteEntry(YSIMD_POINTER(PermuteTileU16B), pDst, pSrc);
}

void YSimd::TransposeTileU16(uint16_t* pDst, const uint16_t* pSrc)
{
    PermuteEntry(YSIMD_POINTER(TransposeTileU16), pDst, pSrc);
}
