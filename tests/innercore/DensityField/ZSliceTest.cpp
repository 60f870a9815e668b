/*
 * Exercises the operations on 2D density slices: lookups, statistics, level changes, blur,
 * offsetting, expansion, combination, resampling and rotation, and finally the line filters for
 * blurring. Most tests build small slices with two helpers, one that fills a rectangle and one
 * that writes a voxel and marks the cached statistics stale. Expected values are worked out by
 * hand or come from slower reference code in this test. Rows can be longer than the slice is wide,
 * so several tests check whether the padding takes part. Rectangles are half open throughout.
 */
#include "DensityField/ZSlice.h"
#include "SparseField/32BitColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using Kv::CDensityField;
using Slice = Kv::CDensityField::CZSlice;

namespace
{

const Kv::CVoxelSize s_oSliceVoxelSize(10.0f);

// Sets the background explicitly as well, because lookups outside the rectangle return it.
std::shared_ptr<Slice> poSlice(int x0, int y0, int x1, int y1, unsigned short tFill)
{
    auto po = std::make_shared<Slice>(TYIntegerRect<int>({x0, y0}, {x1, y1}), s_oSliceVoxelSize);
    po->Fill(tFill);
    po->m_tBackground = 0;
    return po;
}

// Takes slice coordinates and turns x into an index from the row start; y goes to ptRow unchanged.
// The point must lie inside the rectangle, as nothing is checked. Invalidating afterwards makes
// the next query of the statistics count again.
void Set(Slice& o, int x, int y, unsigned short t)
{
    o.ptRow(y)[x - o.m_rc.vecMin.x] = t;
    o.InvalidateStatistics();
}

} // namespace

TEST(ZSlice, GeometryAlignmentAndLookups)
{
    auto po = poSlice(-3, 5, 30, 12, 7);
    // The stride counts values, not bytes.
    EXPECT_EQ(64u, po->m_nStride); // 33 values round up to 64
    EXPECT_EQ(7, po->m_iHeight);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(po->m_ptValues) % 64);
    Set(*po, -3, 5, 100);
    Set(*po, -2, 5, 201);
    po->m_tBackground = 9;
    EXPECT_EQ(100, po->tGetValue({-3, 5}));
    // One column left of the rectangle and one row past its end: y = 12 is already outside, so
    // both give the background.
    EXPECT_EQ(9, po->tGetValue({-4, 5}));
    EXPECT_EQ(9, po->tGetValue({0, 12}));
    EXPECT_EQ(100, po->fBilinearValue(-3.0f, 5.0f, false, false));
    // Halfway between 100 and 201 is 150.5, and the fraction is dropped.
    EXPECT_EQ(150, po->fBilinearValue(-2.5f, 5.0f, false, false)); // truncated mean
    EXPECT_EQ(9, po->fBilinearValue(-10.0f, 5.0f, false, false));
    // Wrapping brings column x1 back to x0.
    EXPECT_EQ(100, po->fBilinearValue(30.0f, 5.0f, true, false));

    Kv::TZSlice<float> oFloats(TYIntegerRect<int>({0, 0}, {17, 2}), s_oSliceVoxelSize);
    EXPECT_EQ(32u, oFloats.m_nStride);
    oFloats.ptRow(1)[16] = 2.5f;
    Kv::TZSlice<float> oCopy(oFloats);
    EXPECT_EQ(2.5f, oCopy.ptRow(1)[16]);
    Kv::TZSlice<Kv::S32BitColor> oColours(TYIntegerRect<int>({0, 0}, {0, 0}), s_oSliceVoxelSize);
    EXPECT_EQ(0u, oColours.m_nStride);
}

TEST(ZSlice, StatisticsIslandsAndDistances)
{
    auto po = poSlice(0, 0, 8, 8, 0);
    po->UpdateStatistics();
    EXPECT_EQ(0u, po->m_nAboveHalf);
    EXPECT_EQ(0u, po->m_nLargestIsland);
    // Without any island the smallest size keeps the highest 32-bit value, so a caller must check
    // the count before using it.
    EXPECT_EQ(0xFFFFFFFFu, po->m_nSmallestIsland);
    EXPECT_TRUE(po->m_rcContent.bIsEmpty());
    EXPECT_EQ(0, po->liMaxSqrDistanceToCenter());

    // Diagonal neighbours are two islands; a U shape joins through its bottom row.
    Set(*po, 1, 1, 0x8000);
    Set(*po, 2, 2, 0xFFFF);
    for (int y = 4; y < 7; ++y)
    {
        Set(*po, 4, y, 0x9000);
        Set(*po, 6, y, 0x9000);
    }
    Set(*po, 5, 6, 0x9000);
    // One step below half: it counts neither as a voxel above half nor towards the content
    // rectangle, which therefore starts at (1, 1).
    Set(*po, 0, 0, 0x7FFF);
    po->UpdateStatistics();
    // Two single voxels plus the U of 3 + 3 + 1 make 9; the U alone is the largest island with 7.
    EXPECT_EQ(9u, po->m_nAboveHalf);
    EXPECT_EQ(7u, po->m_nLargestIsland);
    EXPECT_EQ(1u, po->m_nSmallestIsland);
    EXPECT_EQ(TYIntegerRect<int>({1, 1}, {7, 7}), po->m_rcContent);
    // The centre is the coordinate origin, not the middle of the slice. The farthest counted voxel
    // is (6, 6), giving 6^2 + 6^2 = 72.
    EXPECT_EQ(36 + 36, po->liMaxSqrDistanceToCenter());
    // The nearest content column is 1, and 1.5 voxels at 0.1 units each are 0.15.
    EXPECT_NEAR(0.15f, po->m_vecMinDistancesToCenter.x, 1e-6);
    // Changes make the figures stale.
    Set(*po, 7, 7, 0xFFFF);
    EXPECT_FALSE(po->m_bStatisticsValid);
    // The query refreshes stale figures by itself: the new voxel (7, 7) gives 49 + 49.
    EXPECT_EQ(98, po->liMaxSqrDistanceToCenter());
}

TEST(ZSlice, LevelsStretchAndNormalize)
{
    auto poEmpty = poSlice(0, 0, 0, 0, 0);
    // Both start at 1 so that the values expected for an empty slice must have been written. That
    // result is a reversed range, minimum above maximum.
    unsigned short tMin = 1, tMax = 1;
    poEmpty->StretchLevels(tMin, tMax);
    EXPECT_EQ(65535, tMin);
    EXPECT_EQ(0, tMax);

    auto po = poSlice(0, 0, 3, 1, 1500);
    po->m_ptValues[3] = 9; // padding takes no part in the range
    Set(*po, 0, 0, 1000);
    Set(*po, 2, 0, 2000);
    po->StretchLevels(tMin, tMax);
    EXPECT_EQ(1000, tMin);
    EXPECT_EQ(2000, tMax);
    // Equal limits mean that the range is taken from the data. 1500 lies halfway between 1000 and
    // 2000, and 32767.5 is cut to 32767.
    po->NormalizeLevels(0, 0);
    EXPECT_EQ(0, po->tGetValue({0, 0}));
    EXPECT_EQ(32767, po->tGetValue({1, 0}));
    EXPECT_EQ(65535, po->tGetValue({2, 0}));

    // Rows without padding are scanned as one run with a tail.
    auto poWide = poSlice(0, 0, 64, 3, 500);
    Set(*poWide, 10, 0, 100);
    // The slice holds 64 x 3 = 192 values and this is the last of them, index 191.
    Set(*poWide, 63, 2, 900); // in the tail past 128 values
    poWide->StretchLevels(tMin, tMax);
    EXPECT_EQ(100, tMin);
    EXPECT_EQ(900, tMax);
    poWide->NormalizeLevels(100, 900);
    EXPECT_EQ(65535, poWide->tGetValue({63, 2}));
    EXPECT_EQ(32767, poWide->tGetValue({0, 1}));

    auto poConstant = poSlice(0, 0, 5, 5, 1234);
    // A constant slice has a range of zero width, which must not lead to a division by zero; the
    // full range 0 to 65535 maps each value to itself.
    poConstant->NormalizeLevels(0, 0);
    poConstant->NormalizeLevels(0, 65535);
    EXPECT_EQ(1234, poConstant->tGetValue({2, 2}));
}

// Reference line filter in double precision, edges clamped to the line: the integrated
// Gaussian over the same taps, or five box passes of the widths the blur derives.
static std::vector<double> adReferenceFilter(const std::vector<double>& aIn, float fSigma)
{
    // Positions before the start or past the end read the first or last value, so the line acts as
    // if its ends were repeated.
    auto fnClamped = [](const std::vector<double>& a, long i)
    { return a[size_t(std::clamp<long>(i, 0, long(a.size()) - 1))]; };
    // Zero taps selects the box passes. The sigmas tested give 3, 7 and 11 taps, and 3.0 takes the
    // boxes.
    const int nTaps = fSigma < 0.6f    ? 3
                      : fSigma < 1.0f  ? 5
                      : fSigma < 1.4f  ? 7
                      : fSigma < 1.8f  ? 9
                      : fSigma <= 2.2f ? 11
                                       : 0;
    if (nTaps)
    {
        std::vector<double> aW(static_cast<size_t>(nTaps));
        double dSum = 0;
        for (int i = 0; i < nTaps; ++i)
        {
            // The tap count is odd, so t runs evenly around 0. Each weight is the area of the
            // Gaussian from t - 0.5 to t + 0.5, not its height at t.
            const double t = i - nTaps / 2;
            const double s = fSigma * std::sqrt(2.0);
            dSum += aW[size_t(i)] = 0.5 * (std::erf((t + 0.5) / s) - std::erf((t - 0.5) / s));
        }
        std::vector<double> aOut(aIn.size());
        for (long x = 0; x < long(aIn.size()); ++x)
        {
            double d = 0;
            // Dividing by the sum makes up for the tails cut off beyond the taps, so a constant
            // line keeps its value.
            for (int i = 0; i < nTaps; ++i)
                d += aW[size_t(i)] / dSum * fnClamped(aIn, x + i - nTaps / 2);
            aOut[size_t(x)] = d;
        }
        return aOut;
    }
    // A box of width w has variance (w^2 - 1) / 12, so five of them match sigma when 12 sigma^2 =
    // 5 (w^2 - 1). The root is rounded down to an odd width, since an even box has no centre. For
    // sigma 3: 12 x 9 = 108, the root of 22.6 is 4.75, then 4, then 3.
    const double dVar12 = 12.0 * fSigma * fSigma;
    int w = int(std::floor(std::sqrt(dVar12 / 5.0 + 1.0)));
    if (w % 2 == 0)
        --w;
    // The number of passes that use the narrow width; the others use w + 2 to make up the missing
    // variance. For sigma 3 this is -12 / -16 = 0.75, rounded to 1, so one pass of 3 and four of
    // 5.
    const int m = int(std::lround((dVar12 - 5.0 * w * w - 20.0 * w - 15.0) / (-4.0 * w - 4.0)));
    std::vector<double> a = aIn;
    for (int k = 0; k < 5; ++k)
    {
        const int nWidth = k < m ? w : w + 2;
        std::vector<double> aOut(a.size());
        for (long x = 0; x < long(a.size()); ++x)
        {
            double d = 0;
            // Division truncates towards zero, so -3 / 2 is -1 and the loop covers exactly nWidth
            // values.
            for (int i = -nWidth / 2; i <= nWidth / 2; ++i)
                d += fnClamped(a, x + i);
            aOut[size_t(x)] = d / nWidth;
        }
        // Each pass filters the result of the one before; five boxes in a row come close to a
        // Gaussian.
        a = aOut;
    }
    return a;
}

// The blur against the reference: rows over the whole stride (the padding holds 0 here),
// columns over the height rounded up to 16 with the last row repeated; within a few steps.
TEST(ZSlice, GaussianBlurMatchesReference)
{
    for (float fSigma : {0.5f, 1.2f, 2.0f, 3.0f})
    {
        // The width of 40 leaves padding in each row, and the height is filtered as 48 rows.
        const int w = 40, h = 37; // the height is no multiple of 16
        auto po = poSlice(0, 0, w, h, 0);
        for (int y = 10; y < 25; ++y)
            for (int x = 12; x < 30; ++x)
                Set(*po, x, y, 60000);
        Set(*po, 5, 33, 65535);
        // The last column of the last row, where both the zero padding on the right and the
        // repeated row below enter the result.
        Set(*po, 39, 36, 65535);
        const int nStride = int(po->m_nStride);
        std::vector<std::vector<double>> aRows(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
        {
            std::vector<double> aLine(size_t(nStride), 0.0);
            for (int x = 0; x < w; ++x)
                aLine[size_t(x)] = po->tGetValue({x, y});
            // Rows come first and the columns work on their result, unrounded, so the reference
            // rounds nowhere while the blur may differ by a few steps.
            aRows[size_t(y)] = adReferenceFilter(aLine, fSigma);
        }
        std::vector<std::vector<double>> aCols(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
        {
            // Columns run over the height rounded up to 16, the last row repeated.
            std::vector<double> aLine(static_cast<size_t>((h + 15) / 16 * 16));
            for (int y = 0; y < int(aLine.size()); ++y)
                aLine[size_t(y)] = aRows[size_t(std::min(y, h - 1))][size_t(x)];
            aCols[size_t(x)] = adReferenceFilter(aLine, fSigma);
        }
        // The blur works in place, so the reference has to be complete before this call.
        po->GaussianBlur(fSigma);
        double dWorst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dWorst = std::max(dWorst, std::fabs(aCols[size_t(x)][size_t(y)] - po->tGetValue({x, y})));
        // The tolerance is 12 steps out of 65535.
        EXPECT_LT(dWorst, 12.0) << "sigma " << fSigma;
        EXPECT_FALSE(po->m_bStatisticsValid);
    }
}

TEST(ZSlice, OffsetByDistance)
{
    // Distance 0: empty and partly filled values stay, a full value next to u = 20000 along
    // an axis becomes u + 18918.
    auto po = poSlice(0, 0, 256, 256, 0);
    for (int y = 100; y < 110; ++y)
        for (int x = 100; x < 110; ++x)
            Set(*po, x, y, 65535);
    Set(*po, 99, 105, 20000);
    const TYIntegerRect<int> rcBefore = po->m_rc;
    // Even a distance of 0 is not a plain copy: full voxels at the border are recomputed from
    // their partly filled neighbours, while deep inside they stay full.
    po->OffsetByDistance(0.0);
    EXPECT_EQ(rcBefore, po->m_rc);
    EXPECT_EQ(20000, po->tGetValue({99, 105}));
    EXPECT_EQ(0, po->tGetValue({98, 105}));
    // 18918 is the density change over one voxel along an axis: 32767.5 steps per voxel diagonal,
    // divided by the root of 3.
    EXPECT_EQ(20000 + 18918, po->tGetValue({100, 105}));
    EXPECT_EQ(65535, po->tGetValue({105, 105}));

    // Growing content that touches the rectangle grows the rectangle, brick aligned.
    auto poEdge = poSlice(0, 0, 256, 256, 0);
    for (int y = 0; y < 256; ++y)
        Set(*poEdge, 255, y, 40000);
    poEdge->OffsetByDistance(0.5); // 5 voxels: border 8
    // Content in column 255 and rows 0 to 255 with a border of 8 reaches x 247 to 264 and y -8 to
    // 264. Rounded out to multiples of 256 this adds one brick to the right, one below and one
    // above, and none on the left.
    EXPECT_EQ(TYIntegerRect<int>({0, -256}, {512, 512}), poEdge->m_rc);
    // 5 voxels are 94590 density units; each axis step costs 18918.
    EXPECT_EQ(65535, poEdge->tGetValue({255, 100}));
    // Seven steps from the source leave 40000 - 132426 + 94590 = 2164. The eighth step would give
    // -16754, so the next column is clamped to 0, just as the source column is clamped to 65535.
    EXPECT_EQ(40000 - 7 * 18918 + 94590, poEdge->tGetValue({262, 100}));
    EXPECT_EQ(0, poEdge->tGetValue({263, 100}));
}

TEST(ZSlice, ExpandedCopiesByEdgeMode)
{
    // The voxels are numbered 1 to 6 row by row, so a value tells which voxel was copied.
    auto po = poSlice(0, 0, 3, 2, 0);
    unsigned short t = 1;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            Set(*po, x, y, t++);
    po->m_tBackground = 77;
    const TYIntegerRect<int> rcBig({-2, -1}, {5, 3});
    // The two modes apply to x and y separately: 0 fills with the background, 1 wraps around and 2
    // repeats the edge voxel.
    auto po0 = po->poExpandedCopy(rcBig, 0, 0);
    EXPECT_EQ(77, po0->tGetValue({-2, -1}));
    EXPECT_EQ(77, po0->m_tBackground);
    EXPECT_EQ(5, po0->tGetValue({1, 1}));
    auto po1 = po->poExpandedCopy(rcBig, 1, 1);
    EXPECT_EQ(po->tGetValue({1, 1}), po1->tGetValue({-2, -1})); // (-2 mod 3, -1 mod 2)
    EXPECT_EQ(po->tGetValue({0, 0}), po1->tGetValue({3, 2}));
    auto po2 = po->poExpandedCopy(rcBig, 2, 2);
    EXPECT_EQ(po->tGetValue({0, 0}), po2->tGetValue({-2, -1}));
    EXPECT_EQ(po->tGetValue({2, 1}), po2->tGetValue({4, 2}));
    auto poRowsOnly = po->poExpandedCopy(rcBig, 2, 0);
    // Row -1 is outside in y, where mode 0 applies, so the background wins although x would repeat
    // the edge. In row 1 only x is outside, and column 4 reads column 2.
    EXPECT_EQ(77, poRowsOnly->tGetValue({-2, -1}));
    EXPECT_EQ(po->tGetValue({2, 1}), poRowsOnly->tGetValue({4, 1}));

    po->ExpandTo(TYIntegerRect<int>({1, 1}, {2, 2}), 0, 0); // inside: nothing happens
    EXPECT_EQ(TYIntegerRect<int>({0, 0}, {3, 2}), po->m_rc);
    po->ExpandTo(rcBig, 1, 0);
    EXPECT_EQ(rcBig, po->m_rc);
    // Column 4 wraps to column 1. The row is inside, so the different y mode makes no difference
    // to the comparison.
    EXPECT_EQ(po1->tGetValue({4, 0}), po->tGetValue({4, 0}));
}

TEST(ZSlice, CombinedSlicesAgainstReference)
{
    auto poA = poSlice(0, 0, 40, 30, 0);
    auto poB = poSlice(-5, 2, 20, 12, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            Set(*poA, x, y, static_cast<unsigned short>((x * 1500 + y * 700) % 65536));
    for (int y = 2; y < 12; ++y)
        for (int x = -5; x < 20; ++x)
            Set(*poB, x, y, static_cast<unsigned short>(65535 - (x + 5) * 2000 - y * 300));
    const TY2IntVector<int> vecOffset(7, -3);
    for (int q = 0; q < 4; ++q)
        for (int iRule = 0; iRule < 5; ++iRule)
        {
            auto poC = poA->poCombinedWith(poB.get(), iRule, q, vecOffset);
            if (!poC)
            {
                // Two half turns of a quarter each put the second slice in rows -14 to -5 after
                // the offset, below the first one, so there the intersection has nothing to
                // return.
                EXPECT_EQ(2, iRule) << "only an intersection without overlap is empty";
                continue;
            }
            // Samples every second column and third row, including places outside both inputs,
            // where the operands are taken as 0.
            for (int y = -40; y < 50; y += 3)
                for (int x = -40; x < 60; x += 2)
                {
                    if (x < poC->m_rc.vecMin.x || x >= poC->m_rc.vecMax.x || y < poC->m_rc.vecMin.y ||
                        y >= poC->m_rc.vecMax.y)
                        continue;
                    // Undo the placement: turn (x, y) - offset back by q quarter turns.
                    int sx = x - vecOffset.x, sy = y - vecOffset.y;
                    for (int k = 0; k < q; ++k)
                    {
                        const int t = sx;
                        // One inverse quarter turn takes (x, y) to (y, -x). The offset has to be
                        // removed before this, because placement turns first and shifts
                        // afterwards.
                        sx = sy;
                        sy = -t;
                    }
                    const bool bInA = x >= 0 && x < 40 && y >= 0 && y < 30;
                    const bool bInB = sx >= -5 && sx < 20 && sy >= 2 && sy < 12;
                    const unsigned short a = bInA ? poA->tGetValue({x, y}) : 0;
                    const unsigned short b = bInB ? poB->tGetValue({sx, sy}) : 0;
                    // The expected value uses the same per-voxel operator as the slices, so this
                    // checks the placement and the choice of operands rather than the operator
                    // itself.
                    ASSERT_EQ(Kv::tBoolean<unsigned short>(a, b, Kv::EBooleanOp(iRule)),
                              poC->tGetValue({x, y}))
                        << "rule " << iRule << " q " << q << " at " << x << "," << y;
                }
            if (iRule == 1 || iRule == 4)
            {
                // These two rules keep the first slice's rectangle, grown to whole bricks; the
                // second slice adds no area, wherever it lies.
                EXPECT_EQ(TYIntegerRect<int>({0, 0}, {256, 256}), poC->m_rc);
            }
        }
    // One quarter turn maps the other's (1, 0) to (0, 1).
    auto poDot = poSlice(0, 0, 4, 4, 0);
    Set(*poDot, 1, 0, 50000);
    auto poTurned = poA->poCombinedWith(poDot.get(), 0, 1, {0, 0});
    EXPECT_EQ(std::max<int>(50000, poA->tGetValue({0, 1})), poTurned->tGetValue({0, 1}));
    // Disjoint intersection: nothing.
    auto poFar = poSlice(1000, 1000, 1010, 1010, 65535);
    EXPECT_FALSE(poA->poCombinedWith(poFar.get(), 2, 0, {0, 0}));
}

TEST(ZSlice, ResampledAndRotatedCopies)
{
    const Kv::CVoxelSize oNew(5.0f);
    auto po = poSlice(0, 0, 8, 6, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            Set(*po, x, y, static_cast<unsigned short>(x * 1000));
    auto poSame = po->poResampledCopy(oNew, nullptr, 8, 6);
    EXPECT_EQ(5.0f, poSame->m_oVoxelSize.m_fVoxelsPerUnit);
    // Without an origin an unchanged size keeps the rectangle, while the 5 x 3 copy below is
    // centred, starting at -5 / 2 = -2 and -3 / 2 = -1.
    EXPECT_EQ(po->m_rc, poSame->m_rc);
    EXPECT_EQ(7000, poSame->tGetValue({7, 5}));
    const TY2IntVector<int> vecOrigin(100, 200);
    auto poMoved = po->poResampledCopy(oNew, &vecOrigin);
    EXPECT_EQ(TYIntegerRect<int>({100, 200}, {108, 206}), poMoved->m_rc);
    EXPECT_EQ(3000, poMoved->tGetValue({103, 201}));
    auto poOdd = po->poResampledCopy(oNew, nullptr, 5, 3);
    EXPECT_EQ(TYIntegerRect<int>({-2, -1}, {3, 2}), poOdd->m_rc);
    // Halving averages the box of two columns centred on every second column (half of each
    // neighbour), clamped at the edge; doubling interpolates from the first column on.
    auto poHalf = po->poResampledCopy(oNew, &vecOrigin, 4, 3);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(k == 0 ? 250 : (2 * k) * 1000, poHalf->tGetValue({100 + k, 201})) << k;
    auto poDouble = po->poResampledCopy(oNew, &vecOrigin, 16, 12);
    EXPECT_EQ(1500, poDouble->tGetValue({100 + 3, 205})); // column 1.5
    EXPECT_EQ(0, poDouble->tGetValue({100, 205}));        // column 0 exactly

    // A quarter turn about the midpoint moves (x, y) to (c - (y - c), c + (x - c)).
    auto poSquare = poSlice(0, 0, 8, 8, 0);
    Set(*poSquare, 6, 4, 40000);
    // With c = 4, the voxel (6, 4) goes to (4 - 0, 4 + 2) = (4, 6).
    auto poRot = poSquare->poRotatedCopy(90.0f);
    EXPECT_EQ(40000, poRot->tGetValue({4, 6}));
    EXPECT_EQ(0, poRot->tGetValue({6, 4}));
}

#include "VoxelConvolution/LineFilters.h"

// The line filters against brute force over clamped windows, lane by lane.
TEST(LineFilters, BoxAndKernelAgainstBruteForce)
{
    const uint32_t n = 23;
    // Sixteen independent lines are interleaved: value i of lane l is at 16 i + l.
    std::vector<uint32_t> aSrc(16 * n), aDst(16 * n);
    uint32_t uSeed = 12345;
    for (uint32_t& u : aSrc)
        u = (uSeed = uSeed * 1664525u + 1013904223u);
    auto fnAt = [&](long i, int l) { return uint64_t(aSrc[size_t(16 * std::clamp<long>(i, 0, n - 1) + l)]); };
    // Width 1 must return the line unchanged, and width 31 exceeds the 23 values, so the window
    // hangs over both ends at once.
    for (uint32_t w : {1u, 3u, 5u, 9u, 31u})
    {
        Kv::BoxBlurLine(aDst.data(), aSrc.data(), n, w);
        // The reciprocal of the width in 16-bit fixed point, rounded to nearest: 65537 / 3 gives
        // 21845.
        const uint64_t nScale = (65536 + (w - 1) / 2) / w;
        for (long i = 0; i < long(n); ++i)
            for (int l = 0; l < 16; ++l)
            {
                uint64_t nSum = 0;
                for (long k = i - long(w / 2); k <= i + long(w / 2); ++k)
                    nSum += fnAt(k, l);
                // The cap is needed where the reciprocal was rounded up: for width 9 it is 7282,
                // and 9 x 7282 = 65538 exceeds 65536, so a window of full values would pass 32
                // bits.
                const uint64_t v = std::min<uint64_t>((nSum * nScale + 0x7FFF) >> 16, 0xFFFFFFFFu);
                ASSERT_EQ(v, aDst[size_t(16 * i + l)]) << "w " << w << " i " << i;
            }
    }
    // The weights add up to 65536, which stands for 1, so the shifted sum cannot exceed 32 bits
    // and needs no cap.
    const int32_t anKernel[5] = {1000, 15000, 33536, 15000, 1000};
    Kv::ConvolveLine(aDst.data(), aSrc.data(), n, anKernel, 5);
    for (long i = 0; i < long(n); ++i)
        for (int l = 0; l < 16; ++l)
        {
            uint64_t nSum = 0;
            for (long k = 0; k < 5; ++k)
                nSum += uint64_t(anKernel[k]) * fnAt(i + k - 2, l);
            // Unlike the box, the kernel result is cut off rather than rounded.
            ASSERT_EQ(uint32_t(nSum >> 16), aDst[size_t(16 * i + l)]);
        }
}
