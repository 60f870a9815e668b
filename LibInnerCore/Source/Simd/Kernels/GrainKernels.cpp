// Grain kernels, compiled once per level.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/GrainKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

// 16 x 16 x 16 values: 8192 bytes at 16 bits, 4096 at 8 bits. The loops have no tail handling, so
// this must stay a multiple of every step; with 64-byte registers a step is 4 * 32 = 128 values,
// which gives 32 steps.
constexpr size_t nGrainValues = 4096;
using VMove = TV<uint64_t, nMoveBytes>;
using V16 = TV<unsigned short, nInt16Bytes>;
using V8 = TV<uint8_t, nInt16Bytes>;
using V8Half = TV<uint8_t, nInt16Bytes / 2>;
constexpr size_t nLanes16 = sizeof(V16) / 2;

// dst = f(dst, src) over the grain, four registers a step.
template <class F> inline void Combine(unsigned short* pDst, const unsigned short* pSrc, F f)
{
    for (size_t i = 0; i < nGrainValues; i += 4 * nLanes16)
    {
        V16 d[4], s[4];
        for (size_t k = 0; k < 4; ++k)
        {
            d[k] = vLoad<V16>(pDst + i + k * nLanes16);
            s[k] = vLoad<V16>(pSrc + i + k * nLanes16);
        }
        for (size_t k = 0; k < 4; ++k)
            Store(pDst + i + k * nLanes16, f(d[k], s[k]));
    }
}

// dst = f(dst, v) over the grain.
template <class F> inline void CombineConst(unsigned short* pDst, uint32_t uValue, F f)
{
    // Only the low 16 bits of uValue count: 12345h acts as 2345h.
    const V16 v = vSplat<V16>(static_cast<unsigned short>(uValue));
    for (size_t i = 0; i < nGrainValues; i += 4 * nLanes16)
    {
        V16 d[4];
        for (size_t k = 0; k < 4; ++k)
            d[k] = vLoad<V16>(pDst + i + k * nLanes16);
        for (size_t k = 0; k < 4; ++k)
            Store(pDst + i + k * nLanes16, f(d[k], v));
    }
}

// Writes eight registers a step, so nBytes must be a multiple of 8 * sizeof(V), or the last step
// runs past the end. With 64-byte registers a step is 512 bytes, 8 steps for an 8-bit grain.
template <class V> inline void FillBytes(void* pDst, size_t nBytes, V v)
{
    auto* p = static_cast<uint8_t*>(pDst);
    for (size_t i = 0; i < nBytes; i += 8 * sizeof(V))
        for (size_t k = 0; k < 8; ++k)
            Store(p + i + k * sizeof(V), v);
}

// nBytes must be a multiple of four registers; both callers pass a whole grain.
inline void CopyBytes(void* pDst, const void* pSrc, size_t nBytes)
{
    auto* d = static_cast<uint8_t*>(pDst);
    auto* s = static_cast<const uint8_t*>(pSrc);
    for (size_t i = 0; i < nBytes; i += 4 * sizeof(VMove))
    {
        // Four loads come before the four stores, so copying a grain onto itself is harmless. A
        // destination that starts partway into the source would overwrite values not yet read.
        VMove a[4];
        for (size_t k = 0; k < 4; ++k)
            a[k] = vLoad<VMove>(s + i + k * sizeof(VMove));
        for (size_t k = 0; k < 4; ++k)
            Store(d + i + k * sizeof(VMove), a[k]);
    }
}

// The lanes are unsigned, so a plain a - b would wrap: 3 and 10 would give 65529. Larger minus
// smaller gives 7 in either order.
inline V16 AbsDiff(V16 a, V16 b)
{
    return vMax(a, b) - vMin(a, b);
}
// Raising a to at least b first makes the difference stop at zero: 10 and 3 give 10 - 3 = 7, 3 and
// 10 give 10 - 10 = 0. The operand order matters.
inline V16 SubSat(V16 a, V16 b)
{
    return vMax(a, b) - b;
}

} // namespace

// Keeps the high byte and drops the low one without rounding: 12FFh becomes 12h, and 00FFh becomes
// 0, so a nonzero value can turn into an empty one.
void ConvertGrainU16ToU8(uint8_t* pDst, const unsigned short* pSrc)
{
    for (size_t i = 0; i < nGrainValues; i += 4 * nLanes16)
        for (size_t k = 0; k < 4; ++k)
        {
            // After the shift each lane is at most 255, so the narrowing to V8Half loses nothing.
            V16 v = vLoad<V16>(pSrc + i + k * nLanes16) >> 8;
            Store(pDst + i + k * nLanes16, __builtin_convertvector(v, V8Half));
        }
}

void CopyGrainU16(unsigned short* pDst, const unsigned short* pSrc)
{
    CopyBytes(pDst, pSrc, nGrainValues * 2);
}

void CopyGrainU8(uint8_t* pDst, const uint8_t* pSrc)
{
    CopyBytes(pDst, pSrc, nGrainValues);
}

void FillGrainU16(unsigned short* pDst, uint32_t uValue)
{
    FillBytes(pDst, nGrainValues * 2, vSplat<V16>(static_cast<unsigned short>(uValue)));
}

void FillGrainU8(uint8_t* pDst, uint32_t uValue)
{
    // Only the low byte of uValue is used: 1FFh fills with FFh.
    FillBytes(pDst, nGrainValues, vSplat<V8>(uint8_t(uValue)));
}

void SwapGrainU16(unsigned short* pA, unsigned short* pB)
{
    for (size_t i = 0; i < nGrainValues * 2; i += 4 * sizeof(VMove))
    {
        auto* a = reinterpret_cast<uint8_t*>(pA) + i;
        auto* b = reinterpret_cast<uint8_t*>(pB) + i;
        // Both sides of a step are held in registers before either is written; storing one side
        // earlier would lose its old values.
        VMove va[4], vb[4];
        for (size_t k = 0; k < 4; ++k)
        {
            va[k] = vLoad<VMove>(a + k * sizeof(VMove));
            vb[k] = vLoad<VMove>(b + k * sizeof(VMove));
        }
        for (size_t k = 0; k < 4; ++k)
        {
            Store(a + k * sizeof(VMove), vb[k]);
            Store(b + k * sizeof(VMove), va[k]);
        }
    }
}

// The larger value wins, so zeros in pSrc leave pDst as it was.
void UnionGrainU16(unsigned short* pDst, const unsigned short* pSrc)
{
    Combine(pDst, pSrc, [](V16 d, V16 s) { return vMax(d, s); });
}

// ~s is 65535 - s, so this is an intersection with the inverse of pSrc, not a difference: 50000
// with 40000 gives min(50000, 25535) = 25535, where SubSatGrainU16 gives 10000. A source of 0
// keeps the value, 65535 clears it.
void SubtractGrainU16(unsigned short* pDst, const unsigned short* pSrc)
{
    Combine(pDst, pSrc, [](V16 d, V16 s) { return vMin(d, ~s); });
}

void IntersectGrainU16(unsigned short* pDst, const unsigned short* pSrc)
{
    Combine(pDst, pSrc, [](V16 d, V16 s) { return vMin(d, s); });
}

void AbsDiffGrainU16(unsigned short* pDst, const unsigned short* pSrc)
{
    Combine(pDst, pSrc, AbsDiff);
}

void SubSatGrainU16(unsigned short* pDst, const unsigned short* pSrc)
{
    Combine(pDst, pSrc, SubSat);
}

void UnionGrainU16Const(unsigned short* pDst, uint32_t uValue)
{
    CombineConst(pDst, uValue, [](V16 d, V16 v) { return vMax(d, v); });
}

// A constant of 0 clears the grain and FFFFh leaves it unchanged; 10000h is cut to 0 and so clears
// it too.
void IntersectGrainU16Const(unsigned short* pDst, uint32_t uValue)
{
    CombineConst(pDst, uValue, [](V16 d, V16 v) { return vMin(d, v); });
}

// With FFFFh this inverts the grain, since each value d becomes 65535 - d.
void AbsDiffGrainU16Const(unsigned short* pDst, uint32_t uValue)
{
    CombineConst(pDst, uValue, AbsDiff);
}

// Values at or below the constant become 0, the others drop by it.
void SubSatGrainU16Const(unsigned short* pDst, uint32_t uValue)
{
    CombineConst(pDst, uValue, SubSat);
}

} // namespace YSimd::YSIMD_LEVEL_NS
