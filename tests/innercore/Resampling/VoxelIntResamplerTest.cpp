/*
 * Tests the resampling of sparse fields and 2D slices by recomputing expected values with a plain
 * reference in 16.16 fixed point. The reference works on single lines: a field is carried through
 * it along X, then Y, then Z, and a slice along its rows, then its columns. Results are compared
 * as exact integers, so start, step, rounding and axis order in the reference must agree with the
 * resampler, since each pass truncates. Further tests pin hand-computed values, edge handling,
 * refused input and equal output on and off the thread pool.
 */
#include "Resampling/VoxelIntResampler.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/FieldAccessors.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using Kv::CDensityField;
using Kv::CVoxelSize;
using Kv::S32BitColor;
using TColorField = Kv::TSparseField<S32BitColor, Kv::TColorSum>;
using TDensityResampler = Kv::TVoxelIntResampler<CDensityField>;
using TColorResampler = Kv::TVoxelIntResampler<TColorField>;

namespace
{

// ---- An independent reference: one axis at a time, from the overlap of boxes ----

// Edge options of one axis: 0 outside counts 0, 1 clamp, 2 wrap.
int64_t iRefIndex(int64_t i, int64_t n, int iMode)
{
    // An index inside the line is returned unchanged whatever the edge option; the modes below
    // matter only outside it.
    if (i >= 0 && i < n)
        return i;
    // The remainder of a negative number is negative in C++, so n is added before a second
    // remainder: with n = 8, index -1 gives -1, then 7. n must not be zero.
    if (iMode == 2)
        return ((i % n) + n) % n;
    if (iMode == 1)
        return i < 0 ? 0 : n - 1;
    // -1 cannot be a real index, so the caller can tell an absent voxel from one whose value
    // happens to be 0.
    return -1;
}

// Values of one line resampled: target k sits at start + k step (16.16). Enlarging
// interpolates between floor and floor + 1; otherwise the box [p, p + step) averages the
// source voxels by their overlap, truncated. *pbWritten (optional) tells per target
// whether some source voxel contributed (the interpolation leaves the others alone).
std::vector<int64_t> aRefLine(const std::vector<int64_t>& aSource, int64_t iStart, int64_t iStep,
                              bool bEnlarge, int nTarget, int iMode, std::vector<bool>* pbWritten = nullptr)
{
    const int64_t n = int64_t(aSource.size());
    // An absent voxel yields 0 and clears the flag. The value alone would not do, as the enlarging
    // branch must distinguish a stored 0 from no voxel.
    auto fnValue = [&](int64_t i, bool* pbPresent)
    {
        const int64_t k = iRefIndex(i, n, iMode);
        *pbPresent = k >= 0;
        return k >= 0 ? aSource[size_t(k)] : 0;
    };
    std::vector<int64_t> aResult(size_t(nTarget), 0);
    // Every target starts as written and only the enlarging branch can change that; when
    // averaging, a box that meets no source voxel still counts as written, with value 0.
    if (pbWritten)
        pbWritten->assign(size_t(nTarget), true);
    for (int k = 0; k < nTarget; ++k)
    {
        // The position is computed from k each time and kept in 64 bits, so the rounding error of
        // the step grows with k just as repeated addition of the integer step would give.
        const int64_t p = iStart + int64_t(k) * iStep;
        if (bEnlarge)
        {
            // Integer division truncates toward zero, so negative positions need their own floor.
            // For p = -19661 this gives g = -1 and f = 45875, which keeps f within 0 to 65535 and
            // both weights non-negative.
            const int64_t g = p >= 0 ? p / 65536 : -((-p + 65535) / 65536);
            const int64_t f = p - g * 65536;
            bool b0 = false, b1 = false;
            const int64_t v0 = fnValue(g, &b0), v1 = fnValue(g + 1, &b1);
            aResult[size_t(k)] = ((65536 - f) * v0 + f * v1) / 65536;
            // Presence is decided by index, not by weight: at p = -65536 voxel 0 has weight 0, yet
            // the target counts as written and gets 0.
            if (pbWritten)
                (*pbWritten)[size_t(k)] = b0 || b1;
            continue;
        }
        int64_t nSum = 0;
        const int64_t a = p, b = p + iStep;
        // Starts at the voxel that contains the lower edge of the box and stops at the first one
        // beginning at or after b, so each visited voxel has a positive overlap.
        for (int64_t i = (a >= 0 ? a / 65536 : -((-a + 65535) / 65536)); i * 65536 < b; ++i)
        {
            const int64_t nOverlap = std::min(b, (i + 1) * 65536) - std::max(a, i * 65536);
            bool bPresent = false;
            nSum += nOverlap * fnValue(i, &bPresent);
        }
        // The divisor is the whole step even where part of the box lies outside, so absent voxels
        // pull the average toward 0. A step of 131072 over 65535 and 0 gives 65535 * 65536 /
        // 131072 = 32767.
        aResult[size_t(k)] = nSum / iStep;
    }
    return aResult;
}

// Source distance between neighbouring targets for a scale of a targets per source voxel, rounded
// to nearest: 2 gives 32768, 0.5 gives 131072 and 1.25 gives 52429 (from 52428.8).
int64_t iRefStep(float a)
{
    return int64_t(std::floor(65536.0 / double(a) + 0.5));
}

// A dense block of values addressed (x, y, z), x fastest.
struct SBlock
{
    // The vector must hold nx * ny * nz values before at() is used; the dimensions alone allocate
    // nothing.
    int nx = 0, ny = 0, nz = 0;
    std::vector<int64_t> a;
    int64_t& at(int x, int y, int z) { return a[size_t(x + nx * (y + int64_t(ny) * z))]; }
    int64_t at(int x, int y, int z) const { return a[size_t(x + nx * (y + int64_t(ny) * z))]; }
};

// The field operation's result recomputed: X, then Y, then Z, each with its start.
SBlock oRefField(const SBlock& oSource, float a, const int64_t aiStart[3], const int anTarget[3])
{
    // A ratio of exactly 1 would take the averaging branch, where a step of 65536 covers one
    // voxel's width.
    const int64_t nStep = iRefStep(a);
    const bool bEnlarge = a > 1.0f;
    // Only x has its target size here; y and z keep the source size until their own passes, so
    // each intermediate block mixes target and source dimensions.
    SBlock oX{anTarget[0], oSource.ny, oSource.nz, {}};
    oX.a.resize(size_t(oX.nx) * oX.ny * oX.nz);
    for (int z = 0; z < oSource.nz; ++z)
        for (int y = 0; y < oSource.ny; ++y)
        {
            std::vector<int64_t> aLine(size_t(oSource.nx));
            for (int x = 0; x < oSource.nx; ++x)
                aLine[size_t(x)] = oSource.at(x, y, z);
            // Edge mode 0 is used on all three axes: anything beyond the source block counts as 0,
            // like the cleared voxels around the data.
            const auto aOut = aRefLine(aLine, aiStart[0], nStep, bEnlarge, anTarget[0], 0);
            for (int x = 0; x < anTarget[0]; ++x)
                oX.at(x, y, z) = aOut[size_t(x)];
        }
    // This pass reads the truncated integers of the X pass, not the original values. Another axis
    // order could differ in the last digit and break the exact comparison.
    SBlock oY{anTarget[0], anTarget[1], oSource.nz, {}};
    oY.a.resize(size_t(oY.nx) * oY.ny * oY.nz);
    for (int z = 0; z < oSource.nz; ++z)
        for (int x = 0; x < anTarget[0]; ++x)
        {
            std::vector<int64_t> aLine(size_t(oSource.ny));
            for (int y = 0; y < oSource.ny; ++y)
                aLine[size_t(y)] = oX.at(x, y, z);
            const auto aOut = aRefLine(aLine, aiStart[1], nStep, bEnlarge, anTarget[1], 0);
            for (int y = 0; y < anTarget[1]; ++y)
                oY.at(x, y, z) = aOut[size_t(y)];
        }
    SBlock oZ{anTarget[0], anTarget[1], anTarget[2], {}};
    oZ.a.resize(size_t(oZ.nx) * oZ.ny * oZ.nz);
    for (int y = 0; y < anTarget[1]; ++y)
        for (int x = 0; x < anTarget[0]; ++x)
        {
            std::vector<int64_t> aLine(size_t(oSource.nz));
            for (int z = 0; z < oSource.nz; ++z)
                aLine[size_t(z)] = oY.at(x, y, z);
            const auto aOut = aRefLine(aLine, aiStart[2], nStep, bEnlarge, anTarget[2], 0);
            for (int z = 0; z < anTarget[2]; ++z)
                oZ.at(x, y, z) = aOut[size_t(z)];
        }
    return oZ;
}

// A field of voxel size fVpu over the brick at the origin with fnValue(x, y, z) inside the
// block [0, n)^3 and 0 elsewhere.
std::shared_ptr<CDensityField> poMakeField(float fVpu, int n,
                                           const std::function<unsigned short(int, int, int)>& fnValue)
{
    // The window is 256 voxels wide on each axis, so n must not exceed 256 or the writes below
    // fall outside it.
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(fVpu));
    po->Clear(0);
    {
        // The inner scope ends the accessor's life before Simplify works on the field.
        CDensityField::CWriteAccessor oWriter(*po);
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    EXPECT_TRUE(oWriter.bSetValue({x, y, z}, fnValue(x, y, z)));
    }
    po->Simplify(nullptr, false);
    return po;
}

// vecMin is in field coordinates while the returned block counts from 0, so voxel vecMin lands at
// (0, 0, 0).
SBlock oReadBlock(const CDensityField& oField, const TY3IntVector<int>& vecMin, int nx, int ny, int nz)
{
    SBlock o{nx, ny, nz, std::vector<int64_t>(size_t(nx) * ny * nz)};
    CDensityField::CReadAccessor oReader(oField);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                o.at(x, y, z) = oReader.tGetValue({vecMin.x + x, vecMin.y + y, vecMin.z + z});
    return o;
}

// The values wrap at 65536 inside a block of 20: (19, 19, 19) sums to 134939 and is stored as
// 3867. The product term keeps the pattern from being linear, so swapped axes or wrong weights
// show up.
unsigned short tSmooth(int x, int y, int z)
{
    return static_cast<unsigned short>((x * 2477 + y * 1031 + z * 3593 + (x * y * z) % 977) % 65536);
}

// The field operation against the reference over the target window's corner that holds
// every voxel the data can reach; elsewhere the target is empty.
void ExpectFieldMatchesReference(float fFrom, float fTo)
{
    const int n = 20;
    auto poSource = poMakeField(fFrom, n, tSmooth);
    TDensityResampler oResampler;
    auto poTarget = oResampler.poResample(poSource, CVoxelSize(fTo), nullptr);
    ASSERT_TRUE(poTarget);
    EXPECT_EQ(fTo, poTarget->oVoxelSize().m_fVoxelsPerUnit);
    // Source voxel size over target voxel size, so going from 10 to 20 voxels per unit gives 2, an
    // enlargement.
    const float a = CVoxelSize(fFrom).m_fVoxelSize / CVoxelSize(fTo).m_fVoxelSize;
    const TYIntegerBox<int> oWindow = poTarget->oDataWindow();
    // The window is widened to whole bricks, so its corner may differ from the one oTargetWindow
    // gives. The starts below are therefore taken from the actual corner.
    EXPECT_EQ(CVoxelSize::oExpandToBricks(TDensityResampler::oTargetWindow(poSource->oDataWindow(), a)),
              oWindow);

    // Starts as the target's grid lies over the source's, from the target's corner.
    int64_t aiStart[3];
    const int anMin[3] = {oWindow.vecMin.x, oWindow.vecMin.y, oWindow.vecMin.z};
    for (int k = 0; k < 3; ++k)
    {
        // Centres are matched: target voxel m has its centre at (m + 0.5) / a in source voxels,
        // and the last 0.5 turns that into an index. For m = 0 and a = 2 this is -0.25, or -16384.
        aiStart[k] = int64_t(std::floor(((double(anMin[k]) + 0.5) / double(a) - 0.5) * 65536.0 + 0.5));
        // When shrinking, the reference expects the lower edge of the averaging box, not its
        // centre. For m = 0 and a = 0.5 the centre 32768 becomes 32768 + 32768 - 65536 = 0, so the
        // box covers voxels 0 and 1 exactly.
        if (a < 1.0f)
            aiStart[k] += 32768 - (iRefStep(a) >> 1);
    }
    // Covers the 20 data layers, two empty ones and a margin for rounding: 46 voxels per axis for
    // a = 2. The empty layers let the comparison also see the fade to 0 past the data.
    const int nCover = int(std::ceil((n + 2) * a)) + 2;
    const int anTarget[3] = {nCover, nCover, nCover};
    SBlock oSource{n + 2, n + 2, n + 2, {}};
    oSource.a.assign(size_t(n + 2) * (n + 2) * (n + 2), 0);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                oSource.at(x, y, z) = tSmooth(x, y, z);
    const SBlock oExpected = oRefField(oSource, a, aiStart, anTarget);
    const SBlock oGot = oReadBlock(*poTarget, oWindow.vecMin, nCover, nCover, nCover);
    // Reporting stops after five differences, so a wrong start or step does not flood the log with
    // thousands of failures.
    int nMismatches = 0;
    for (size_t i = 0; i < oGot.a.size() && nMismatches < 5; ++i)
        if (oGot.a[i] != oExpected.a[i])
        {
            ++nMismatches;
            ADD_FAILURE() << "voxel " << i << ": " << oGot.a[i] << " expected " << oExpected.a[i];
        }
    // Only a corner of the target was compared, so the bounding box is used to show that no data
    // lies past it along x and z.
    const TYIntegerBox<int> oBox = poTarget->oBoundingBox();
    EXPECT_LE(oBox.vecMax.x, oWindow.vecMin.x + nCover);
    EXPECT_LE(oBox.vecMax.z, oWindow.vecMin.z + nCover);
}

} // namespace

// ---- Field operation ----

TEST(VoxelIntResamplerField, SameVoxelSizeReturnsTheSameField)
{
    auto po = poMakeField(10.0f, 4, [](int, int, int) { return static_cast<unsigned short>(40000); });
    TDensityResampler oResampler;
    // Compares pointers, not contents: an equal voxel size must hand back the very same object.
    EXPECT_EQ(po.get(), oResampler.poResample(po, CVoxelSize(10.0f), nullptr).get());
}

TEST(VoxelIntResamplerField, TargetWindows)
{
    const TYIntegerBox<int> o({0, 0, 0}, {10, 10, 10});
    // Doubling: 1 to 21; halving: 0 to 6; ratio 1.25: 14 layers.
    EXPECT_EQ(TYIntegerBox<int>({1, 1, 1}, {21, 21, 21}), TDensityResampler::oTargetWindow(o, 2.0f));
    // The upper bound is exclusive, so halving ten voxels yields six targets; the sixth, with box
    // 10 to 12, holds no data.
    EXPECT_EQ(TYIntegerBox<int>({0, 0, 0}, {6, 6, 6}), TDensityResampler::oTargetWindow(o, 0.5f));
    const TYIntegerBox<int> o125 = TDensityResampler::oTargetWindow(o, 1.25f);
    EXPECT_EQ(14, o125.vecMax.z - o125.vecMin.z);
}

// Halving averages pairs; the box of target voxel 5 lies beyond the data and is 0, and 65535
// next to 0 gives 32767 (truncation).
TEST(VoxelIntResamplerField, HalvingAveragesPairs)
{
    const unsigned short atRow[10] = {65535, 0, 1000, 3000, 7, 8, 60000, 60001, 12, 13};
    // The value depends on x alone, so the Y and Z passes average equal values inside the data and
    // the X result can be checked by itself.
    auto po = poMakeField(10.0f, 10, [&](int x, int, int) { return atRow[x]; });
    TDensityResampler oResampler;
    auto poHalf = oResampler.poResample(po, CVoxelSize(5.0f), nullptr);
    ASSERT_TRUE(poHalf);
    CDensityField::CReadAccessor oReader(*poHalf);
    for (int k = 0; k < 6; ++k)
    {
        // For k = 5 the row is not read at all, as 2 * k would be past its ten entries. Odd sums
        // check truncation: 7 and 8 give 7, 60000 and 60001 give 60000.
        const int iExpected = k < 5 ? (int(atRow[2 * k]) + atRow[2 * k + 1]) / 2 : 0;
        for (const int yz : {0, 2, 4})
            EXPECT_EQ(iExpected, oReader.tGetValue({k, yz, yz})) << k << " " << yz;
    }
    EXPECT_EQ(32767, oReader.tGetValue({0, 0, 0}));
    EXPECT_EQ(0, oReader.tGetValue({2, 5, 0})); // beyond the data along y
}

// Ratio 1.25 along Z over ten layers: the last of the 14 target layers lies wholly beyond
// the last source layer.
TEST(VoxelIntResamplerField, EnlargingByAQuarterEndsWithAnEmptyLayer)
{
    auto po =
        poMakeField(10.0f, 10, [](int, int, int z) { return static_cast<unsigned short>(20000 + 1000 * z); });
    TDensityResampler oResampler;
    auto poTarget = oResampler.poResample(po, CVoxelSize(12.5f), nullptr);
    ASSERT_TRUE(poTarget);
    CDensityField::CReadAccessor oReader(*poTarget);
    // Layer 13 sits at -6554 + 13 * 52429 = 675023, about 10.3, so both layers it interpolates
    // between are beyond the ten filled ones.
    EXPECT_EQ(0, oReader.tGetValue({4, 4, 13}));
    // Layer 0 already blends with the empty layer below and gets 17999, still above the limit.
    // Layer 12 drops to 14499, which is why the loop ends before it.
    for (int z = 0; z < 12; ++z)
        EXPECT_GT(oReader.tGetValue({4, 4, z}), 15000) << z;
    // Layer 12 samples just past 9.5: a little less than half the last layer.
    const int64_t iStart = int64_t(std::floor((0.5 / 1.25 - 0.5) * 65536.0 + 0.5));
    const int64_t s12 = iStart + 12 * int64_t(std::floor(65536.0 / 1.25 + 0.5));
    // The formula below uses 29000, the value of source layer 9, and holds only while layer 12
    // falls between layers 9 and 10. Here s12 is 622594, which is 9 and a fraction of 32770.
    ASSERT_EQ(9, s12 >> 16);
    EXPECT_EQ(((65536 - (s12 & 0xFFFF)) * 29000) >> 16, oReader.tGetValue({4, 4, 12}));
}

// Ratios 1.4 and 0.6 have steps that must be rounded (46811 and 109227), so they also check how
// the rounding error builds up over the targets; 2 and 0.5 have exact steps.
TEST(VoxelIntResamplerField, DoublingAndHalvingAgainstReference)
{
    ExpectFieldMatchesReference(10.0f, 20.0f);
    ExpectFieldMatchesReference(10.0f, 5.0f);
    ExpectFieldMatchesReference(10.0f, 14.0f);
    ExpectFieldMatchesReference(10.0f, 6.0f);
}

// Up by two and back by a half restores a smooth field up to rounding.
TEST(VoxelIntResamplerField, RoundTripRestoresSmoothField)
{
    // The largest value, at (23, 23, 23), is 53600, so nothing wraps at 16 bits and the field
    // stays linear, which interpolation followed by averaging can restore.
    auto fnSmooth = [](int x, int y, int z)
    { return static_cast<unsigned short>(1000 * x + 700 * y + 500 * z + 3000); };
    auto po = poMakeField(10.0f, 24, fnSmooth);
    TDensityResampler oUp;
    auto poUp = oUp.poResample(po, CVoxelSize(20.0f), nullptr);
    ASSERT_TRUE(poUp);
    TDensityResampler oDown;
    auto poBack = oDown.poResample(poUp, CVoxelSize(10.0f), nullptr);
    ASSERT_TRUE(poBack);
    CDensityField::CReadAccessor oReader(*poBack);
    // Two voxels are left out at each border, where doubling blends with the empty surroundings
    // and the original values do not come back.
    for (int z = 2; z < 22; z += 3)
        for (int y = 2; y < 22; y += 3)
            for (int x = 2; x < 22; x += 3)
                EXPECT_NEAR(fnSmooth(x, y, z), oReader.tGetValue({x, y, z}), 3) << x << " " << y << " " << z;
}

// Jobs from off the pool and inline on a worker give the same field; the cache never holds
// more layers than the pool has workers plus two.
TEST(VoxelIntResamplerField, OnAWorkerAndOffThePoolAlike)
{
    auto po = poMakeField(10.0f, 20, tSmooth);
    TDensityResampler oOff;
    auto poOff = oOff.poResample(po, CVoxelSize(16.0f), nullptr);
    ASSERT_TRUE(poOff);
    EXPECT_LE(oOff.nPeakCachedLayers(), YThreadPool::poGlobal()->nThreadCount() + 2);
    // Declared outside the job because the lambda fills it by reference; it may be read only after
    // WaitForWork has returned.
    std::shared_ptr<CDensityField> poOn;
    YThreadPool::poGlobal()->AddWork(
        [&]
        {
            TDensityResampler oOn;
            poOn = oOn.poResample(po, CVoxelSize(16.0f), nullptr);
        });
    YThreadPool::poGlobal()->WaitForWork(false);
    ASSERT_TRUE(poOn);
    EXPECT_EQ(poOff->strContentHash(), poOn->strContentHash());
}

TEST(VoxelIntResamplerField, RefusesUnusableSizes)
{
    // Must exist before oNone is built, since that constructor already reports an error.
    TestSupport::CErrorRecorder oErrors;
    auto po = poMakeField(10.0f, 2, [](int, int, int) { return static_cast<unsigned short>(1); });
    const CVoxelSize oNone(1.0e-7f); // reports itself
    struct SCase
    {
        std::shared_ptr<CDensityField> poField;
        const CVoxelSize* poSize;
        const char* pszError;
    };
    const CVoxelSize oHalf(5.0f), oHuge(100000.0f);
    for (const SCase& c : {SCase{nullptr, &oHalf, "VoxelResampling: No field to resample"},
                           SCase{po, &oNone, "VoxelResampling: Invalid voxel size"},
                           SCase{po, &oHuge, nullptr}}) // the window check's own text
    {
        TDensityResampler o;
        // Cleared for each case, so neither the report from building oNone nor an earlier case's
        // error can pass for the one expected here.
        oErrors.astrErrors.clear();
        EXPECT_FALSE(o.poResample(c.poField, *c.poSize, nullptr));
        // A fatal check, because last() must not be called on an empty list.
        ASSERT_FALSE(oErrors.astrErrors.isEmpty());
        if (c.pszError)
        {
            EXPECT_EQ(c.pszError, oErrors.astrErrors.last().toStdString());
        }
    }
}

// ---- Slice operation ----

namespace
{

template <typename S> std::shared_ptr<S> poRefSlice(const TYIntegerRect<int>& rc)
{
    auto po = std::make_shared<S>(rc, CVoxelSize(10.0f));
    return po;
}

// The slice operation recomputed by the reference for one channel: fnGet(x, y) reads the
// source slice's channel by index from its first column and row.
std::vector<int64_t> aRefSlice(int nSourceW, int nSourceH, const std::function<int64_t(int, int)>& fnGet,
                               const TYIntegerRect<int>& rcSourceRelative, int nTargetW, int nTargetH,
                               bool bClamp, bool bWrapX, bool bWrapY, int64_t iDefault)
{
    // The scale comes from the requested rectangle, but the lines passed on hold the whole source
    // slice. Sampling past the rectangle thus still finds real voxels, and clamp and wrap act at
    // the edges of the slice.
    const float rx = float(nTargetW) / float(Kv::iRectWidth(rcSourceRelative));
    const float ry = float(nTargetH) / float(Kv::iRectHeight(rcSourceRelative));
    const int64_t sx = iRefStep(rx), sy = iRefStep(ry);
    // Unlike the field operation, no half-voxel shift is applied: target 0 samples the rectangle's
    // first voxel exactly.
    int64_t x0 = int64_t(rcSourceRelative.vecMin.x) * 65536, y0 = int64_t(rcSourceRelative.vecMin.y) * 65536;
    // Centres the averaging box on the sampled voxel. Halving gives 32768 - 65536 = -32768, so the
    // first box runs from half a voxel before the rectangle's start.
    if (rx < 1.0f)
        x0 += 32768 - (sx >> 1);
    if (ry < 1.0f)
        y0 += 32768 - (sy >> 1);
    // Wrap takes precedence over clamp, separately for each axis, so a slice can wrap along x and
    // clamp along y.
    const int iModeX = bWrapX ? 2 : bClamp ? 1 : 0, iModeY = bWrapY ? 2 : bClamp ? 1 : 0;
    std::vector<std::vector<int64_t>> aRows;
    for (int y = 0; y < nSourceH; ++y)
    {
        std::vector<int64_t> aLine(static_cast<size_t>(nSourceW));
        for (int x = 0; x < nSourceW; ++x)
            aLine[size_t(x)] = fnGet(x, y);
        // The written flags are not requested for this pass, so targets beyond the source along x
        // become 0 here, not the default.
        aRows.push_back(aRefLine(aLine, x0, sx, rx > 1.0f, nTargetW, iModeX));
    }
    std::vector<int64_t> aResult(size_t(nTargetW) * nTargetH);
    for (int x = 0; x < nTargetW; ++x)
    {
        std::vector<int64_t> aColumn(static_cast<size_t>(nSourceH));
        for (int y = 0; y < nSourceH; ++y)
            aColumn[size_t(y)] = aRows[size_t(y)][size_t(x)];
        std::vector<bool> abWritten;
        const auto aOut = aRefLine(aColumn, y0, sy, ry > 1.0f, nTargetH, iModeY, &abWritten);
        // The default is used only when both rows of an interpolation are absent. A sample between
        // the last row and the one past it fades toward 0 instead.
        for (int y = 0; y < nTargetH; ++y)
            aResult[size_t(x + nTargetW * y)] = abWritten[size_t(y)] ? aOut[size_t(y)] : iDefault;
    }
    return aResult;
}

struct SSliceCase
{
    const char* pszName;
    TYIntegerRect<int> rcSource; // within the source slice (8 x 6 at (-3, 2))
    TYIntegerRect<int> rcTarget;
    bool bClamp, bWrapX, bWrapY;
};

// Target sizes such as 13 by 11 force rounded steps, and "mixed" enlarges x from 8 to 17 while
// shrinking y from 6 to 3, so the two axes must choose their method independently.
const SSliceCase s_aSliceCases[] = {
    {"enlarge", {{-3, 2}, {5, 8}}, {{0, 0}, {16, 12}}, false, false, false},
    {"enlarge clamp", {{-3, 2}, {5, 8}}, {{0, 0}, {13, 11}}, true, false, false},
    {"enlarge wrap", {{-3, 2}, {5, 8}}, {{0, 0}, {13, 11}}, false, true, true},
    {"wrap before clamp", {{-3, 2}, {5, 8}}, {{0, 0}, {20, 9}}, true, true, false},
    {"shrink", {{-3, 2}, {5, 8}}, {{0, 0}, {4, 3}}, false, false, false},
    {"shrink clamp", {{-3, 2}, {5, 8}}, {{0, 0}, {3, 2}}, true, false, false},
    {"shrink wrap part", {{-1, 3}, {4, 7}}, {{10, 10}, {3, 3}}, false, true, true},
    {"mixed", {{-3, 2}, {5, 8}}, {{-5, -5}, {12, -2}}, false, false, false},
};

} // namespace

TEST(VoxelIntResamplerSlice, DensityCasesAgainstReference)
{
    const TYIntegerRect<int> rcSource({-3, 2}, {5, 8});
    auto poSource = poRefSlice<CDensityField::CZSlice>(rcSource);
    poSource->Fill(0);
    // A background other than 0 makes the default distinguishable from voxels that merely count as
    // 0.
    poSource->m_tBackground = 77;
    // ptRow takes the absolute row, but its pointer starts at the rectangle's left column, hence x
    // + 3. The top bit keeps values at 32768 or more, so full-weight products reach 2^31 and
    // exceed a signed 32-bit integer.
    for (int y = 2; y < 8; ++y)
        for (int x = -3; x < 5; ++x)
            poSource->ptRow(y)[x + 3] = tSmooth(x + 7, y * 3, 1) | 0x8000;
    for (const SSliceCase& c : s_aSliceCases)
    {
        TDensityResampler o;
        auto po = o.poResample(poSource.get(), c.rcSource, c.rcTarget, false, c.bClamp, c.bWrapX, c.bWrapY);
        ASSERT_TRUE(po) << c.pszName;
        EXPECT_EQ(c.rcTarget, po->m_rc) << c.pszName;
        EXPECT_EQ(77, po->m_tBackground) << c.pszName;
        // Moves the rectangle from slice coordinates to indices counted from the slice's first
        // column and row at (-3, 2), which is what the reference expects.
        const TYIntegerRect<int> rcRelative({c.rcSource.vecMin.x + 3, c.rcSource.vecMin.y - 2},
                                            {c.rcSource.vecMax.x + 3, c.rcSource.vecMax.y - 2});
        const int w = Kv::iRectWidth(c.rcTarget), h = Kv::iRectHeight(c.rcTarget);
        const auto aExpected = aRefSlice(
            8, 6, [&](int x, int y) { return int64_t(poSource->ptRow(y + 2)[x]); }, rcRelative, w, h,
            c.bClamp, c.bWrapX, c.bWrapY, 77);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(aExpected[size_t(x + w * y)], po->ptRow(c.rcTarget.vecMin.y + y)[x])
                    << c.pszName << " at " << x << ", " << y;
    }
}

TEST(VoxelIntResamplerSlice, ColourCasesAgainstReferencePerChannel)
{
    const TYIntegerRect<int> rcSource({-3, 2}, {5, 8});
    auto poSource = poRefSlice<Kv::TZSlice<S32BitColor>>(rcSource);
    // Each channel has its own background value, so mixed-up channels cannot go unnoticed.
    poSource->m_tBackground = S32BitColor{1, 2, 3, 4};
    // Alpha alternates between 255 and 0 from column to column, the strongest contrast a channel
    // can have for the weights along x.
    for (int y = 2; y < 8; ++y)
        for (int x = -3; x < 5; ++x)
            poSource->ptRow(y)[x + 3] = S32BitColor{uint8_t(x * 31 + y * 7 + 100), uint8_t(255 - y * 30),
                                                    uint8_t((x * y * 13) & 255), uint8_t(x & 1 ? 255 : 0)};
    for (const SSliceCase& c : s_aSliceCases)
    {
        TColorResampler o;
        auto po = o.poResample(poSource.get(), c.rcSource, c.rcTarget, false, c.bClamp, c.bWrapX, c.bWrapY);
        ASSERT_TRUE(po) << c.pszName;
        const TYIntegerRect<int> rcRelative({c.rcSource.vecMin.x + 3, c.rcSource.vecMin.y - 2},
                                            {c.rcSource.vecMax.x + 3, c.rcSource.vecMax.y - 2});
        const int w = Kv::iRectWidth(c.rcTarget), h = Kv::iRectHeight(c.rcTarget);
        for (int k = 0; k < 4; ++k)
        {
            // The channels are resampled independently, so the single-channel reference is run
            // four times, with the matching background channel as default.
            auto fnChannel = [k](const S32BitColor& t) {
                return int64_t(k == 0 ? t.r : k == 1 ? t.g : k == 2 ? t.b : t.a);
            };
            const auto aExpected = aRefSlice(
                8, 6, [&](int x, int y) { return fnChannel(poSource->ptRow(y + 2)[x]); }, rcRelative, w, h,
                c.bClamp, c.bWrapX, c.bWrapY, fnChannel(poSource->m_tBackground));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(aExpected[size_t(x + w * y)], fnChannel(po->ptRow(c.rcTarget.vecMin.y + y)[x]))
                        << c.pszName << " channel " << k << " at " << x << ", " << y;
        }
    }
}

// Enlarging a row: without options the last values fade toward 0, with clamp they repeat
// the edge, with wrap they blend with the opposite edge; the first target voxel samples the
// source rectangle's first voxel exactly.
TEST(VoxelIntResamplerSlice, EdgeOptionsWhenEnlarging)
{
    auto po = poRefSlice<CDensityField::CZSlice>(TYIntegerRect<int>({0, 0}, {4, 1}));
    po->Fill(0);
    const unsigned short at[4] = {8000, 16000, 24000, 40000};
    for (int x = 0; x < 4; ++x)
        po->ptRow(0)[x] = at[x];
    struct SCase
    {
        bool bClamp, bWrap;
        unsigned short tLast;
    };
    // The last target samples position 3.5, halfway between 40000 and its neighbour: 0 gives
    // 20000, the repeated edge 40000, and the opposite edge 8000 gives 24000.
    for (const SCase& c : {SCase{false, false, 20000}, SCase{true, false, 40000}, SCase{false, true, 24000}})
    {
        TDensityResampler o;
        auto poOut = o.poResample(po.get(), po->m_rc, TYIntegerRect<int>({0, 0}, {8, 1}), false, c.bClamp,
                                  c.bWrap, false);
        EXPECT_EQ(8000, poOut->ptRow(0)[0]);
        EXPECT_EQ(12000, poOut->ptRow(0)[1]);
        EXPECT_EQ(c.tLast, poOut->ptRow(0)[7]) << c.bClamp << c.bWrap;
    }
}

TEST(VoxelIntResamplerSlice, EqualSizesCopyAndExpandFillsWithDefault)
{
    auto po = poRefSlice<CDensityField::CZSlice>(TYIntegerRect<int>({5, 5}, {9, 7}));
    po->Fill(3);
    po->ptRow(6)[2] = 50000;
    TDensityResampler o;
    // Both rectangles are 2 by 1, so nothing needs scaling. The whole slice comes back with its
    // own rectangle, although the two rectangles lie elsewhere and expanding is requested.
    auto poCopy = o.poResample(po.get(), TYIntegerRect<int>({100, 100}, {102, 101}),
                               TYIntegerRect<int>({-50, -50}, {-48, -49}), true, false, false, false);
    EXPECT_EQ(po->m_rc, poCopy->m_rc);
    EXPECT_EQ(50000, poCopy->ptRow(6)[2]);

    auto poColour = poRefSlice<Kv::TZSlice<S32BitColor>>(TYIntegerRect<int>({0, 0}, {2, 2}));
    poColour->m_tBackground = S32BitColor{9, 8, 7, 6};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            poColour->ptRow(y)[x] = S32BitColor{255, 0, 255, 0};
    TColorResampler oc;
    auto poExpanded = oc.poResample(poColour.get(), poColour->m_rc, TYIntegerRect<int>({10, 20}, {14, 24}),
                                    true, true, false, false);
    // The 4 by 4 result at (10, 20) is placed in a slice grown to 256 by 256.
    EXPECT_EQ(TYIntegerRect<int>({0, 0}, {256, 256}), poExpanded->m_rc);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((S32BitColor{9, 8, 7, 6}), poExpanded->ptRow(0)[0]);
    // (14, 24) is the exclusive upper corner of the target rectangle, the nearest diagonal voxel
    // that must still hold the background.
    EXPECT_EQ((S32BitColor{9, 8, 7, 6}), poExpanded->ptRow(24)[14]);
    EXPECT_EQ((S32BitColor{255, 0, 255, 0}), poExpanded->ptRow(21)[12]);
}

// Halving truncates: 65535 beside 0 gives 32767, 255 beside 0 gives 127 (the box of the one
// target voxel reaches half a voxel beyond each end, where nothing counts).
TEST(VoxelIntResamplerSlice, HalvingTruncates)
{
    auto po = poRefSlice<CDensityField::CZSlice>(TYIntegerRect<int>({0, 0}, {2, 1}));
    po->Fill(0);
    po->ptRow(0)[0] = 65535;
    TDensityResampler o;
    auto poHalf =
        o.poResample(po.get(), po->m_rc, TYIntegerRect<int>({0, 0}, {1, 1}), false, false, false, false);
    // The box runs from -32768 to 98304: half a voxel of nothing, all of voxel 0 and half of voxel
    // 1. That gives 65535 * 65536 / 131072 = 32767.5, truncated.
    EXPECT_EQ(32767, poHalf->ptRow(0)[0]);
    auto poColour = poRefSlice<Kv::TZSlice<S32BitColor>>(TYIntegerRect<int>({0, 0}, {2, 1}));
    poColour->ptRow(0)[0] = S32BitColor{255, 255, 255, 255};
    poColour->ptRow(0)[1] = S32BitColor{0, 0, 0, 0};
    TColorResampler oc;
    auto poColourHalf = oc.poResample(poColour.get(), poColour->m_rc, TYIntegerRect<int>({0, 0}, {1, 1}),
                                      false, false, false, false);
    EXPECT_EQ((S32BitColor{127, 127, 127, 127}), poColourHalf->ptRow(0)[0]);
}
