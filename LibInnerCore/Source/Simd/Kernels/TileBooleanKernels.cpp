// Tile booleans and threshold tests, compiled once per level.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/TileBooleanKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

// A tile row, or half of one where 16-bit lanes are 16 bytes wide.
using VBooleanRow = TV<unsigned short, (nInt16Bytes < 32 ? nInt16Bytes : 32)>;
// 16 lanes in a 32-byte vector cover a tile row in one step; 8 lanes in a 16-byte vector take two.
constexpr uint64_t nBooleanRowLanes = sizeof(VBooleanRow) / 2;
// A part of a plane row.
using VPart = TV<unsigned short, nInt16Bytes>;
// Not capped at 32 bytes, so a 64-byte vector holds 32 values and crosses a 256-value plane row in
// 8 steps.
constexpr uint64_t nPartLanes = sizeof(VPart) / 2;

// tile = f(tile, window), row by row.
template <class F>
inline void Combine(unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride, F f)
{
    // The tile is packed, 16 values to a row, while nStride counts values, not bytes, between
    // source rows.
    for (uint64_t r = 0; r < 16; ++r)
        for (uint64_t k = 0; k < 16; k += nBooleanRowLanes)
        {
            unsigned short* pd = pTile + 16 * r + k;
            // The tile goes through vLoad and Store and the window through vLoadU, so only the
            // window may start at an arbitrary value.
            Store(pd, f(vLoad<VBooleanRow>(pd), vLoadU<VBooleanRow>(pSrc + r * nStride + k)));
        }
}

// Non-zero at the first row of nRows x nWidth values where some value passes the test: the
// number of rows not yet tested, counting that one.
template <uint64_t nRows, uint64_t nWidth, class V, class F>
inline uint64_t uAnyRow(const unsigned short* pSrc, uint64_t nStride, unsigned short v, F fTest)
{
    // The lane count must divide nWidth, or the last load would read past the row. That is why the
    // 16-wide tests use VBooleanRow and not VPart.
    constexpr uint64_t nLaneCount = sizeof(V) / 2;
    const V vv = vSplat<V>(v);
    for (uint64_t r = 0; r < nRows; ++r)
    {
        const unsigned short* pRow = pSrc + r * nStride;
        // Hits gather over the whole row and are tested once, so a row is always read to its end.
        V vHit{};
        for (uint64_t k = 0; k < nWidth; k += nLaneCount)
            vHit |= reinterpret_cast<V>(fTest(vLoadU<V>(pRow + k), vv));
        // A hit first found in row 3 of 16 returns 13, and one in the last row returns 1, so a hit
        // never looks like the 0 of no hit. The row is nRows minus the result.
        if (bAny(vHit))
            return nRows - r;
    }
    return 0;
}

// The tests are strict and unsigned: nothing is greater than 65535 or less than 0, so those limits
// return 0.
constexpr auto fGreater = [](auto x, auto v) { return x > v; };
constexpr auto fLess = [](auto x, auto v) { return x < v; };
constexpr auto fNotEqual = [](auto x, auto v) { return x != v; };

} // namespace

void UnionTileU16(unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride)
{
    Combine(pTile, pSrc, nStride, [](VBooleanRow d, VBooleanRow s) { return vMax(d, s); });
}

void SubtractTileU16(unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride)
{
    // ~s equals 65535 - s, the complement of the density. With d = 50000 and s = 40000 the result
    // is min(50000, 25535) = 25535.
    Combine(pTile, pSrc, nStride, [](VBooleanRow d, VBooleanRow s) { return vMin(d, VBooleanRow(~s)); });
}

void IntersectTileU16(unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride)
{
    Combine(pTile, pSrc, nStride, [](VBooleanRow d, VBooleanRow s) { return vMin(d, s); });
}

void AbsDiffTileU16(unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride)
{
    // Subtracting the smaller from the larger keeps unsigned lanes from wrapping: 100 and 300 give
    // 200 in either order.
    Combine(pTile, pSrc, nStride, [](VBooleanRow d, VBooleanRow s) { return VBooleanRow(vMax(d, s) - vMin(d, s)); });
}

void SubSatTileU16(unsigned short* pTile, const unsigned short* pSrc, uint64_t nStride)
{
    // Taking away at most d stops at 0: 300 less 100 gives 200, and 100 less 300 gives 0.
    Combine(pTile, pSrc, nStride, [](VBooleanRow d, VBooleanRow s) { return VBooleanRow(d - vMin(d, s)); });
}

uint64_t bAnyGreaterU16Plane256(const unsigned short* pSrc, uint64_t nStride, unsigned short v)
{
    return uAnyRow<256, 256, VPart>(pSrc, nStride, v, fGreater);
}

uint64_t bAnyLessU16Plane256(const unsigned short* pSrc, uint64_t nStride, unsigned short v)
{
    return uAnyRow<256, 256, VPart>(pSrc, nStride, v, fLess);
}

// Zero means that the whole plane holds v; any other result is a row count, not a plain 1.
uint64_t bAnyNotEqualU16Plane256(const unsigned short* pSrc, uint64_t nStride, unsigned short v)
{
    return uAnyRow<256, 256, VPart>(pSrc, nStride, v, fNotEqual);
}

uint64_t bAnyGreaterU16Tile16(const unsigned short* pSrc, uint64_t nStride, unsigned short v)
{
    return uAnyRow<16, 16, VBooleanRow>(pSrc, nStride, v, fGreater);
}

uint64_t bAnyLessU16Tile16(const unsigned short* pSrc, uint64_t nStride, unsigned short v)
{
    return uAnyRow<16, 16, VBooleanRow>(pSrc, nStride, v, fLess);
}

uint64_t bAnyNotEqualU16Tile16(const unsigned short* pSrc, uint64_t nStride, unsigned short v)
{
    return uAnyRow<16, 16, VBooleanRow>(pSrc, nStride, v, fNotEqual);
}

} // namespace YSimd::YSIMD_LEVEL_NS
