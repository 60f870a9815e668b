/*
 * Checks the kernels that copy, turn or fill a 16 by 16 tile of 16-bit values into a slice
 * addressed by a byte stride. A small function gives, for each window position, the tile index its
 * value must come from; vecExpected applies it to a copy of the whole slice, and CheckCopy
 * compares that copy with what the kernel leaves, so wrong values and stray writes fail alike. The
 * expected slice has to be built before the kernel runs, since it starts from the untouched slice.
 * The bounded copy has its own test, where a scalar walk of the non-zero positions also predicts
 * the bounds.
 */
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/CPUInfo.h"
#include "Simd/TileCopyKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace SimdTest;

namespace
{

// A slice larger than the window, filled with a marker so that writes outside show.
struct SSlice
{
    // A window from column 16 covers columns 16 to 31, which leaves marker values on both sides of
    // it in each row.
    static constexpr int64_t nRowElements = 56;
    // 112 bytes is a multiple of 16 but not of 32, so successive window rows alternate between two
    // alignments relative to a 32-byte boundary.
    static constexpr int64_t nRowStrideBytes = 2 * nRowElements;
    // 20 rows hold the 16 window rows from row 2 on, plus two marker rows above and two below.
    std::vector<unsigned short> vec = std::vector<unsigned short>(nRowElements * 20, 0xA5A5);
    // Window at row 2, column iColumn; iColumn 0 and 16 start on 32-byte boundaries.
    unsigned short* pWindow(int iColumn) { return vec.data() + 2 * nRowElements + iColumn; }
};

const int s_aiColumns[] = {0, 16, 3}; // 3: rows only 2-byte aligned

// The value written at window position (r, c) by each operation, as the operations define it.
using PFnSource = int (*)(int r, int c);
// Each function returns an index into the 256 tile values, not a value; the tile is stored row by
// row, 16 to a row.
const PFnSource s_pfnCopy = [](int r, int c) { return 16 * r + c; };
// Destination row r is tile column r read from the bottom up: (0, 0) takes index 16 * 15 + 0 =
// 240, the start of the last tile row.
const PFnSource s_pfnPermutedA = [](int r, int c) { return 16 * (15 - c) + r; };
// The same as 255 - (16r + c), the tile read backwards.
const PFnSource s_pfnReversed = [](int r, int c) { return 16 * (15 - r) + 15 - c; };
// Destination row r is tile column 15 - r read from the top down: (0, 0) takes index 15, the end
// of the first tile row.
const PFnSource s_pfnPermutedB = [](int r, int c) { return 16 * c + 15 - r; };

// Works on a copy of all 20 rows, so everything outside the window keeps its marker and a
// comparison of the full vectors also finds writes past the window.
std::vector<unsigned short> vecExpected(const SSlice& oSlice, int iColumn, const unsigned short* pTile,
                                        PFnSource pfnSource)
{
    std::vector<unsigned short> vec = oSlice.vec;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            vec[(2 + r) * SSlice::nRowElements + iColumn + c] = pTile[pfnSource(r, c)];
    return vec;
}

std::vector<std::unique_ptr<unsigned short[], SFree>> vecTiles()
{
    std::vector<std::unique_ptr<unsigned short[], SFree>> vec;
    // The fixed seed makes the tiles the same in every run, so a failure can be repeated.
    std::mt19937 oRandom(3);
    for (int k = 0; k < 3; ++k)
    {
        vec.push_back(paAligned<unsigned short>(256));
        FillEdge(vec.back().get(), 256, oRandom);
    }
    // The last tile holds 256 distinct values, so a wrong element in a failure message tells which
    // tile position it was read from.
    vec.push_back(paAligned<unsigned short>(256));
    for (int i = 0; i < 256; ++i)
        vec.back()[i] = static_cast<unsigned short>(0x1000 + i); // 1000h + 16r + c
    return vec;
}

void CheckCopy(const char* pszOperation, void (*pfnCall)(unsigned short*, const unsigned short*, int64_t),
               PFnSource pfnSource)
{
    // Built once outside the lambda, so each level is given the same tiles.
    const auto vecSources = vecTiles();
    RunAtEveryLevel(pszOperation,
                    [&]
                    {
                        for (const auto& paTile : vecSources)
                            for (int iColumn : s_aiColumns)
                            {
                                // A fresh slice for each tile and column; a used one would carry
                                // the previous window and hide a kernel that writes nothing.
                                SSlice oSlice;
                                const std::vector<unsigned short> vec =
                                    vecExpected(oSlice, iColumn, paTile.get(), pfnSource);
                                // The stride is in bytes although the pointer counts 16-bit
                                // elements.
                                pfnCall(oSlice.pWindow(iColumn), paTile.get(), SSlice::nRowStrideBytes);
                                ASSERT_EQ(oSlice.vec, vec) << "column " << iColumn;
                            }
                        // A packed destination (stride 32 bytes) and a slice walked upwards (negative
                        // stride).
                        const unsigned short* pTile = vecSources[0].get();
                        // With 32 bytes a row the 16 rows lie end to end, so destination index i
                        // is row i / 16, column i % 16.
                        auto paPacked = paAligned<unsigned short>(256);
                        pfnCall(paPacked.get(), pTile, 32);
                        for (int i = 0; i < 256; ++i)
                            ASSERT_EQ(paPacked[i], pTile[pfnSource(i / 16, i % 16)]);
                        SSlice oSlice;
                        // Starts at the window's last row and steps back, so the kernel's row r
                        // must land in window row 15 - r; the checks below undo that to compare
                        // with the same source function.
                        pfnCall(oSlice.pWindow(16) + 15 * SSlice::nRowElements, pTile,
                                -SSlice::nRowStrideBytes);
                        for (int r = 0; r < 16; ++r)
                            for (int c = 0; c < 16; ++c)
                                ASSERT_EQ(oSlice.pWindow(16)[(15 - r) * SSlice::nRowElements + c],
                                          pTile[pfnSource(r, c)]);
                    });
}

// Binds a four-argument turn kernel as a template argument, which gives a plain function with the
// three-argument signature CheckCopy takes.
template <void (*pfnTurn)(unsigned short*, const unsigned short*, int64_t, void*)>
void CallTurn(unsigned short* pDst, const unsigned short* pTile, int64_t iStride)
{
    // The 32 bytes are handed over aligned to 32 and uninitialised, so a result may not depend on
    // what they held before.
    alignas(32) uint8_t aScratch[32];
    pfnTurn(pDst, pTile, iStride, aScratch);
}

} // namespace

TEST(TileCopyKernels, CopyAtEveryLevel)
{
    CheckCopy("CopyTileOutU16", YSimd::CopyTileOutU16, s_pfnCopy);
}

TEST(TileCopyKernels, QuarterTurnAAtEveryLevel)
{
    CheckCopy("CopyTileOutU16PermutedA", CallTurn<YSimd::CopyTileOutU16PermutedA>, s_pfnPermutedA);
}

TEST(TileCopyKernels, QuarterTurnBAtEveryLevel)
{
    CheckCopy("CopyTileOutU16PermutedB", CallTurn<YSimd::CopyTileOutU16PermutedB>, s_pfnPermutedB);
}

TEST(TileCopyKernels, HalfTurnAtEveryLevel)
{
    CheckCopy("CopyTileOutU16Reversed", YSimd::CopyTileOutU16Reversed, s_pfnReversed);
}

// The turns as the slice extraction sees them, on the tile 1000h + 16r + c.
TEST(TileCopyKernels, TurnsComposeAsQuarterTurns)
{
    // Calls the kernels directly, without RunAtEveryLevel, with 32-byte strides so that a result
    // can serve as the next tile.
    auto paTile = paAligned<unsigned short>(256), paA = paAligned<unsigned short>(256),
         paB = paAligned<unsigned short>(256);
    for (int i = 0; i < 256; ++i)
        paTile[i] = static_cast<unsigned short>(0x1000 + i);
    alignas(32) uint8_t aScratch[32];
    YSimd::CopyTileOutU16PermutedA(paA.get(), paTile.get(), 32, aScratch);
    // Position (0, 0) reads index 240, F0h; position (0, 15) reads index 0; position (15, 0) reads
    // 240 + 15 = 255, FFh.
    EXPECT_EQ(paA[0], 0x10F0);
    EXPECT_EQ(paA[15], 0x1000);
    EXPECT_EQ(paA[16 * 15], 0x10FF);
    YSimd::CopyTileOutU16PermutedB(paB.get(), paA.get(), 32, aScratch);
    EXPECT_TRUE(std::equal(paB.get(), paB.get() + 256, paTile.get())); // A then B: the identity
    // The order matters here: this reads the single turn in paA, and the next call then overwrites
    // paA with the half turn it is compared to.
    YSimd::CopyTileOutU16PermutedA(paB.get(), paA.get(), 32, aScratch);
    YSimd::CopyTileOutU16Reversed(paA.get(), paTile.get(), 32);
    EXPECT_TRUE(std::equal(paB.get(), paB.get() + 256, paA.get())); // A twice: the half turn
    EXPECT_EQ(paA[0], 0x10FF);
    EXPECT_EQ(paA[255], 0x1000);
    YSimd::CopyTileOutU16PermutedB(paB.get(), paTile.get(), 32, aScratch);
    // Position (0, 0) reads index 15, position (15, 0) index 0 and position (15, 15) index 240.
    EXPECT_EQ(paB[0], 0x100F);
    EXPECT_EQ(paB[16 * 15], 0x1000);
    EXPECT_EQ(paB[255], 0x10F0);
}

TEST(TileCopyKernels, FillAtEveryLevel)
{
    RunAtEveryLevel(
        "FillTileU16Strided",
        []
        {
            // In 8001h the two bytes differ, so a fill that repeats one byte or swaps them fails;
            // 0 and FFFFh alone would not show it. None of the three equals the marker A5A5h.
            for (unsigned short usValue :
                 {static_cast<unsigned short>(0), static_cast<unsigned short>(0x8001),
                  static_cast<unsigned short>(0xFFFF)})
                for (int iColumn : {0, 16})
                {
                    SSlice oSlice;
                    std::vector<unsigned short> vec = oSlice.vec;
                    for (int r = 0; r < 16; ++r)
                        std::fill_n(vec.begin() + (2 + r) * SSlice::nRowElements + iColumn, 16, usValue);
                    // Only columns 0 and 16 are filled; the start at column 3 that the copies are
                    // tested with is not used here.
                    YSimd::FillTileU16Strided(oSlice.pWindow(iColumn), usValue, SSlice::nRowStrideBytes);
                    ASSERT_EQ(oSlice.vec, vec);
                }
        });
}

// The bounded copy against a scalar walk of the same tiles: random tiles with a few non-zero
// values, including origins near the 16-bit wrap, and the cases the slice extraction meets.
TEST(TileCopyKernels, BoundedCopyAtEveryLevel)
{
    // The skip ends the test here, before any bounded copy is called.
    if (!YCPUInfo::oGlobal().bDetected(YCPUInfo::sse41))
        GTEST_SKIP() << "the processor lacks sse41, which every variant needs";
    struct SCase
    {
        std::vector<std::pair<int, int>> vecSet; // (row, column) of non-zero values
        unsigned short usOriginX, usOriginY;
        // Starting at FFFFh for the minima and 0 for the maxima means empty bounds, which a tile
        // of zeros must leave that way. Only the low 16 bits count, as the case with high bits set
        // shows.
        uint32_t aStart[4]; // min x, min y, max x, max y
    };
    // In the last case the sums wrap at 16 bits: column 9 gives FFF8h + 9 = 1 and column 1 gives
    // FFF9h, so x runs from 1 to FFF9h, while rows 2 and 14 give y from FFF2h to FFFEh.
    std::vector<SCase> vecCases = {
        {{}, 32, 48, {0xFFFF, 0xFFFF, 0, 0}},
        {{{3, 5}}, 32, 48, {0xFFFF, 0xFFFF, 0, 0}},
        {{{0, 0}, {15, 15}}, 32, 48, {0xFFFF, 0xFFFF, 0, 0}},
        {{{7, 7}}, 32, 48, {10, 12, 100, 200}}, // wider bounds stay
        {{{2, 9}, {14, 1}}, 0xFFF8, 0xFFF0, {0xABCDFFFF, 0x1234FFFF, 0xFFFF0000, 7}},
    };
    std::mt19937 oRandom(9);
    for (int k = 0; k < 20; ++k)
    {
        // Values in a braced list are evaluated from left to right, so the draws from the
        // generator keep a fixed order.
        SCase o{{},
                static_cast<unsigned short>(oRandom()),
                static_cast<unsigned short>(oRandom()),
                {uint32_t(oRandom() & 0xFFFF), uint32_t(oRandom() & 0xFFFF), 0, 0}};
        // Draws 0 to 5 positions; the same one may come twice, which only rewrites that tile value
        // and does not change the bounds.
        for (int n = int(oRandom() % 6); n > 0; --n)
            o.vecSet.emplace_back(int(oRandom() % 16), int(oRandom() % 16));
        vecCases.push_back(o);
    }
    auto paTile = paAligned<unsigned short>(256);
    RunAtEveryLevel(
        "CopyTileOutU16WithBounds",
        [&]
        {
            for (const SCase& o : vecCases)
            {
                std::fill_n(paTile.get(), 256, 0);
                // 1 + a remainder below 65535 lies in 1 to 65535, so a listed position is never
                // zero by accident. The generator runs on from level to level, so the positions
                // stay but the values change.
                for (auto [r, c] : o.vecSet)
                    paTile[16 * r + c] = static_cast<unsigned short>(1 + oRandom() % 65535);
                YSimd::STileBounds oBounds{
                    {o.aStart[0], o.aStart[1]}, {o.aStart[2], o.aStart[3]}, o.usOriginX, o.usOriginY};
                unsigned short aExpected[4] = {
                    static_cast<unsigned short>(o.aStart[0]), static_cast<unsigned short>(o.aStart[1]),
                    static_cast<unsigned short>(o.aStart[2]), static_cast<unsigned short>(o.aStart[3])};
                for (auto [r, c] : o.vecSet)
                {
                    // The column belongs to x and the row to y; the cast back to 16 bits makes the
                    // sum wrap.
                    const unsigned short x = static_cast<unsigned short>(o.usOriginX + c),
                                         y = static_cast<unsigned short>(o.usOriginY + r);
                    // The comparison is unsigned and made after the wrap, so a wrapped 1 counts as
                    // smaller than FFF9h.
                    aExpected[0] = std::min(aExpected[0], x);
                    aExpected[1] = std::min(aExpected[1], y);
                    aExpected[2] = std::max(aExpected[2], x);
                    aExpected[3] = std::max(aExpected[3], y);
                }
                SSlice oSlice;
                const std::vector<unsigned short> vec = vecExpected(oSlice, 16, paTile.get(), s_pfnCopy);
                YSimd::CopyTileOutU16WithBounds(oSlice.pWindow(16), paTile.get(), SSlice::nRowStrideBytes,
                                                &oBounds);
                ASSERT_EQ(oSlice.vec, vec);
                // The upper halves of the bounds are cut off on both sides and so are not checked.
                ASSERT_EQ(static_cast<unsigned short>(oBounds.aMin[0]), aExpected[0]);
                ASSERT_EQ(static_cast<unsigned short>(oBounds.aMin[1]), aExpected[1]);
                ASSERT_EQ(static_cast<unsigned short>(oBounds.aMax[0]), aExpected[2]);
                ASSERT_EQ(static_cast<unsigned short>(oBounds.aMax[1]), aExpected[3]);
                // The origin is input only and must come back unchanged.
                ASSERT_EQ(oBounds.usOriginX, o.usOriginX);
                ASSERT_EQ(oBounds.usOriginY, o.usOriginY);
            }
        });
    // The examples of the slice extraction, read as it reads them.
    std::fill_n(paTile.get(), 256, 0);
    // Row 3, column 5 with origin (32, 48) gives x = 32 + 5 = 37 and y = 48 + 3 = 51, and a single
    // value makes minimum and maximum equal.
    paTile[16 * 3 + 5] = 9;
    YSimd::STileBounds oBounds{{0xFFFF, 0xFFFF}, {0, 0}, 32, 48};
    SSlice oSlice;
    YSimd::CopyTileOutU16WithBounds(oSlice.pWindow(0), paTile.get(), SSlice::nRowStrideBytes, &oBounds);
    EXPECT_EQ(oBounds.aMin[0] & 0xFFFF, 37u);
    EXPECT_EQ(oBounds.aMin[1] & 0xFFFF, 51u);
    EXPECT_EQ(oBounds.aMax[0] & 0xFFFF, 37u);
    EXPECT_EQ(oBounds.aMax[1] & 0xFFFF, 51u);
}
