// Pins the contouring's exact output (vertex coordinates bit for bit, triangle corners, in
// order) on a few fields, on the whole pool and on one pool worker, so that work on its speed
// cannot change a triangle unnoticed. The digests were taken from the walk in independent runs
// of cell layers (two pool rounds per call). The bunny's digest also depends on the
// voxelizer: its field's own digest is pinned beside it, so a failure shows which one moved.

#include "Contouring/IsoContour.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "ContourBunny.h"
#include "innercore/DensityField/ShapeFields.h"
#include "innercore/Mesh/MeshTestSupport.h"

#include <gtest/gtest.h>


#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace
{

std::string strPinnedHex(uint64_t n)
{
    char ac[20];
    std::snprintf(ac, sizeof ac, "%016" PRIx64, n);
    return ac;
}

std::string strPinnedContourDigest(const Kv::CFieldMesh& o)
{
    MeshTest::CDigest oDigest;
    oDigest.Add(uint64_t(std::get<0>(o).size()));
    for (const auto& p : std::get<0>(o))
        oDigest.Add(p);
    oDigest.Add(uint64_t(std::get<1>(o).size()));
    for (const auto& t : std::get<1>(o))
        oDigest.Add(t);
    return strPinnedHex(oDigest.nValue);
}

// The field's voxels over its bounding box, row by row.
std::string strPinnedFieldDigest(const Kv::CDensityField& o)
{
    MeshTest::CDigest oDigest;
    const TYIntegerBox<int> oBox = o.oBoundingBox();
    Kv::CDensityField::CReadAccessor oRead(o);
    std::vector<Kv::TDensity> at(size_t(std::max(0, oBox.vecMax.x - oBox.vecMin.x)));
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
        {
            oRead.GetRow({oBox.vecMin.x, y, z}, int(at.size()), at.data());
            for (Kv::TDensity t : at)
                oDigest.Add(t);
        }
    return strPinnedHex(oDigest.nValue);
}

// The closed bunny in millimetres at 1 mm voxels.
std::shared_ptr<Kv::CDensityField> poPinnedBunnyField()
{
    return ContourTest::poBunnyField(1.0f);
}

// Full density on the whole window: the material touches every face of the field's box.
std::shared_ptr<Kv::CDensityField> poPinnedFullWindow()
{
    auto po = ShapeFields::poField({{-3, 2, 5}, {17, 13, 40}});
    ShapeFields::Paint(*po, {{-3, 2, 5}, {17, 13, 40}}, [](int, int, int, unsigned short) { return 65535; });
    po->Simplify(nullptr, false);
    return po;
}

// Spheres with ramps, one cut off by the window's faces, plus hashed noise of values near half
// density (many cases, manifold switches, values on the level).
std::shared_ptr<Kv::CDensityField> poPinnedSpheresAndNoise()
{
    auto po = ShapeFields::poField({{0, 0, 0}, {48, 40, 56}});
    ShapeFields::AddSphere(*po, 20, 18, 24, 9);
    ShapeFields::AddSphere(*po, 44, 36, 50, 8);
    ShapeFields::Paint(*po, {{4, 26, 30}, {30, 38, 52}},
                       [](int x, int y, int z, unsigned short tOld)
                       {
                           uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^
                                        (uint32_t(z) * 83492791u);
                           h ^= h >> 13;
                           h *= 0x5bd1e995u;
                           h ^= h >> 15;
                           const unsigned short at[4] = {0, 32767, 32768, 65535};
                           return std::max(tOld, at[h % 4]);
                       });
    po->Simplify(nullptr, false);
    return po;
}

TEST(ContourOutput, SameVerticesAndTrianglesAsBeforeOnEveryPoolSize)
{
    struct SCase
    {
        const char* szName;
        std::function<std::shared_ptr<Kv::CDensityField>()> fnField;
        const char* szFieldDigest; // nullptr: not pinned
        const char* szDigest;
        size_t nTriangles;
    };
    const SCase aCases[] = {
        {"bunny at 1 mm", poPinnedBunnyField, "a83654db16e7697b", "c158577176e816fc", 168412},
        {"empty",
         [] {
             return ShapeFields::poField({{0, 0, 0}, {16, 16, 16}});
         },
         nullptr, "88201fb960ff6465", 0},
        {"full window", poPinnedFullWindow, nullptr, "79dedb8bb45b698d", 5220},
        {"spheres and noise", poPinnedSpheresAndNoise, nullptr, "a8f1fdefbcaf7016", 20996},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        const auto poField = o.fnField();
        ASSERT_TRUE(poField);
        if (o.szFieldDigest)
        {
            EXPECT_EQ(strPinnedFieldDigest(*poField), o.szFieldDigest);
        }
        const Kv::CFieldMesh oOnPool = Kv::oExtractIsoContour(poField, nullptr);
        EXPECT_EQ(std::get<1>(oOnPool).size(), o.nTriangles);
        EXPECT_EQ(strPinnedContourDigest(oOnPool), o.szDigest);
        Kv::CFieldMesh oOnWorker;
        YThreadPool::poGlobal()->AddWork([&] { oOnWorker = Kv::oExtractIsoContour(poField, nullptr); });
        YThreadPool::poGlobal()->WaitForWork(false);
        EXPECT_EQ(strPinnedContourDigest(oOnWorker), o.szDigest);
    }
}

} // namespace
