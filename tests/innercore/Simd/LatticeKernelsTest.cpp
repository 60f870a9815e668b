/*
 * Checks the sphere span, beam span and distance-to-density kernels at each processor level
 * against scalar versions of the same formulas. oSphere and oBeam build the parameter block for
 * one lattice row, and that same block feeds both the kernel and the scalar function, so a
 * mismatch points at the arithmetic rather than the setup. CheckAgainstScalar compares random
 * shapes bit for bit, while the later tests use shapes simple enough to work out by hand.
 * RunAtEveryLevel repeats each check body, so bodies seed their own random generator and see the
 * same data at each level.
 */
#include "LevelRunner.h"

#include "Simd/LatticeKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace SimdTest;

namespace
{

// Half-width of the band of stored distances: a result at or below minus this value is stored as
// exactly minus this value, and a result at or above it leaves the voxel as it was.
constexpr float fBandLimit = 1.7320508f;
// Marks a voxel no shape has reached. It is larger than any distance inside the band, so the first
// in-band result replaces it through the ordinary minimum.
constexpr float fEmpty = 1.0e6f;

// A row indexed by absolute x from iFirst, with room for a step past any span.
struct SRow
{
    int iFirst;
    std::vector<float> af;
    // The 64 extra elements lie past iLast, because a kernel working in whole steps may write
    // beyond the end of its span.
    SRow(int iFirstIn, int iLast, float fFill) : iFirst(iFirstIn), af(size_t(iLast - iFirstIn + 64), fFill) {}
    // Biased so that p()[x] is voxel x: with iFirst = -50 the result points 50 elements into the
    // data. Only x from iFirst up to iFirst + af.size() - 1 may be accessed through it.
    float* p() { return af.data() - iFirst; }
    float& operator[](int x) { return af[size_t(x - iFirst)]; }
};

struct SPoint3
{
    float x, y, z;
};

// The beam block from its nodes for the row at (fY, fZ), as the voxelizer fills it.
YSimd::SBeamSpanParams oBeam(SPoint3 a, SPoint3 b, float r0, float r1, bool bFlatStart, bool bFlatEnd,
                             float fY, float fZ, float fOffset = 0)
{
    // Value-initialised, so any field not assigned below is zero rather than indeterminate.
    YSimd::SBeamSpanParams o{};
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float fLengthSqr = dx * dx + dy * dy + dz * dz;
    o.fXLo = std::min(a.x - r0, b.x - r1);
    o.fXHi = std::max(a.x + r0, b.x + r1);
    // A beam with a squared length of 1e-6 or less counts as a point. The divisions by fLengthSqr
    // below are then skipped, and t stays 0 in fBeam.
    o.nProjection = fLengthSqr > 1e-6f;
    o.nCone = r0 != r1 && o.nProjection;
    o.nFlatStart = bFlatStart;
    o.nFlatEnd = bFlatEnd;
    // The offset only widens the span. It enters no distance formula, so fBeam and fSphere give
    // the same value for a voxel whatever the offset.
    o.fMarginHi = fOffset + fBandLimit + 1e-6f;
    // The low side reaches half a voxel further because distances are measured at x + 0.5, not at
    // x.
    o.fMarginLo = o.fMarginHi + 0.5f;
    o.fR0 = r0;
    o.fR1 = r1;
    o.fN0x = a.x;
    o.fN1x = b.x;
    o.fDx = dx;
    o.fDy = dy;
    o.fDz = dz;
    o.fDxOverLengthSqr = o.nProjection ? dx / fLengthSqr : 0;
    o.fDy0 = fY - a.y;
    o.fDz0 = fZ - a.z;
    // Only x changes along a row, so the y and z parts of each squared distance are computed once
    // here and reused for every voxel.
    o.fDyz0Sqr = o.fDy0 * o.fDy0 + o.fDz0 * o.fDz0;
    const float fDy1 = fY - b.y, fDz1 = fZ - b.z;
    o.fDyz1Sqr = fDy1 * fDy1 + fDz1 * fDz1;
    // With the x term added in fBeam, fW0 and fW1 become dot products with the axis vector:
    // positive before the start plane and positive past the end plane. They are not normalised, so
    // they carry a factor of the beam length.
    o.fW0 = -(dy * o.fDy0 + dz * o.fDz0);
    o.fW1 = dy * fDy1 + dz * fDz1;
    o.fT0 = o.nProjection ? (dy * o.fDy0 + dz * o.fDz0) / fLengthSqr : 0;
    // Turns a distance from the axis into a shift of t for a cone: (r1 - r0) / length is the
    // change of radius per unit of length, and the second division by length converts that to
    // units of t.
    o.fSlope = o.nProjection ? (r1 - r0) / fLengthSqr : 0;
    for (int i = 0; i < 4; ++i)
    {
        // The band is repeated over four lanes for the vector code; the scalar functions read lane
        // 0 only.
        o.afBand[i] = fBandLimit;
        o.afNegBand[i] = -fBandLimit;
    }
    return o;
}

// Builds the sphere block for the row at (fY, fZ), with the same margins as oBeam so that both
// kernels derive their spans by the same rule.
YSimd::SSphereSpanParams oSphere(SPoint3 c, float r, float fY, float fZ, float fOffset = 0)
{
    YSimd::SSphereSpanParams o{};
    o.fXLo = c.x - r;
    o.fXHi = c.x + r;
    o.fMarginHi = fOffset + fBandLimit + 1e-6f;
    o.fMarginLo = o.fMarginHi + 0.5f;
    o.fDyzSqr = (c.y - fY) * (c.y - fY) + (c.z - fZ) * (c.z - fZ);
    o.fRadius = r;
    o.fCx = c.x;
    for (int i = 0; i < 4; ++i)
    {
        o.afBand[i] = fBandLimit;
        o.afNegBand[i] = -fBandLimit;
    }
    return o;
}

// The stored value after a distance q, band K.
float fBand(float fStored, float q, float k, float nk)
{
    // The lower clamp comes first and ignores the stored value. Above it the smaller of old and
    // new wins, which merges overlapping shapes: q = 1.5 over a stored 0.5 keeps 0.5. A q equal to
    // k changes nothing.
    if (q <= nk)
        return nk;
    return q < k ? (q < fStored ? q : fStored) : fStored;
}

// The scalar formulas, voxel by voxel.
float fSphere(const YSimd::SSphereSpanParams& o, int x, float fStored)
{
    const float X = float(x) + 0.5f;
    const float e = o.fCx - X;
    const float d = e * e + o.fDyzSqr;
    // Comparing squares leaves the square root to the shell around the surface. For radius 5 the
    // shell runs from about 3.268 to 6.732, so a centre distance of 4 stores -1 and one of 6.8
    // keeps the old value.
    const float fIn = o.fRadius - o.afBand[0], fOut = o.fRadius + o.afBand[0];
    if (d <= fIn * fIn)
        return o.afNegBand[0];
    if (d < fOut * fOut)
    {
        const float q = std::sqrt(d) - o.fRadius;
        return q < fStored ? q : fStored;
    }
    return fStored;
}

// Projects the voxel centre onto the axis to get t, interpolates the radius rho there, then lets
// each end adjust the squared distance L. The order of operations matters as much as the formula,
// because results are compared bit for bit and regrouping a sum can change the last bit.
float fBeam(const YSimd::SBeamSpanParams& o, int x, float fStored)
{
    const float X = float(x) + 0.5f;
    const float B = X - o.fN0x;
    float t = o.nProjection ? B * o.fDxOverLengthSqr + o.fT0 : 0.0f;
    // Squared distance to the point at parameter tt on the unbounded axis line; the ends are dealt
    // with separately below.
    auto fAxisSqr = [&](float tt)
    {
        const float ex = B - o.fDx * tt, ey = o.fDy0 - o.fDy * tt, ez = o.fDz0 - o.fDz * tt;
        return ex * ex + ey * ey + ez * ez;
    };
    // On a cone the nearest surface point does not lie straight across from the projection, so t
    // moves along the axis in proportion to the distance from it.
    if (o.nCone)
        t = t + o.fSlope * std::sqrt(fAxisSqr(t));
    float L = fAxisSqr(t);
    // Past the ends t leaves the range 0 to 1 and the interpolated radius can turn negative, hence
    // the floor at zero.
    float rho = std::max((o.fR0 - t * o.fR0) + o.fR1 * t, 0.0f);
    if (o.nFlatStart)
    {
        // The clamp has to come before squaring, or a voxel well inside the plane would give a
        // large positive c0 * c0. For a beam from x = 10 to 30 with radius 2, X = 9.5 gives 10 + 2
        // = 12 and a final distance of 10, while X = 10.5 gives -8, clamped to 0.
        const float c0 = std::max((o.fW0 - o.fDx * B) + rho, 0.0f);
        L = std::max(L, c0 * c0);
    }
    else if (t <= 0)
    {
        // Round start: before the node the shape is a sphere of radius fR0. A beam without length
        // also lands here, since its t is 0.
        L = B * B + o.fDyz0Sqr;
        rho = o.fR0;
    }
    const float E = X - o.fN1x;
    if (o.nFlatEnd)
    {
        const float c1 = std::max((E * o.fDx + o.fW1) + rho, 0.0f);
        L = std::max(L, c1 * c1);
    }
    else if (t >= 1)
    {
        L = E * E + o.fDyz1Sqr;
        rho = o.fR1;
    }
    return fBand(fStored, std::sqrt(L) - rho, o.afBand[0], o.afNegBand[0]);
}

// The conversion to int truncates toward zero and the end is exclusive. A sphere at x = 20.5 with
// radius 5 and no offset gives int(13.268) = 13 and int(27.232) = 27, so voxels 13 to 26 are
// covered.
template <class TParams> void Span(const TParams& o, int* piStart, int* piEnd)
{
    *piStart = int(o.fXLo - o.fMarginLo);
    *piEnd = int(o.fXHi + o.fMarginHi);
}

// Runs a kernel over a random row and checks every voxel: inside the span exactly the scalar
// formula; beyond it either untouched or the formula (a variant's last step).
template <class TParams, class FKernel, class FScalar>
void CheckAgainstScalar(const TParams& o, std::mt19937& oRandom, FKernel&& fnKernel, FScalar&& fnScalar)
{
    int iStart, iEnd;
    Span(o, &iStart, &iEnd);
    SRow oRow(iStart - 40, iEnd + 40, 0);
    std::uniform_real_distribution<float> oValue(-fBandLimit, 4.0f);
    for (float& f : oRow.af)
    {
        // About a quarter of the voxels start empty, a quarter at the lower clamp, and the rest
        // between the clamp and 4, which is beyond the band, so both keeping and replacing a
        // stored value get exercised.
        const uint32_t u = oRandom() % 4;
        f = u == 0 ? fEmpty : u == 1 ? -fBandLimit : oValue(oRandom);
    }
    // The kernel updates the row in place, and the scalar formula needs the old value of each
    // voxel.
    const std::vector<float> afBefore = oRow.af;
    fnKernel(oRow.p(), &o);
    for (int x = oRow.iFirst; x < oRow.iFirst + int(oRow.af.size()); ++x)
    {
        const float fOld = afBefore[size_t(x - oRow.iFirst)];
        const float fNew = oRow[x];
        const float fRef = fnScalar(o, x, fOld);
        // Comparing bytes also tells 0 from -0, which == would accept. Up to 32 voxels past the
        // end may hold either value, because the levels differ in how far their last step reaches;
        // anything before the start must be untouched.
        if (x >= iStart && x < iEnd)
            ASSERT_EQ(std::memcmp(&fNew, &fRef, 4), 0) << "x " << x << " got " << fNew << " want " << fRef;
        else if (x < iStart || x >= iEnd + 32)
            ASSERT_EQ(std::memcmp(&fNew, &fOld, 4), 0) << "outside the span at x " << x;
        else
            ASSERT_TRUE(std::memcmp(&fNew, &fOld, 4) == 0 || std::memcmp(&fNew, &fRef, 4) == 0) << "x " << x;
    }
}

} // namespace

TEST(LatticeKernels, EveryLevelGivesTheScalarBits)
{
    RunAtEveryLevel("SphereDistanceSpan",
                    []
                    {
                        std::mt19937 oRandom(11);
                        std::uniform_real_distribution<float> oPos(-20, 20), oRadius(0.3f, 9.0f);
                        for (int i = 0; i < 300; ++i)
                        {
                            // Scaling y and z down to within 6 of zero keeps the shapes near the
                            // tested row, so that many of them actually reach it.
                            const SPoint3 c{oPos(oRandom), oPos(oRandom) * 0.3f, oPos(oRandom) * 0.3f};
                            const auto o = oSphere(c, oRadius(oRandom), 0.5f, -0.5f, i % 3 ? 0.0f : 1.0f);
                            CheckAgainstScalar(o, oRandom, YSimd::SphereDistanceSpan, fSphere);
                        }
                    });
    RunAtEveryLevel("BeamDistanceSpan",
                    []
                    {
                        std::mt19937 oRandom(12);
                        std::uniform_real_distribution<float> oPos(-20, 20), oRadius(0.5f, 6.0f);
                        // Shared by all 600 beams, so each call starts with whatever the previous
                        // beam left in the buffer.
                        alignas(16) uint8_t aWork[YSimd::nBeamSpanWorkBytes];
                        for (int i = 0; i < 600; ++i)
                        {
                            const SPoint3 a{oPos(oRandom), oPos(oRandom) * 0.2f, oPos(oRandom) * 0.2f};
                            SPoint3 b{oPos(oRandom), oPos(oRandom) * 0.2f, oPos(oRandom) * 0.2f};
                            if (i % 7 == 0)
                                b = a; // no length
                            // Every third beam gets equal radii, which clears nCone.
                            const float r0 = oRadius(oRandom), r1 = i % 3 ? oRadius(oRandom) : r0;
                            // Bits 1 and 2 of i choose the flat ends, giving all four combinations
                            // in every eight beams: i = 2 is flat at the start only, i = 4 at the
                            // end only, i = 6 at both.
                            const auto o = oBeam(a, b, r0, r1, (i >> 1) & 1, (i >> 2) & 1, 0.5f, 1.5f,
                                                 i % 5 ? 0.0f : 1.0f);
                            CheckAgainstScalar(
                                o, oRandom,
                                [&](float* p, const YSimd::SBeamSpanParams* po)
                                { YSimd::BeamDistanceSpan(p, po, aWork); },
                                fBeam);
                        }
                    });
}

TEST(LatticeKernels, SpanStartsAtTheTruncatedLowEnd)
{
    // A sphere so large that every voxel of the span lies deep inside it.
    struct SCase
    {
        float fStart;
        // Truncation, not floor: -3.7 starts at -3 instead of -4, and both 0.2 and -0.2 start at
        // 0.
        int iFirstTouched;
    } aCases[] = {{-3.7f, -3}, {3.7f, 3}, {0.2f, 0}, {-0.2f, 0}};
    RunAtEveryLevel("SphereDistanceSpan",
                    [&]
                    {
                        for (const SCase& c : aCases)
                        {
                            auto o = oSphere({0.5f, 0, 0}, 100, 0, 0);
                            // Adding the margin cancels the one the kernel subtracts, so the span
                            // starts from fStart itself whatever the sphere's real extent; the
                            // next line does the same to end it at 40.
                            o.fXLo = c.fStart + o.fMarginLo;
                            o.fXHi = 40.0f - o.fMarginHi;
                            SRow oRow(-50, 90, fEmpty);
                            YSimd::SphereDistanceSpan(oRow.p(), &o);
                            EXPECT_EQ(oRow[c.iFirstTouched - 1], fEmpty) << c.fStart;
                            for (int x = c.iFirstTouched; x < 40; ++x)
                                ASSERT_EQ(oRow[x], -fBandLimit) << c.fStart << " x " << x;
                        }
                        // An empty span (xe equal to xs) leaves the row alone.
                        auto o = oSphere({0.5f, 0, 0}, 100, 0, 0);
                        // 5.2 and 5.9 both truncate to 5, so start and end coincide. Here not even
                        // a last step past the end is allowed.
                        o.fXLo = 5.2f + o.fMarginLo;
                        o.fXHi = 5.9f - o.fMarginHi;
                        SRow oRow(-50, 90, fEmpty);
                        YSimd::SphereDistanceSpan(oRow.p(), &o);
                        for (float f : oRow.af)
                            ASSERT_EQ(f, fEmpty);
                    });
}

TEST(LatticeKernels, SphereOfRadiusFive)
{
    // The voxel at x = 20 has its centre on the sphere's axis line; the row's distance from
    // the centre sets the distance.
    struct SCase
    {
        // With radius 5 the results are distance - 5: 2 gives -3, clamped to the band limit; 4
        // gives -1; 6.5 gives 1.5; 6.8 gives 1.8, outside the band, so the voxel stays empty. The
        // last two cases store a smaller value beforehand, which must survive.
        float fDistance, fStored, fExpected;
    } aCases[] = {{2, fEmpty, -fBandLimit}, {4, fEmpty, -1},   {6.5f, fEmpty, 1.5f},
                  {6.8f, fEmpty, fEmpty},   {4, -1.5f, -1.5f}, {6.5f, 0.5f, 0.5f}};
    RunAtEveryLevel("SphereDistanceSpan",
                    [&]
                    {
                        for (const SCase& c : aCases)
                        {
                            const auto o = oSphere({20.5f, c.fDistance, 0}, 5, 0, 0);
                            SRow oRow(0, 64, c.fStored);
                            YSimd::SphereDistanceSpan(oRow.p(), &o);
                            EXPECT_FLOAT_EQ(oRow[20], c.fExpected) << c.fDistance;
                        }
                    });
}

TEST(LatticeKernels, BeamEnds)
{
    alignas(16) uint8_t aWork[YSimd::nBeamSpanWorkBytes];
    RunAtEveryLevel(
        "BeamDistanceSpan",
        [&]
        {
            // Zero length with every flag clear: the sphere around the start node.
            {
                // The two kernels reach this distance through different arithmetic, so the
                // comparison allows a small tolerance instead of demanding equal bits.
                const auto oB = oBeam({10.25f, 1, 0}, {10.25f, 1, 0}, 3, 3, false, false, 0.5f, 0.5f);
                const auto oS = oSphere({10.25f, 1, 0}, 3, 0.5f, 0.5f);
                SRow oRowB(-10, 40, fEmpty), oRowS(-10, 40, fEmpty);
                YSimd::BeamDistanceSpan(oRowB.p(), &oB, aWork);
                YSimd::SphereDistanceSpan(oRowS.p(), &oS);
                for (int x = -10; x < 40; ++x)
                    ASSERT_NEAR(oRowB[x], oRowS[x], 1e-5f) << x;
            }
            // Along the x axis from 10 to 30, radius 2, on the row through the axis and on one
            // 1.5 off it: round ends measure to the end spheres, flat ends give
            // max(distance to the axis - r, |d| x distance behind the plane).
            for (float fOff : {0.0f, 1.5f})
                for (bool bFlat : {false, true})
                {
                    const auto o = oBeam({10, 0, 0}, {30, 0, 0}, 2, 2, bFlat, bFlat, fOff, 0);
                    SRow oRow(-10, 60, fEmpty);
                    YSimd::BeamDistanceSpan(oRow.p(), &o, aWork);
                    for (int x = 0; x < 45; ++x)
                    {
                        const float X = float(x) + 0.5f;
                        // Distance along x beyond the nearer end, zero between the ends; with the
                        // row's offset it forms the distance to an end sphere's centre.
                        const float e = X < 10 ? 10 - X : X > 30 ? X - 30 : 0;
                        // Signed distance behind the nearer end plane, positive outside.
                        const float fBehind = std::max(10 - X, X - 30);
                        float d;
                        if (!bFlat)
                            d = std::sqrt(e * e + fOff * fOff) - 2;
                        else
                            d = std::max(fOff - 2, std::max(20 * fBehind, -2.0f));
                        d = std::max(d, -fBandLimit);
                        const float fWant = d < fBandLimit ? d : fEmpty;
                        ASSERT_NEAR(oRow[x], fWant, 2e-5f)
                            << "x " << x << " flat " << bFlat << " off " << fOff;
                    }
                }
        });
}

namespace
{

// Maps a distance to 16 bits, falling as the distance grows: with offset 0, minus the band limit
// gives 65535, the surface gives 32768 and plus the band limit gives 0.
unsigned short nDensity(float d, const YSimd::SDistanceToDensityParams& o)
{
    // Written as a negated less-than so that a NaN returns 0 along with the empty marker.
    if (!(d < fEmpty))
        return 0;
    const float x = d * o.fSlope - o.fOffsetSlope;
    const float y = std::min(32767.5f - 65535.0f * x, 65535.0f);
    // Rounds to nearest with ties to even in the default mode, so distance 0 goes from 32767.5 to
    // 32768.
    const float r = std::nearbyint(y);
    // Negative values must be caught before the conversion, since converting a negative float
    // outside the range of an unsigned type is undefined.
    return r > 0 ? static_cast<unsigned short>(r) : static_cast<unsigned short>(0);
}

} // namespace

TEST(LatticeKernels, DistanceToDensityRow)
{
    // Scales the band to -0.5 to 0.5, the range nDensity spreads over all 65536 values.
    const float fSlope = 0.5f / fBandLimit;
    RunAtEveryLevel("DistanceToDensityRow",
                    [&]
                    {
                        // Random distances (and markers) against the scalar rule, for offsets 0, 1 and -3.
                        std::mt19937 oRandom(21);
                        // Wider than the band, so both ends of the clamping are reached as well as
                        // the slope between them.
                        std::uniform_real_distribution<float> oDistance(-6, 6);
                        std::vector<float> afSrc(320 + 32);
                        std::vector<unsigned short> anDst(320 + 32);
                        for (float fOffset : {0.0f, 1.0f, -3.0f})
                        {
                            const YSimd::SDistanceToDensityParams o{fOffset * fSlope, fSlope};
                            for (float& f : afSrc)
                                f = oRandom() % 5 == 0 ? fEmpty : oDistance(oRandom);
                            YSimd::DistanceToDensityRow(anDst.data(), afSrc.data(), &o, 320);
                            for (size_t i = 0; i < 320; ++i)
                                ASSERT_EQ(anDst[i], nDensity(afSrc[i], o)) << i << " d " << afSrc[i];
                        }
                        // The edge values with offset 0; count 0 still converts one step.
                        const YSimd::SDistanceToDensityParams o{0, fSlope};
                        // 999999.94 lies just under the marker, so it passes the empty test and
                        // must reach 0 through the clamp. Minus half the band limit gives 32767.5
                        // + 16383.75 = 49151.25, hence 49151.
                        const float afEdge[] = {fEmpty, 0.0f,       -fBandLimit,        fBandLimit,
                                                5.0f,   999999.94f, -fBandLimit * 0.5f, 2e9f};
                        const unsigned short anWant[] = {0, 32768, 65535, 0, 0, 0, 49151, 0};
                        std::fill(afSrc.begin(), afSrc.end(), 0.0f);
                        std::copy(std::begin(afEdge), std::end(afEdge), afSrc.begin());
                        // Filling with 7, a value no case expects, exposes any element the single
                        // step fails to write.
                        std::fill(anDst.begin(), anDst.end(), static_cast<unsigned short>(7));
                        YSimd::DistanceToDensityRow(anDst.data(), afSrc.data(), &o, 0);
                        for (size_t i = 0; i < std::size(afEdge); ++i)
                            EXPECT_EQ(anDst[i], anWant[i]) << afEdge[i];
                    });
}
