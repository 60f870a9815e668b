// The offset filter on fields built in code: band voxels move by exactly the distance, the
// field is untouched outside the processing rectangle, growing never empties and shrinking
// never fills, and a sphere's radius moves by the distance.
#include "ModellingFixtures.h"

#include "GeometryInstance/DensityInstance.h"
#include "Modelling/Offset.h"
#include "Runtime/ActionProgress.h"
#include "Simd/CPUInfo.h"
#include "Simd/Dispatch.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"
#include "support/AbortAfter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// One test input: a name for the failure trace and a function giving the density at integer voxel
// coordinates. Densities run from 0 to 65535, and 0x8000 and above counts as inside.
struct SShape
{
    const char* pszName;
    std::function<unsigned short(int, int, int)> fnDensity;
};

// The shapes differ in what they leave for the offset to work on. The voxel is a single density of
// 40000 with zeros around it, the plate is thin along z, and the sphere and cube have a full core
// under a graded surface.
std::vector<SShape> aOffsetShapes()
{
    return {
        {"voxel",
         [](int x, int y, int z) { return (unsigned short)(x == 16 && y == 16 && z == 16 ? 40000 : 0); }},
        {"plate", [](int x, int y, int z) { return tDensityOfDistance(dBox(x, y, z, 11, 11, 2.5, 16)); }},
        {"sphere", [](int x, int y, int z) { return tDensityOfDistance(dSphere(x, y, z, 8, 16)); }},
        {"cube", [](int x, int y, int z) { return tDensityOfDistance(dBox(x, y, z, 6, 6, 6, 16)); }},
    };
}

} // namespace

TEST(Offset, BandMovesByTheDistanceAndNothingElseChanges)
{
    for (const SShape& oShape : aOffsetShapes())
        for (const double dVoxels : {0.0, 1.0, -1.0, 2.5, -2.5})
        {
            SCOPED_TRACE(testing::Message() << oShape.pszName << " by " << dVoxels);
            auto poInput = poFieldOf(32, 1.0f, oShape.fnDensity);
            auto poInstance = std::make_shared<CDensityInstance>(poInput, nullptr);
            COffset oOffset;
            // One voxel of distance is 18918 density steps, rounded to the nearest integer: 2.5
            // voxels give 47295 and -2.5 give -47295.
            oOffset.m_iDistance = int(std::floor(dVoxels * 18918 + 0.5));
            const int e = oOffset.m_iDistance;
            auto poRaw = oOffset.poOffsetField(poInstance, nullptr, true);
            ASSERT_TRUE(poRaw);
            const TYIntegerBox<int> b = poInput->oBoundingBox();
            // Both windows are read after the run, because the offset may grow the input's window
            // in place. Taking the input's window beforehand would compare against a stale box.
            ASSERT_EQ(poInput->oDataWindow(), poRaw->oDataWindow());
            // The margin is the distance rounded up to whole voxels plus 3: 3 for no move, 4 for
            // one voxel, 6 for 2.5 voxels.
            const int m = int(std::ceil(std::abs(e) / 18918.0)) + 3;
            // The processing rectangle and a few voxels beyond it; further out both are empty.
            const TYIntegerBox<int> w(b.vecMin - TY3IntVector<int>(m + 4, m + 4, m + 4),
                                      b.vecMax + TY3IntVector<int>(m + 4, m + 4, m + 4));
            // Both fields are read through the same box, x fastest, then y, then z. The loops
            // below must keep that nesting, since i advances once per voxel and indexes both
            // arrays.
            const auto aIn = atValues(*poInput, w), aOut = atValues(*poRaw, w);
            size_t i = 0;
            int nBand = 0;
            for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
                for (int y = w.vecMin.y; y < w.vecMax.y; ++y)
                    for (int x = w.vecMin.x; x < w.vecMax.x; ++x, ++i)
                    {
                        const int d = aIn[i], r = aOut[i];
                        // The rectangle reaches m voxels past the bounding box along z but m - 2
                        // in x and y. For 2.5 voxels that is 6 layers along z and 4 voxels
                        // sideways. The maximum corner is exclusive, hence >= on that side.
                        const bool bOutside = x < b.vecMin.x - m + 2 || x >= b.vecMax.x + m - 2 ||
                                              y < b.vecMin.y - m + 2 || y >= b.vecMax.y + m - 2 ||
                                              z < b.vecMin.z - m || z >= b.vecMax.z + m;
                        if (bOutside || e == 0)
                        {
                            ASSERT_EQ(r, d) << x << "," << y << "," << z;
                        }
                        // A density strictly between the two ends still tells the distance to the
                        // surface, so the move is a plain addition, clamped to the range. The lone
                        // 40000 becomes 58918 for one voxel out, 21082 for one voxel in, and 65535
                        // or 0 for 2.5 voxels.
                        if (d > 0 && d < 65535)
                        {
                            ++nBand;
                            ASSERT_EQ(r, std::clamp(d + e, 0, 65535)) << x << "," << y << "," << z;
                        }
                        // Growing may fill zero voxels, so nothing is asked of those here; a full
                        // voxel has to stay full.
                        if (e >= 1 && d == 65535)
                        {
                            ASSERT_EQ(r, 65535);
                        }
                        // The mirror case for shrinking, and for no move at all: full voxels may
                        // lose density, but an empty one has to stay empty.
                        if (e < 1 && d == 0)
                        {
                            ASSERT_EQ(r, 0);
                        }
                    }
            // Without a single band voxel the addition check above would pass without testing
            // anything.
            EXPECT_GT(nBand, 0);
            // One voxel step outward: a face neighbour of the lone voxel takes its density.
            if (std::string(oShape.pszName) == "voxel" && dVoxels == 1.0)
            {
                // The neighbour lies one voxel further out than the lone voxel, so the 18918 steps
                // lost on the way cancel the 18918 gained. One neighbour along x and one along z
                // are read, so both directions are covered.
                EXPECT_EQ(poRaw->tGetValue({17, 16, 16}), 40000);
                EXPECT_EQ(poRaw->tGetValue({16, 16, 15}), 40000);
            }
        }
}

TEST(Offset, EveryLevelGivesTheSameField)
{
    // The scalar path (no SSE4.1) and every vector level give the same bits.
    auto fnRun = [](double dVoxels)
    {
        // Each run builds its own input, as an offset can change the window of the field it is
        // given. The sine term ripples the box surface, so band densities vary from voxel to
        // voxel.
        auto poInput =
            poFieldOf(32, 1.0f,
                      [](int x, int y, int z)
                      { return tDensityOfDistance(dBox(x, y, z, 7, 4, 5, 16) + 0.3 * std::sin(x + 2 * y)); });
        COffset oOffset;
        oOffset.m_iDistance = int(std::floor(dVoxels * 18918 + 0.5));
        auto po = oOffset.poOffsetField(std::make_shared<CDensityInstance>(poInput, nullptr), nullptr, true);
        return atValues(*po, po->oDataWindow());
    };
    for (const double d : {2.5, -2.5})
    {
        // The unrestricted run comes first; the limit set next applies to the process-wide CPU
        // information.
        const auto aVector = fnRun(d);
        YCPUInfo& oCPU = YCPUInfo::oGlobal();
        oCPU.LimitToLevel(1);
        ASSERT_FALSE(oCPU.bActive(YCPUInfo::sse41));
        // The operations are reset after each change of the limit, so that the following run uses
        // those belonging to the new level.
        YSimd::ResetOperationsForTest();
        const auto aScalar = fnRun(d);
        // The limit is lifted before the comparison, so the second distance starts from the vector
        // path again.
        oCPU.LimitToLevel(0);
        YSimd::ResetOperationsForTest();
        EXPECT_EQ(aVector, aScalar) << d;
    }
}

TEST(Offset, SphereRadiusMovesByTheDistance)
{
    const float fVoxelsPerUnit = 2.0f; // half-millimetre voxels
    const double dRadius = 12;         // voxels
    auto fnSphere = [&](int x, int y, int z) { return tDensityOfDistance(dSphere(x, y, z, dRadius, 24)); };
    // Solves the sphere volume 4/3 pi r^3 for r with the number of inside voxels as volume: about
    // 7238 voxels give a radius of 12.
    auto fnRadius = [](uint64_t n) { return std::cbrt(3.0 * double(n) / (4.0 * M_PI)); };
    // Checks the measure itself on the unmoved sphere, so a later miss points at the offset and
    // not at the voxel count.
    ASSERT_NEAR(fnRadius(nInside(*poFieldOf(48, fVoxelsPerUnit, fnSphere))), dRadius, 0.1);
    for (const double dMillimetres : {1.25, -1.25, 2.0, -3.0})
    {
        auto poInput = std::make_shared<CDensityInstance>(poFieldOf(48, fVoxelsPerUnit, fnSphere), nullptr);
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("Offset", {{"in", poInput}},
                               {{"denInput", "in"}, {"fDistance", QString::number(dMillimetres)}},
                               &poResult));
        ASSERT_TRUE(poResult);
        // The distance is given in millimetres and the radius measured in voxels: 1.25 mm is 2.5
        // voxels, so 12 becomes 14.5, and -3 mm leaves 6.
        EXPECT_NEAR(fnRadius(nInside(*poResult->poField())), dRadius + dMillimetres * fVoxelsPerUnit, 0.5)
            << dMillimetres;
    }
}

TEST(Offset, GrowsTheInputWindowInPlaceWithoutChangingItsContent)
{
    auto poField = poFieldOf(
        16, 1.0f, [](int x, int y, int z) { return tDensityOfDistance(dBox(x, y, z, 5, 5, 5, 8)); });
    // This hash comes from a twin field that no shaper touches; the second, equal field goes
    // through the offset.
    const QString strHash = poField->strContentHash();
    auto poFieldAgain = poFieldOf(
        16, 1.0f, [](int x, int y, int z) { return tDensityOfDistance(dBox(x, y, z, 5, 5, 5, 8)); });
    const TYIntegerBox<int> oBefore = poFieldAgain->oDataWindow();
    auto poInput = std::make_shared<CDensityInstance>(poFieldAgain, nullptr);
    const QString strInstanceHash = poInput->strContentHash();
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("Offset", {{"in", poInput}}, {{"denInput", "in"}, {"fDistance", "4"}}, &poResult));
    EXPECT_NE(oBefore, poFieldAgain->oDataWindow());
    // The window now starts below zero: the box face near x 3 moves out by 4 voxels and needs room
    // there.
    EXPECT_EQ(poFieldAgain->oDataWindow().vecMin.x, -256);
    // The larger window must not show in the hash, which stands for the content; the same holds
    // for the instance around the field.
    EXPECT_EQ(strHash, poFieldAgain->strContentHash());
    EXPECT_EQ(strInstanceHash, poInput->strContentHash());
}

TEST(Offset, MessagesEmptyInputAndAbort)
{
    auto poField = poFieldOf(
        16, 1.0f, [](int x, int y, int z) { return tDensityOfDistance(dBox(x, y, z, 5, 5, 5, 8)); });
    auto poInput = std::make_shared<CDensityInstance>(poField, nullptr);
    poInput->SetPostOffset({3, 0, 0}, 0);
    // The empty text stands for leaving the argument out, the other for text that is no number.
    // Both have to end in the same message.
    for (const char* pszText : {"", "abc"})
    {
        TestSupport::CErrorRecorder oErrors;
        std::map<QString, QString> aArguments{{"denInput", "in"}};
        if (*pszText)
            aArguments["fDistance"] = pszText;
        EXPECT_FALSE(bRunShaper("Offset", {{"in", poInput}}, aArguments, nullptr));
        EXPECT_EQ(oErrors.astrErrors,
                  QStringList{"Offset: missing or invalid value for parameter 'fDistance'."});
    }
    {
        TestSupport::CErrorRecorder oErrors;
        // The sweeps ask before they start and again once they are done, however the strips
        // fell to the threads: an abort at the second question is never missed.
        TestSupport::CAbortAfter oAbort(1);
        std::shared_ptr<CDensityInstance> poResult;
        // An abort fails the run without a result and, unlike a bad argument, without a message.
        EXPECT_FALSE(bRunShaper("Offset", {{"in", poInput}}, {{"denInput", "in"}, {"fDistance", "1"}},
                                &poResult, 1.0f, &oAbort));
        EXPECT_FALSE(poResult);
        EXPECT_TRUE(oErrors.astrErrors.isEmpty());
    }
    // The result keeps the input's placement; an empty input comes back itself, unplaced.
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("Offset", {{"in", poInput}}, {{"denInput", "in"}, {"fDistance", "1"}}, &poResult));
    EXPECT_EQ(poResult->vecPostOffset().x, 3.0f);
    auto poEmpty =
        std::make_shared<CDensityInstance>(poFieldOf(16, 1.0f, [](int, int, int) { return 0; }), nullptr);
    // The empty input gets an offset too, so that its absence from the result can be seen below.
    poEmpty->SetPostOffset({3, 0, 0}, 0);
    ASSERT_TRUE(bRunShaper("Offset", {{"in", poEmpty}}, {{"denInput", "in"}, {"fDistance", "1"}}, &poResult));
    // Pointer equality: the result holds the very field of the input and not an equal copy.
    EXPECT_EQ(poResult->poField(), poEmpty->poField());
    EXPECT_EQ(poResult->vecPostOffset().x, 0.0f);
}
