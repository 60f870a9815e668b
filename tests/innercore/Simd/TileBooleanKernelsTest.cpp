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
    std::unique_ptr<uint16_t[], SFree> pa;

    SWindow(uint64_t nStrideIn, uint64_t nWidthIn, uint64_t nRowsIn, uint16_t usGap)
        : nStride(nStrideIn), nWidth(nWidthIn), nRows(nRowsIn), pa(paAligned<uint16_t>(nStrideIn * nRowsIn))
    {
        std::fill_n(pa.get(), nStride * nRows, usGap);
    }
    uint16_t& At(uint64_t r, uint64_t c) { return pa[r * nStride + c]; }
    void Fill(uint16_t us)
    {
        for (uint64_t r = 0; r < nRows; ++r)
            std::fill_n(&At(r, 0), nWidth, us);
    }
};

struct SBooleanCase
{
    const char* pszName;
    void (*pfn)(uint16_t*, const uint16_t*, uint64_t);
    uint16_t (*pfnScalar)(uint16_t d, uint16_t s);
};

const SBooleanCase s_aBooleans[] = {
    {"UnionTileU16", YSimd::UnionTileU16, [](uint16_t d, uint16_t s) { return std::max(d, s); }},
    {"SubtractTileU16", YSimd::SubtractTileU16,
     [](uint16_t d, uint16_t s) { return std::min<uint16_t>(d, uint16_t(65535 - s)); }},
    {"IntersectTileU16", YSimd::IntersectTileU16, [](uint16_t d, uint16_t s) { return std::min(d, s); }},
    {"AbsDiffTileU16", YSimd::AbsDiffTileU16,
     [](uint16_t d, uint16_t s) { return uint16_t(d > s ? d - s : s - d); }},
    {"SubSatTileU16", YSimd::SubSatTileU16,
     [](uint16_t d, uint16_t s) { return uint16_t(d > s ? d - s : 0); }},
};

class TileBoolean : public ::testing::TestWithParam<SBooleanCase>
{
};

struct STestCase
{
    const char* pszName;
    uint64_t (*pfn)(const uint16_t*, uint64_t, uint16_t);
    bool (*pfnScalar)(uint16_t x, uint16_t v);
    bool bPlane;
};

const STestCase s_aTests[] = {
    {"bAnyGreaterU16Plane256", YSimd::bAnyGreaterU16Plane256, [](uint16_t x, uint16_t v) { return x > v; },
     true},
    {"bAnyLessU16Plane256", YSimd::bAnyLessU16Plane256, [](uint16_t x, uint16_t v) { return x < v; }, true},
    {"bAnyNotEqualU16Plane256", YSimd::bAnyNotEqualU16Plane256, [](uint16_t x, uint16_t v) { return x != v; },
     true},
    {"bAnyGreaterU16Tile16", YSimd::bAnyGreaterU16Tile16, [](uint16_t x, uint16_t v) { return x > v; },
     false},
    {"bAnyLessU16Tile16", YSimd::bAnyLessU16Tile16, [](uint16_t x, uint16_t v) { return x < v; }, false},
    {"bAnyNotEqualU16Tile16", YSimd::bAnyNotEqualU16Tile16, [](uint16_t x, uint16_t v) { return x != v; },
     false},
};

class ThresholdTest : public ::testing::TestWithParam<STestCase>
{
};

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
    std::vector<std::vector<uint16_t>> vecTiles, vecWindows;
    for (uint16_t us : {uint16_t(0), uint16_t(0xFFFF)})
    {
        vecTiles.emplace_back(256, us);
        vecWindows.emplace_back(256, us);
    }
    for (int k = 0; k < 4; ++k)
    {
        vecTiles.emplace_back(256);
        FillEdge(vecTiles.back().data(), 256, oRandom);
        vecWindows.emplace_back(256);
        FillEdge(vecWindows.back().data(), 256, oRandom);
    }
    auto paTile = paAligned<uint16_t>(256);
    RunAtEveryLevel(o.pszName,
                    [&]
                    {
                        for (const auto& vecD : vecTiles)
                            for (const auto& vecS : vecWindows)
                                for (uint16_t usGap : {uint16_t(0), uint16_t(0xFFFF)})
                                {
                                    SWindow oWindow(SWindow::nTileStride, 16, 16, usGap);
                                    for (int i = 0; i < 256; ++i)
                                        oWindow.At(i / 16, i % 16) = vecS[i];
                                    std::copy(vecD.begin(), vecD.end(), paTile.get());
                                    o.pfn(paTile.get(), oWindow.pa.get(), oWindow.nStride);
                                    for (int i = 0; i < 256; ++i)
                                        ASSERT_EQ(paTile[i], o.pfnScalar(vecD[i], vecS[i])) << "at " << i;
                                }
                    });
}

INSTANTIATE_TEST_SUITE_P(Simd, TileBoolean, ::testing::ValuesIn(s_aBooleans), strName);

TEST(TileBoolean, EdgeValues)
{
    auto paTile = paAligned<uint16_t>(256);
    SWindow oWindow(SWindow::nTileStride, 16, 16, 0);
    auto Apply = [&](void (*pfn)(uint16_t*, const uint16_t*, uint64_t), uint16_t d, uint16_t s)
    {
        std::fill_n(paTile.get(), 256, d);
        oWindow.Fill(s);
        pfn(paTile.get(), oWindow.pa.get(), oWindow.nStride);
        return paTile[17];
    };
    EXPECT_EQ(Apply(YSimd::SubtractTileU16, 40000, 30000), 35535);
    EXPECT_EQ(Apply(YSimd::SubtractTileU16, 40000, 65535), 0);
    EXPECT_EQ(Apply(YSimd::AbsDiffTileU16, 0, 65535), 65535);
    EXPECT_EQ(Apply(YSimd::AbsDiffTileU16, 65535, 0), 65535);
    EXPECT_EQ(Apply(YSimd::SubSatTileU16, 100, 100), 0);
    EXPECT_EQ(Apply(YSimd::IntersectTileU16, 0x8001, 65535), 0x8001);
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
                        for (uint16_t v : {uint16_t(0), uint16_t(1), uint16_t(0x7FFF), uint16_t(0x8000),
                                           uint16_t(0xFFFF), uint16_t(0x1234)})
                            for (int iDelta : {0, 1, -1, 0x8000})
                                for (int iPlace = 0; iPlace < 4; ++iPlace)
                                {
                                    // The gap holds the value most likely to be taken for a match.
                                    const uint16_t usGap = uint16_t(v ^ 0x8000);
                                    SWindow oWindow(nStride, nSide, nSide, usGap);
                                    oWindow.Fill(v);
                                    const uint64_t r = iPlace == 0 ? nSide - 1 : oRandom() % nSide;
                                    const uint64_t c = iPlace == 0 ? nSide - 1 : oRandom() % nSide;
                                    const uint16_t x = uint16_t(v + iDelta);
                                    oWindow.At(r, c) = x;
                                    const bool bExpected = o.pfnScalar(x, v);
                                    ASSERT_EQ(o.pfn(oWindow.pa.get(), nStride, v) != 0, bExpected)
                                        << "v " << v << ", x " << x << " at (" << r << ", " << c << ")";
                                }
                        // Random windows: the result is whether any value passes.
                        for (int k = 0; k < 6; ++k)
                        {
                            SWindow oWindow(nStride, nSide, nSide, 0);
                            const uint16_t v = usEdgeValue(oRandom);
                            for (uint64_t r = 0; r < nSide; ++r)
                                for (uint64_t c = 0; c < nSide; ++c)
                                    oWindow.At(r, c) = (oRandom() % 64 == 0) ? usEdgeValue(oRandom) : v;
                            bool bExpected = false;
                            for (uint64_t r = 0; r < nSide; ++r)
                                for (uint64_t c = 0; c < nSide; ++c)
                                    bExpected = bExpected || o.pfnScalar(oWindow.At(r, c), v);
                            ASSERT_EQ(o.pfn(oWindow.pa.get(), nStride, v) != 0, bExpected);
                        }
                    });
}

INSTANTIATE_TEST_SUITE_P(Simd, ThresholdTest, ::testing::ValuesIn(s_aTests), strTestName);
