// Operation pointers, resolvers and entries of the grain kernels.
#include "Simd/GrainKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/GrainKernels.h"

#define YSIMD_U16_PAIR (uint16_t * pDst, const uint16_t* pSrc), (pDst, pSrc)
#define YSIMD_U16_CONST (uint16_t * pDst, uint32_t uValue), (pDst, uValue)

YSIMD_OPERATION(ConvertGrainU16ToU8, void, (uint8_t * pDst, const uint16_t* pSrc), (pDst, pSrc),
                (avx512vbmi, Flags), (avx512vl, Flags), (avx2, Flags), (base, None))
YSIMD_OPERATION(CopyGrainU16, void, YSIMD_U16_PAIR, (avx512f, Flags), (avx, FlagsUnlessPrefer128),
                (base, None))
YSIMD_OPERATION(CopyGrainU8, void, (uint8_t * pDst, const uint8_t* pSrc), (pDst, pSrc), (avx512f, Flags),
                (avx, FlagsUnlessPrefer128), (base, None))
YSIMD_OPERATION(SwapGrainU16, void, (uint16_t * pA, uint16_t* pB), (pA, pB), (avx512f, Flags),
                (avx, FlagsUnlessPrefer128), (base, None))
YSIMD_OPERATION(FillGrainU16, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), (base, None))
YSIMD_OPERATION(FillGrainU8, void, (uint8_t * pDst, uint32_t uValue), (pDst, uValue), (avx512bw, Flags),
                (avx2, Flags), (ssse3, Flags), (base, None))
YSIMD_OPERATION(UnionGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (sse41, Flags),
                (base, None))
YSIMD_OPERATION(IntersectGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (sse41, Flags),
                (base, None))
YSIMD_OPERATION(SubtractGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(AbsDiffGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(SubSatGrainU16, void, YSIMD_U16_PAIR, (avx512bw, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(UnionGrainU16Const, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(IntersectGrainU16Const, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(AbsDiffGrainU16Const, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))
YSIMD_OPERATION(SubSatGrainU16Const, void, YSIMD_U16_CONST, (avx512bw, Flags), (avx2, Flags), (avx, Flags),
                (sse41, Flags), (base, None))

YSIMD_ENTRY(ConvertGrainU16ToU8, void, (uint8_t * pDst, const uint16_t* pSrc), (pDst, pSrc))
YSIMD_ENTRY(CopyGrainU16, void, YSIMD_U16_PAIR)
YSIMD_ENTRY(CopyGrainU8, void, (uint8_t * pDst, const uint8_t* pSrc), (pDst, pSrc))
YSIMD_ENTRY(SwapGrainU16, void, (uint16_t * pA, uint16_t* pB), (pA, pB))
YSIMD_ENTRY(FillGrainU16, void, YSIMD_U16_CONST)
YSIMD_ENTRY(FillGrainU8, void, (uint8_t * pDst, uint32_t uValue), (pDst, uValue))
YSIMD_ENTRY(UnionGrainU16, void, YSIMD_U16_PAIR)
YSIMD_ENTRY(IntersectGrainU16, void, YSIMD_U16_PAIR)
YSIMD_ENTRY(SubtractGrainU16, void, YSIMD_U16_PAIR)
YSIMD_ENTRY(AbsDiffGrainU16, void, YSIMD_U16_PAIR)
YSIMD_ENTRY(SubSatGrainU16, void, YSIMD_U16_PAIR)
YSIMD_ENTRY(UnionGrainU16Const, void, YSIMD_U16_CONST)
YSIMD_ENTRY(IntersectGrainU16Const, void, YSIMD_U16_CONST)
YSIMD_ENTRY(AbsDiffGrainU16Const, void, YSIMD_U16_CONST)
YSIMD_ENTRY(SubSatGrainU16Const, void, YSIMD_U16_CONST)
