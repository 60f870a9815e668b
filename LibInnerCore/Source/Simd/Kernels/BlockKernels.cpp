// Block copies and tile transforms, compiled once per level.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/BlockKernels.h"
#include "Simd/Kernels/TileShuffles.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

using VMove = TV<uint64_t, nMoveBytes>;
using V8 = TV<uint8_t, nInt16Bytes>;
using V16 = TV<unsigned short, nInt16Bytes>;
using V32 = TV<uint32_t, nInt32Bytes>;
using V64 = TV<uint64_t, nInt32Bytes>;

// Each group is loaded in full before it is stored, so pDst may equal pSrc.
template <size_t nBytes> inline void CopyBlock(void* pDst, const void* pSrc)
{
    auto* d = static_cast<uint8_t*>(pDst);
    auto* s = static_cast<const uint8_t*>(pSrc);
    // A group is four registers: 16-byte moves copy 256 bytes in four groups of 64, and 64-byte
    // moves copy them in one.
    constexpr size_t nGroupSpan = 4 * sizeof(VMove) < nBytes ? 4 * sizeof(VMove) : nBytes;
    for (size_t i = 0; i < nBytes; i += nGroupSpan)
    {
        VMove a[nGroupSpan / sizeof(VMove)];
        for (size_t k = 0; k < nGroupSpan / sizeof(VMove); ++k)
            a[k] = vLoad<VMove>(s + i + k * sizeof(VMove));
        for (size_t k = 0; k < nGroupSpan / sizeof(VMove); ++k)
            Store(d + i + k * sizeof(VMove), a[k]);
    }
}

// nBytes must be a multiple of the register size, or the last store would run past the end. The
// callers pass 256, 512 and 1024.
template <class V> inline void FillBlock(void* pDst, size_t nBytes, V v)
{
    auto* d = static_cast<uint8_t*>(pDst);
    for (size_t i = 0; i < nBytes; i += sizeof(V))
        Store(d + i, v);
}

// OR of nBytes at p, tested every nPart bytes; returns at the first part that is non-zero.
template <size_t nBytes, size_t nPart> inline uint64_t uAnyNonZero(const void* p, V64 vXor)
{
    // A vXor of zero looks for non-zero bits. A splatted value looks for lanes that differ from
    // it, since equal lanes cancel to zero.
    auto* s = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < nBytes; i += nPart)
    {
        V64 vOr{};
        for (size_t k = 0; k < nPart; k += sizeof(V64))
            vOr |= vLoad<V64>(s + i + k) ^ vXor;
        // What is returned is the number of bytes from this part to the end, which is never zero:
        // a hit in the second 256-byte part of 1024 gives 768. The number depends on the level's
        // part size, so callers may only compare it with zero.
        if (bAny(vOr))
            return nBytes - i;
    }
    return 0;
}
// Wider registers test less often: a part is 16 registers of 64 bytes, or 8 registers of 32 or 16
// bytes.
constexpr size_t nTestPart = nInt32Bytes == 64 ? 1024 : nInt32Bytes == 32 ? 256 : 128;

// Strides count elements of T, not bytes, and may be negative.
template <class T> inline void CopyRows(T* pDst, int64_t iDstStride, const T* pSrc, int64_t iSrcStride)
{
    // A register must not be wider than a row, or it would write past the row's 16 values into
    // memory between the strided rows. Byte rows therefore use 16-byte moves at each level, and
    // 16-bit rows at most 32-byte ones.
    constexpr size_t nRowBytes = 16 * sizeof(T);
    using VRow = TV<uint8_t, (nMoveBytes < nRowBytes ? nMoveBytes : nRowBytes)>;
    for (int64_t r = 0; r < 16; ++r)
        for (size_t k = 0; k < nRowBytes; k += sizeof(VRow))
            StoreU(reinterpret_cast<uint8_t*>(pDst + r * iDstStride) + k,
                   vLoadU<VRow>(reinterpret_cast<const uint8_t*>(pSrc + r * iSrcStride) + k));
}

inline void StoreTile(unsigned short* pDst, const VH16* a)
{
    // Vectors 2r and 2r + 1 are the left and right half of row r.
    for (int v = 0; v < 32; ++v)
        Store(pDst + 8 * v, a[v]);
}

// dst = transpose(src), with the source rows taken in reverse order when bReverseIn and the
// result rows stored in reverse order when bReverseOut.
inline void TransposeTile(unsigned short* pDst, const unsigned short* pSrc, bool bReverseIn, bool bReverseOut)
{
    // Levels with 32-byte integer registers hold a row of 16 values in one piece; the others work
    // on half rows. Both paths collect the whole result in o before the first store, so a tile can
    // be transposed in place.
    if constexpr (nInt16Bytes >= 32)
    {
        VRow16 o[16];
        TransposeRows(pSrc, o, bReverseIn, bReverseOut);
        for (int r = 0; r < 16; ++r)
            Store(pDst + 16 * r, o[r]);
        return;
    }
    VH16 a[32], o[32];
    LoadTile(pSrc, a);
    TransposeHalves(a, o, bReverseIn, bReverseOut);
    StoreTile(pDst, o);
}

} // namespace

void Copy256(void* pDst, const void* pSrc)
{
    CopyBlock<256>(pDst, pSrc);
}

void Copy512(void* pDst, const void* pSrc)
{
    CopyBlock<512>(pDst, pSrc);
}

void Copy1024(void* pDst, const void* pSrc)
{
    CopyBlock<1024>(pDst, pSrc);
}

void Swap512(void* pA, void* pB)
{
    auto* a = static_cast<uint8_t*>(pA);
    auto* b = static_cast<uint8_t*>(pB);
    for (size_t i = 0; i < 512; i += 2 * sizeof(VMove))
    {
        // Both sides are loaded before either is stored; storing one first would lose the other
        // side's old bytes.
        VMove va[2], vb[2];
        for (size_t k = 0; k < 2; ++k)
        {
            va[k] = vLoad<VMove>(a + i + k * sizeof(VMove));
            vb[k] = vLoad<VMove>(b + i + k * sizeof(VMove));
        }
        for (size_t k = 0; k < 2; ++k)
        {
            Store(a + i + k * sizeof(VMove), vb[k]);
            Store(b + i + k * sizeof(VMove), va[k]);
        }
    }
}

// The 256 in the fill names counts values, so the three fills write 256, 512 and 1024 bytes.
void FillU8x256(void* pDst, uint8_t uValue)
{
    FillBlock(pDst, 256, vSplat<V8>(uValue));
}

void FillU16x256(void* pDst, unsigned short usValue)
{
    FillBlock(pDst, 512, vSplat<V16>(usValue));
}

void FillU32x256(void* pDst, uint32_t uValue)
{
    FillBlock(pDst, 1024, vSplat<V32>(uValue));
}

// The union is the larger of the two values in each lane, and pDst is both an input and the
// result.
void UnionU16x256(unsigned short* pDst, const unsigned short* pSrc)
{
    for (size_t i = 0; i < 256; i += sizeof(V16) / 2)
        Store(pDst + i, vMax(vLoad<V16>(pDst + i), vLoad<V16>(pSrc + i)));
}

void UnionU16x256Const(unsigned short* pDst, unsigned short usValue)
{
    const V16 v = vSplat<V16>(usValue);
    for (size_t i = 0; i < 256; i += sizeof(V16) / 2)
        Store(pDst + i, vMax(vLoad<V16>(pDst + i), v));
}

uint64_t bAnyNonZero512(const void* p)
{
    // The part is capped at 512 because nTestPart is 1024 with 64-byte registers, which would read
    // past the block.
    return uAnyNonZero<512, (nTestPart < 512 ? nTestPart : 512)>(p, V64{});
}

uint64_t bAnyNonZero1K(const void* p)
{
    return uAnyNonZero<1024, nTestPart>(p, V64{});
}

// Each value is compared with p[0] by XOR, so the result is zero exactly when all 256 are equal.
// The 512-byte cap allows an exit halfway at the widest level.
uint64_t bAnyNotEqualFirstU32x256(const uint32_t* p)
{
    return uAnyNonZero<1024, (nTestPart < 512 ? nTestPart : 512)>(p,
                                                                  reinterpret_cast<V64>(vSplat<V32>(p[0])));
}

void CopyTileOutU8Strided(uint8_t* pDst, const uint8_t* pSrc, int64_t iStride)
{
    // The tile side is packed, 16 elements to a row; only the outer side uses the caller's stride.
    CopyRows(pDst, iStride, pSrc, 16);
}

void CopyTileOutU16Strided(unsigned short* pDst, const unsigned short* pSrc, int64_t iStride)
{
    CopyRows(pDst, iStride, pSrc, 16);
}

void CopyTileOutU32Strided(uint32_t* pDst, const uint32_t* pSrc, int64_t iStride)
{
    CopyRows(pDst, iStride, pSrc, 16);
}

void CopyTileInU16Strided(unsigned short* pDst, const unsigned short* pSrc, int64_t iStride)
{
    CopyRows(pDst, 16, pSrc, iStride);
}

void CopyTileInU32Strided(uint32_t* pDst, const uint32_t* pSrc, int64_t iStride)
{
    CopyRows(pDst, 16, pSrc, iStride);
}

void WidenTileU16ToU32(uint32_t* pDst, const unsigned short* pSrc)
{
    // Low to high, each part loaded before its results are stored: the source may sit in the
    // upper half of the destination.
    using VIn = TV<unsigned short, nInt32Bytes / 2>;
    constexpr size_t nLaneCount = sizeof(V32) / 4;
    // With the source in the upper half, a store ends at byte 4(i + nLaneCount) and the source has
    // been read up to byte 512 + 2(i + nLaneCount). As i + nLaneCount is at most 256, no unread
    // value is overwritten.
    for (size_t i = 0; i < 256; i += nLaneCount)
    {
        const V32 v = __builtin_convertvector(vLoad<VIn>(pSrc + i), V32);
        // The value goes to the high half and its lowest bit is repeated through the low half:
        // 0x8001 becomes 0x8001FFFF, 0x8000 becomes 0x80000000, and 0xFFFF becomes full scale.
        // NarrowTileU32ToU16 gets the original back by its shift.
        Store(pDst + i, (v << 16) | ((0 - (v & 1)) & 0xFFFF));
    }
}

void NarrowTileU32ToU16(unsigned short* pDst, const uint32_t* pSrc)
{
    using VOut = TV<unsigned short, nInt32Bytes / 2>;
    constexpr size_t nLaneCount = sizeof(V32) / 4;
    for (size_t i = 0; i < 256; i += nLaneCount)
        Store(pDst + i, __builtin_convertvector(vLoad<V32>(pSrc + i) >> 16, VOut));
}

// Reversing the rows and then transposing puts source (15 - c, r) at (r, c), a clockwise quarter
// turn. The scratch argument is there for the shared signature and is not used.
void PermuteTileU16A(unsigned short* pDst, const unsigned short* pSrc, void*)
{
    TransposeTile(pDst, pSrc, true, false);
}

// Here the result rows are reversed instead, so (r, c) receives source (c, 15 - r), a
// counterclockwise quarter turn.
void PermuteTileU16B(unsigned short* pDst, const unsigned short* pSrc, void*)
{
    TransposeTile(pDst, pSrc, false, true);
}

void TransposeTileU16(unsigned short* pDst, const unsigned short* pSrc, void*)
{
    TransposeTile(pDst, pSrc, false, false);
}

void FlipTileU16(unsigned short* pDst, const unsigned short* pSrc)
{
    VH16 a[32], o[32];
    LoadTile(pSrc, a);
    // Reversing both the order of the half rows and the values inside them sends value i to place
    // 255 - i, which is a half turn.
    for (int v = 0; v < 32; ++v)
        o[v] = Reverse(a[31 - v]);
    StoreTile(pDst, o);
}

void MirrorTileU16Rows(unsigned short* pDst, const unsigned short* pSrc)
{
    VH16 a[32], o[32];
    LoadTile(pSrc, a);
    // v ^ 1 picks the other half of the same row. With its values reversed, each row runs from
    // column 15 to column 0 and the row order stays.
    for (int v = 0; v < 32; ++v)
        o[v] = Reverse(a[v ^ 1]);
    StoreTile(pDst, o);
}

void FlipTileU16RowOrder(unsigned short* pDst, const unsigned short* pSrc)
{
    using VRow = TV<uint8_t, (nMoveBytes < 32 ? nMoveBytes : 32)>;
    // Registers are held to 32 bytes, one row, because a 64-byte register would carry two rows and
    // keep their order.
    constexpr int nPerRow = 32 / sizeof(VRow);
    VRow a[16 * nPerRow];
    for (int v = 0; v < 16 * nPerRow; ++v)
        a[v] = vLoad<VRow>(reinterpret_cast<const uint8_t*>(pSrc) + v * sizeof(VRow));
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < nPerRow; ++k)
            Store(reinterpret_cast<uint8_t*>(pDst) + (r * nPerRow + k) * sizeof(VRow),
                  a[(15 - r) * nPerRow + k]);
}

// Blocks are stored as they are computed, before later blocks have been read, so pDst must not
// overlap pSrc.
void TransposeTileU32(uint32_t* pDst, const uint32_t* pSrc)
{
    // Block (i, j) of 4 x 4 values goes to block (j, i), transposed with 32- and 64-bit
    // interleaves.
    for (int R = 0; R < 4; ++R)
        for (int C = 0; C < 4; ++C)
        {
            VH32 r[4];
            for (int j = 0; j < 4; ++j)
                r[j] = vLoad<VH32>(pSrc + 16 * (4 * R + j) + 4 * C);
            // With rows a, b, c and d, t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1. Joining their low
            // halves gives a0 b0 c0 d0, the first column, and their high halves give the second.
            VH64 t0 = reinterpret_cast<VH64>(__builtin_shuffle(r[0], r[1], VH32{0, 4, 1, 5}));
            VH64 t1 = reinterpret_cast<VH64>(__builtin_shuffle(r[0], r[1], VH32{2, 6, 3, 7}));
            VH64 t2 = reinterpret_cast<VH64>(__builtin_shuffle(r[2], r[3], VH32{0, 4, 1, 5}));
            VH64 t3 = reinterpret_cast<VH64>(__builtin_shuffle(r[2], r[3], VH32{2, 6, 3, 7}));
            const VH64 o[4] = {__builtin_shuffle(t0, t2, VH64{0, 2}), __builtin_shuffle(t0, t2, VH64{1, 3}),
                               __builtin_shuffle(t1, t3, VH64{0, 2}), __builtin_shuffle(t1, t3, VH64{1, 3})};
            for (int j = 0; j < 4; ++j)
                Store(pDst + 16 * (4 * C + j) + 4 * R, o[j]);
        }
}

} // namespace YSimd::YSIMD_LEVEL_NS
