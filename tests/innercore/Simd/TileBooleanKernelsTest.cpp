/*
 * Checks two families of 16-bit kernels against scalar lambdas: those that combine a 16 x 16 tile
 * in place with a strided window, and those that tell whether any value of a window passes a
 * comparison with a threshold. Two tables pair each kernel with its scalar rule, and the
 * parameterized tests run once per table entry. SWindow supplies the strided input and fills the
 * gap behind each row with values that would spoil the result if a kernel read them. A plain test
 * adds a few results worked out by hand.
 */
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/TileBooleanKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace SimdTest;

namespace
{

// A slice of rows of nStride elements; the window takes the first nWidth of nRows rows, the
// gap behind holds gap values that must never count.
struct SWindow
{
    static constexpr uint64_t nTileStride = 48;   // 96 bytes: rows stay on 32-byte boundaries
    static constexpr uint64_t nPlaneStride = 264; // 528 bytes: rows on 16-byte boundaries
    uint64_t nStride, nWidth, nRows;
    std::unique_ptr<unsigned short[], SFree> pa;

    // The whole buffer, window included, is first filled with the gap value, so the window has to
    // be written afterwards through At or Fill. The buffer belongs to the window and is freed with
    // it.
    SWindow(uint64_t nStrideIn, uint64_t nWidthIn, uint64_t nRowsIn, unsigned short usGap)
        : nStride(nStrideIn), nWidth(nWidthIn), nRows(nRowsIn),
          pa(paAligned<unsigned short>(nStrideIn * nRowsIn))
    {
        std::fill_n(pa.get(), nStride * nRows, usGap);
    }
    // No range check: c from nWidth up to nStride - 1 lands in the gap of row r.
    unsigned short& At(uint64_t r, uint64_t c) { return pa[r * nStride + c]; }
    // Writes only the first nWidth elements of each row and so leaves the gap as the constructor
    // set it.
    void Fill(unsigned short us)
    {
        for (uint64_t r = 0; r < nRows; ++r)
            std::fill_n(&At(r, 0), nWidth, us);
    }
};

// The kernel takes the tile, which is both input and output, then the window and its stride in
// elements. In the scalar rule d is the tile's old value and s the window's.
struct SBooleanCase
{
    const char* pszName;
    void (*pfn)(unsigned short*, const unsigned short*, uint64_t);
    unsigned short (*pfnScalar)(unsigned short d, unsigned short s);
};

// SubtractTileU16 and SubSatTileU16 are different rules. For d = 40000 and s = 30000 the first
// gives min(40000, 65535 - 30000) = 35535, the second 40000 - 30000 = 10000.
const SBooleanCase s_aBooleans[] = {
    {"UnionTileU16", YSimd::UnionTileU16, [](unsigned short d, unsigned short s) { return std::max(d, s); }},
    {"SubtractTileU16", YSimd::SubtractTileU16,
     [](unsigned short d, unsigned short s)
     { return std::min<unsigned short>(d, static_cast<unsigned short>(65535 - s)); }},
    {"IntersectTileU16", YSimd::IntersectTileU16,
     [](unsigned short d, unsigned short s) { return std::min(d, s); }},
    {"AbsDiffTileU16", YSimd::AbsDiffTileU16,
     [](unsigned short d, unsigned short s) { return static_cast<unsigned short>(d > s ? d - s : s - d); }},
    {"SubSatTileU16", YSimd::SubSatTileU16,
     [](unsigned short d, unsigned short s) { return static_cast<unsigned short>(d > s ? d - s : 0); }},
};

class TileBoolean : public ::testing::TestWithParam<SBooleanCase>
{
};

// The kernel returns nonzero when some element x of the window passes the comparison with v.
// bPlane selects a 256 x 256 window with stride 264, otherwise it is 16 x 16 with stride 48.
struct STestCase
{
    const char* pszName;
    uint64_t (*pfn)(const unsigned short*, uint64_t, unsigned short);
    bool (*pfnScalar)(unsigned short x, unsigned short v);
    bool bPlane;
};

// The comparisons are strict, so a window filled with v itself passes none of them; the tests
// below build on that.
const STestCase s_aTests[] = {
    {"bAnyGreaterU16Plane256", YSimd::bAnyGreaterU16Plane256,
     [](unsigned short x, unsigned short v) { return x > v; }, true},
    {"bAnyLessU16Plane256", YSimd::bAnyLessU16Plane256,
     [](unsigned short x, unsigned short v) { return x < v; }, true},
    {"bAnyNotEqualU16Plane256", YSimd::bAnyNotEqualU16Plane256,
     [](unsigned short x, unsigned short v) { return x != v; }, true},
    {"bAnyGreaterU16Tile16", YSimd::bAnyGreaterU16Tile16,
     [](unsigned short x, unsigned short v) { return x > v; }, false},
    {"bAnyLessU16Tile16", YSimd::bAnyLessU16Tile16, [](unsigned short x, unsigned short v) { return x < v; },
     false},
    {"bAnyNotEqualU16Tile16", YSimd::bAnyNotEqualU16Tile16,
     [](unsigned short x, unsigned short v) { return x != v; }, false},
};

class ThresholdTest : public ::testing::TestWithParam<STestCase>
{
};

// The kernel's name becomes the last part of the test name. GoogleTest needs these to be unique
// and made of letters, digits or underscores, which holds for entries named after their functions.
std::string strName(const ::testing::TestParamInfo<SBooleanCase>& o)
{
    return o.param.pszName;
}
std::string strTestName(const ::testing::TestParamInfo<STestCase>& o)
{
    return o.param.pszName;
}

} // namespace

// Every level against the scalar definition, on tiles and windows of random and edge values
// and of the constants 0 and 65535; the gap behind each window row holds values that would
// change the result if they were read.
TEST_P(TileBoolean, EqualsScalarAtEveryLevel)
{
    const SBooleanCase& o = GetParam();
    std::mt19937 oRandom(21);
    std::vector<std::vector<unsigned short>> vecTiles, vecWindows;
    for (unsigned short us : {static_cast<unsigned short>(0), static_cast<unsigned short>(0xFFFF)})
    {
        vecTiles.emplace_back(256, us);
        vecWindows.emplace_back(256, us);
    }
    // Four random tiles and windows join the two constant ones. Six tiles by six windows by two
    // gap values make 72 kernel calls each time the body runs.
    for (int k = 0; k < 4; ++k)
    {
        vecTiles.emplace_back(256);
        FillEdge(vecTiles.back().data(), 256, oRandom);
        vecWindows.emplace_back(256);
        FillEdge(vecWindows.back().data(), 256, oRandom);
    }
    auto paTile = paAligned<unsigned short>(256);
    RunAtEveryLevel(o.pszName,
                    [&]
                    {
                        for (const auto& vecD : vecTiles)
                            for (const auto& vecS : vecWindows)
                                for (unsigned short usGap :
                                     {static_cast<unsigned short>(0), static_cast<unsigned short>(0xFFFF)})
                                {
                                    // Both gap values are needed, since each is harmless to some
                                    // kernels: a stray 0 does not change a union but empties an
                                    // intersection, and 65535 does the reverse.
                                    SWindow oWindow(SWindow::nTileStride, 16, 16, usGap);
                                    for (int i = 0; i < 256; ++i)
                                        oWindow.At(i / 16, i % 16) = vecS[i];
                                    // The kernel overwrites the tile, so it is loaded again for
                                    // each call, and the expected values come from vecD, which
                                    // stays untouched.
                                    std::copy(vecD.begin(), vecD.end(), paTile.get());
                                    o.pfn(paTile.get(), oWindow.pa.get(), oWindow.nStride);
                                    for (int i = 0; i < 256; ++i)
                                        ASSERT_EQ(paTile[i], o.pfnScalar(vecD[i], vecS[i])) << "at " << i;
                                }
                    });
}

// ValuesIn takes the whole table, so a kernel added to s_aBooleans is tested without further
// changes.
INSTANTIATE_TEST_SUITE_P(Simd, TileBoolean, ::testing::ValuesIn(s_aBooleans), strName);

// The parameterized suite is registered as Simd/TileBoolean, so this plain TEST can share the
// name. It calls the kernels directly, outside RunAtEveryLevel.
TEST(TileBoolean, EdgeValues)
{
    auto paTile = paAligned<unsigned short>(256);
    SWindow oWindow(SWindow::nTileStride, 16, 16, 0);
    auto Apply =
        [&](void (*pfn)(unsigned short*, const unsigned short*, uint64_t), unsigned short d, unsigned short s)
    {
        std::fill_n(paTile.get(), 256, d);
        oWindow.Fill(s);
        pfn(paTile.get(), oWindow.pa.get(), oWindow.nStride);
        // Element 17 is row 1, column 1. A kernel that ignored the stride would combine it with
        // element 17 of the window buffer, which lies in the gap and holds 0.
        return paTile[17];
    };
    // 65535 - 30000 = 35535 is below 40000 and wins the minimum; in the next line a full source
    // leaves 65535 - 65535 = 0.
    EXPECT_EQ(Apply(YSimd::SubtractTileU16, 40000, 30000), 35535);
    EXPECT_EQ(Apply(YSimd::SubtractTileU16, 40000, 65535), 0);
    // The largest difference in both directions: it needs all 16 bits, and a plain subtraction
    // would wrap in one of them.
    EXPECT_EQ(Apply(YSimd::AbsDiffTileU16, 0, 65535), 65535);
    EXPECT_EQ(Apply(YSimd::AbsDiffTileU16, 65535, 0), 65535);
    EXPECT_EQ(Apply(YSimd::SubSatTileU16, 100, 100), 0);
    EXPECT_EQ(Apply(YSimd::IntersectTileU16, 0x8001, 65535), 0x8001);
    // As signed numbers 8000h is below 7FFFh, so a signed maximum would return the wrong one.
    EXPECT_EQ(Apply(YSimd::UnionTileU16, 0x7FFF, 0x8000), 0x8000);
}

// Every level against a scalar scan of the window, on uniform windows with one value changed
// anywhere (the last column of the last row above all), for values around the signed and
// unsigned edges.
TEST_P(ThresholdTest, EqualsScalarAtEveryLevel)
{
    const STestCase& o = GetParam();
    const uint64_t nSide = o.bPlane ? 256 : 16;
    const uint64_t nStride = o.bPlane ? SWindow::nPlaneStride : SWindow::nTileStride;
    std::mt19937 oRandom(o.bPlane ? 5 : 6);
    RunAtEveryLevel(o.pszName,
                    [&]
                    {
                        // The thresholds include both ends of the range and the two values on
                        // either side of the sign bit, where signed and unsigned comparisons
                        // disagree.
                        for (unsigned short v :
                             {static_cast<unsigned short>(0), static_cast<unsigned short>(1),
                              static_cast<unsigned short>(0x7FFF), static_cast<unsigned short>(0x8000),
                              static_cast<unsigned short>(0xFFFF), static_cast<unsigned short>(0x1234)})
                            for (int iDelta : {0, 1, -1, 0x8000})
                                for (int iPlace = 0; iPlace < 4; ++iPlace)
                                {
                                    // The gap holds the value most likely to be taken for a match.
                                    const unsigned short usGap = static_cast<unsigned short>(v ^ 0x8000);
                                    // Flipping the top bit puts the gap on the far side of v:
                                    // 8000h for v = 0, which a greater-than kernel would report,
                                    // and 7FFFh for v = FFFFh, which a less-than kernel would.
                                    SWindow oWindow(nStride, nSide, nSide, usGap);
                                    oWindow.Fill(v);
                                    // Place 0 is the very last element, which a loop that stops
                                    // early would miss; the other three places are random.
                                    const uint64_t r = iPlace == 0 ? nSide - 1 : oRandom() % nSide;
                                    const uint64_t c = iPlace == 0 ? nSide - 1 : oRandom() % nSide;
                                    // The cast wraps at 16 bits: v = FFFFh with delta 1 gives 0,
                                    // and v = 0 with delta -1 gives FFFFh. Delta 0 leaves the
                                    // window uniform, so the answer must be no.
                                    const unsigned short x = static_cast<unsigned short>(v + iDelta);
                                    oWindow.At(r, c) = x;
                                    // All other elements equal v and cannot pass, so the one
                                    // changed element decides the whole result.
                                    const bool bExpected = o.pfnScalar(x, v);
                                    ASSERT_EQ(o.pfn(oWindow.pa.get(), nStride, v) != 0, bExpected)
                                        << "v " << v << ", x " << x << " at (" << r << ", " << c << ")";
                                }
                        // Random windows: the result is whether any value passes.
                        for (int k = 0; k < 6; ++k)
                        {
                            SWindow oWindow(nStride, nSide, nSide, 0);
                            const unsigned short v = usEdgeValue(oRandom);
                            // About one element in 64 is replaced, roughly 4 in a tile and 1024 in
                            // a plane; the rest equal v and cannot pass.
                            for (uint64_t r = 0; r < nSide; ++r)
                                for (uint64_t c = 0; c < nSide; ++c)
                                    oWindow.At(r, c) = (oRandom() % 64 == 0) ? usEdgeValue(oRandom) : v;
                            bool bExpected = false;
                            // The scan covers the window's columns only, so the expected result
                            // does not depend on the gap.
                            for (uint64_t r = 0; r < nSide; ++r)
                                for (uint64_t c = 0; c < nSide; ++c)
                                    bExpected = bExpected || o.pfnScalar(oWindow.At(r, c), v);
                            ASSERT_EQ(o.pfn(oWindow.pa.get(), nStride, v) != 0, bExpected);
                        }
                    });
}

// Planes and tiles share this one suite, since bPlane travels with each table entry and sets the
// window's size and stride.
INSTANTIATE_TEST_SUITE_P(Simd, ThresholdTest, ::testing::ValuesIn(s_aTests), strTestName);
