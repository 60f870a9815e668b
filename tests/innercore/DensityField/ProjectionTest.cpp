// Height slices against hand-computed crossings, silhouettes against the brute-force
// maximum of every column.

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "ShapeFields.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>

using Kv::CDensityField;

namespace
{

// Values of one column along z at (x, y), written voxel by voxel into a cleared field.
void SetColumn(CDensityField& o, int x, int y, std::initializer_list<std::pair<int, unsigned short>> aValues)
{
    for (const auto& [z, t] : aValues)
        ASSERT_TRUE(o.bSetValue({x, y, z}, t));
}

} // namespace

TEST(Projection, HeightSliceCrossingsFloorsAndCeilings)
{
    auto po = ShapeFields::poField({{-256, 0, 0}, {0, 256, 512}});
    CDensityField& o = *po;
    // Column A: full voxels 10..19, nothing else.
    for (int z = 10; z < 20; ++z)
        SetColumn(o, -200, 5, {{z, 65535}});
    // Column B: partial values at both ends: 40000 at 30, full 31..299, 50000 at 300, and a
    // partial 20000 below 30 at 29 and 10000 above at 301.
    SetColumn(o, -100, 7, {{29, 20000}, {30, 40000}, {300, 50000}, {301, 10000}});
    for (int z = 31; z < 300; ++z)
        SetColumn(o, -100, 7, {{z, 65535}});
    // Column C: the top voxel of the window is full.
    SetColumn(o, -3, 200, {{511, 65535}});

    const double q = 1.0 / 65535.0;
    struct SCase
    {
        const char* pszName;
        int x, y, iCode;
        float fDefault, fExpected;
    };
    const SCase aCases[] = {
        {"high end, full under empty", -200, 5, 2, -1000.f, float(19) + float(32768 * q)},
        {"low end, full over empty", -200, 5, 5, 1000.f, float(9) + float(32767 * q)},
        {"high end, partial values", -100, 7, 2, -1000.f,
         float(301 - 1) +
             float(double(((32767 - 50000) * 65536LL + (10000 - 50000) / 2) / (10000 - 50000)) * q)},
        {"low end, partial values", -100, 7, 5, 1000.f,
         float(30 - 1) +
             float(double(((32767 - 20000) * 65536LL + (40000 - 20000) / 2) / (40000 - 20000)) * q)},
        {"high end, top of the window", -3, 200, 2, -1000.f, float(511) + float(32768 * q)},
        {"default is a floor from the high end", -200, 5, 2, 50.f, 50.f},
        {"default is a ceiling from the low end", -200, 5, 5, 3.f, 3.f},
        {"empty column keeps the default", -50, 50, 2, 17.f, 17.f},
        {"empty column keeps the default (low)", -50, 50, 5, 17.f, 17.f},
    };
    for (const SCase& oCase : aCases)
    {
        auto poSlice = o.poHeightSlice(oCase.fDefault, oCase.iCode);
        ASSERT_TRUE(poSlice) << oCase.pszName;
        EXPECT_EQ(poSlice->m_rc.vecMin.x, -256);
        EXPECT_EQ(poSlice->m_rc.vecMax.y, 256);
        EXPECT_FLOAT_EQ(poSlice->ptRow(oCase.y)[oCase.x + 256], oCase.fExpected) << oCase.pszName;
        EXPECT_EQ(poSlice->m_tBackground, oCase.fDefault);
    }
    // Along x (code 0): the slice spans y and z; column A seen from +x ends at x = -200.
    auto poX = o.poHeightSlice(-1e6f, 0);
    ASSERT_TRUE(poX);
    EXPECT_EQ(poX->m_rc.vecMax.x, 256);
    EXPECT_EQ(poX->m_rc.vecMax.y, 512);
    EXPECT_FLOAT_EQ(poX->ptRow(15)[5], float(-200) + float(32768 * q));
    EXPECT_FALSE(o.poHeightSlice(0.f, 6));
    EXPECT_FALSE(o.poHeightSlice(0.f, -1));
}

TEST(Projection, SilhouettesMatchBruteForceColumnMaxima)
{
    // Two bricks along x and z, so several tiles and several bricks per column.
    auto po = ShapeFields::poField({{0, 0, 0}, {512, 256, 512}});
    ShapeFields::AddSphere(*po, 250, 40, 260, 12);
    ShapeFields::Paint(*po, {{300, 100, 10}, {310, 105, 400}},
                       [](int, int, int, unsigned short) { return 30000; });
    const TYIntegerBox<int> oContent{{230, 20, 0}, {320, 110, 420}};
    for (int a = 0; a < 3; ++a)
    {
        auto poSlice = po->oCreateSilhouette(EYAxis(a));
        ASSERT_TRUE(poSlice);
        const int u = (a + 1) % 3, v = (a + 2) % 3;
        const TYIntegerBox<int> oWindow = po->oDataWindow();
        ASSERT_EQ(poSlice->m_rc.vecMin.x, oWindow.vecMin[u]);
        ASSERT_EQ(poSlice->m_rc.vecMax.x, oWindow.vecMax[u]);
        ASSERT_EQ(poSlice->m_rc.vecMax.y, oWindow.vecMax[v]);
        for (int j = oWindow.vecMin[v]; j < oWindow.vecMax[v]; ++j)
            for (int i = oWindow.vecMin[u]; i < oWindow.vecMax[u]; ++i)
            {
                unsigned short tMax = 0;
                if (i >= oContent.vecMin[u] && i < oContent.vecMax[u] && j >= oContent.vecMin[v] &&
                    j < oContent.vecMax[v])
                    for (int k = oContent.vecMin[a]; k < oContent.vecMax[a]; ++k)
                    {
                        TY3IntVector<int> vec;
                        vec[a] = k;
                        vec[u] = i;
                        vec[v] = j;
                        tMax = std::max(tMax, po->tGetValueUnsafe(vec));
                    }
                ASSERT_EQ(poSlice->ptRow(j)[i - poSlice->m_rc.vecMin.x], tMax)
                    << "axis " << a << " " << i << "," << j;
            }
    }
}

TEST(Projection, SilhouetteOfOneVoxelAndOnAPoolWorker)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {512, 256, 256}});
    ASSERT_TRUE(po->bSetValue({300, 17, 99}, 65535));
    std::shared_ptr<CDensityField::CZSlice> poSlice;
    std::atomic<bool> bDone{false};
    YThreadPool::poGlobal()->AddWork(
        [&]()
        {
            poSlice = po->oCreateSilhouette(eYAxisZ);
            bDone = true;
        });
    YThreadPool::poGlobal()->WaitForWork(false);
    ASSERT_TRUE(bDone);
    ASSERT_TRUE(poSlice);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(poSlice->ptRow(y)[x], (x == 300 && y == 17) ? 65535 : 0) << x << "," << y;
}

TEST(Projection, SurfaceDepthOfABoxAndASphereWithAReusedHitMask)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {256, 256, 256}});
    ShapeFields::AddBox(*po, {{20, 20, 10}, {40, 40, 30}}, 65535); // top face at z = 3.0
    ShapeFields::AddSphere(*po, 80, 80, 40, 12);                   // top at z = 5.25
    po->Simplify(nullptr, false);
    const float s = po->oVoxelSize().m_fVoxelSize;
    const TY3Vector<float> vecU(1, 0, 0), vecV(0, 1, 0), vecDown(0, 0, -1);
    const TYIntegerRect<int> rc({0, 0}, {100, 100});
    TY3Vector<float> vecOrigin(0, 0, 20);
    float afMinMax[2] = {0, 0};
    auto poMask = std::make_shared<CDensityField::CZSlice>(rc, po->oVoxelSize());
    poMask->Fill(0);
    auto poDepth = po->poSurfaceDepthSlice(vecOrigin, vecU, vecV, vecDown, rc, afMinMax, poMask);
    ASSERT_TRUE(poDepth);
    // Every corner already lay in front of the origin: it still moves back one diagonal.
    const float fPlane = 20.0f + po->oVoxelSize().m_fVoxelDiagonal;
    EXPECT_NEAR(vecOrigin.z, fPlane, 1e-4f);
    EXPECT_EQ(poDepth->m_tBackground, FLT_MAX);
    const auto fDepth = [&](int x, int y) { return poDepth->ptRow(y)[x]; };
    EXPECT_NEAR(fDepth(30, 30), fPlane - 3.0f, 0.75f * s);
    EXPECT_NEAR(fDepth(21, 38), fPlane - 3.0f, 0.75f * s);
    EXPECT_EQ(fDepth(5, 5), FLT_MAX);
    EXPECT_EQ(fDepth(60, 30), FLT_MAX);
    // The sphere: its upper half seen from above, within a voxel.
    const float c = 80.5f * s;
    for (int x = 72; x <= 88; x += 4)
    {
        const float dx = (x + 0.5f) * s - c, dy = 0;
        const float fTop = 40.5f * s + std::sqrt(1.2f * 1.2f - dx * dx - dy * dy);
        EXPECT_NEAR(fDepth(x, 80), fPlane - fTop, s) << x;
    }
    EXPECT_NEAR(afMinMax[0], fPlane - (40.5f * s + 1.2f), s);
    EXPECT_NEAR(afMinMax[1], fPlane - 3.0f, s);
    EXPECT_EQ(poMask->ptRow(30)[30], 65535);

    // The second call reads the mask instead of tracing: a pixel cleared in it gets no hit.
    poMask->ptRow(30)[30] = 0;
    poMask->InvalidateStatistics();
    TY3Vector<float> vecOrigin2(0, 0, 20);
    auto poAgain = po->poSurfaceDepthSlice(vecOrigin2, vecU, vecV, vecDown, rc, nullptr, poMask);
    ASSERT_TRUE(poAgain);
    EXPECT_EQ(poAgain->ptRow(30)[30], FLT_MAX);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 3)
        {
            if (x != 30 || y != 30)
            {
                EXPECT_EQ(poAgain->ptRow(y)[x], fDepth(x, y)) << x << "," << y;
            }
        }

    // Rays that all miss: empty, (FLT_MAX, 0).
    TY3Vector<float> vecFar(50, 50, 20);
    EXPECT_FALSE(po->poSurfaceDepthSlice(vecFar, vecU, vecV, vecDown, rc, afMinMax, nullptr));
    EXPECT_EQ(afMinMax[0], FLT_MAX);
    EXPECT_EQ(afMinMax[1], 0.0f);
}

TEST(Projection, SilhouetteInBoxAlongAnAxisEqualsTheAxisSilhouette)
{
    // Voxel size 1/8: pixel rays pass exactly through voxel centres.
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), Kv::CVoxelSize(8.0f));
    po->Clear(0);
    ShapeFields::AddSphere(*po, 60, 70, 50, 15);
    ShapeFields::AddBox(*po, {{100, 20, 30}, {120, 30, 200}}, 40000);
    po->Simplify(nullptr, false);
    auto poAxis = po->oCreateSilhouette(EYAxis(2));
    ASSERT_TRUE(poAxis);
    const TYIntegerRect<int> rc({0, 0}, {140, 110});
    // Looking up +z from below: the origin lies above part of the field, so it moves back.
    TY3Vector<float> vecOrigin(0, 0, 10);
    auto poBox =
        po->oCreateSilhouetteInBox(vecOrigin, TY3Vector<float>(0, 0, 3), TY3Vector<float>(0, 1, 0), rc);
    ASSERT_TRUE(poBox);
    EXPECT_LT(vecOrigin.z, float(po->oBoundingBox().vecMin.z) / 8.0f);
    for (int y = rc.vecMin.y; y < rc.vecMax.y; ++y)
        for (int x = rc.vecMin.x; x < rc.vecMax.x; ++x)
            ASSERT_EQ(poBox->ptRow(y)[x], poAxis->ptRow(y)[x]) << x << "," << y;
    // In front of the field the origin stays.
    TY3Vector<float> vecBelow(0, 0, -5);
    po->oCreateSilhouetteInBox(vecBelow, TY3Vector<float>(0, 0, 1), TY3Vector<float>(0, 1, 0), rc);
    EXPECT_EQ(vecBelow, TY3Vector<float>(0, 0, -5));
}
