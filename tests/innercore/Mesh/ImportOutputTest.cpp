// The import road (binary STL read, the position weld, the reduction and the split) and the
// two other welds give exactly the output they gave when they ran on one thread: every
// vertex (position, tag, representative and sort key bits, colour), every triangle (corners,
// slots, normal bits and key) and both solid maps. The inputs are large enough to be cut
// into many chunks. The expected digests were taken from the one-thread implementation; each
// case also runs inside a pool task, where every chunk runs inline and in order, and must
// give the same digest there. The weld that drops the merged vertices is held against the
// full one.

#include "Concurrency/ThreadPool.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using Kv::CMeshIOData;
using namespace MeshTest;

// Named apart from the other mesh tests, which share one unity source.
namespace ImportOutputTest
{

uint64_t nBufferDigest(const CMeshIOData& o)
{
    CDigest oDigest;
    oDigest.Add(o.aVertices.size());
    for (const CMeshIOData::CVertex& v : o.aVertices)
    {
        oDigest.Add(v.vecPosition);
        oDigest.Add(v.nTag);
        oDigest.Add(v.nRep);
        oDigest.Add(v.fSortKey);
    }
    oDigest.Add(o.aVertexColors.size());
    for (const TYColor<float>& c : o.aVertexColors)
        oDigest.Add(c);
    oDigest.Add(o.aTriangles.size());
    for (const CMeshIOData::CTriangle& t : o.aTriangles)
    {
        oDigest.Add(t.anVertices);
        oDigest.Add(t.anSlots);
        oDigest.Add(t.vecNormal);
        oDigest.Add(t.nKey);
    }
    oDigest.Add(o.aTriangleMaterials.size());
    for (const CMeshIOData::CTriangleClrIdx& m : o.aTriangleMaterials)
    {
        oDigest.Add(m.nKey);
        oDigest.Add(m.nMaterial);
    }
    for (const auto* pmap : {&o.mapSolidTriangleCount, &o.mapSolidVertexCount})
    {
        oDigest.Add(pmap->size());
        for (const auto& [nSolid, nCount] : *pmap)
        {
            oDigest.Add(nSolid);
            oDigest.Add(nCount);
        }
    }
    return oDigest.nValue;
}

// A binary STL image of n x n x nLayers small tetrahedra on a grid, in three kinds: closed
// ones whose corners repeat exactly, ones whose repeated corners are moved by less than the
// import tolerance (1e-3) or by more, and every seventh one flattened so that a facet
// collapses in the weld. Neighbours in a row touch at one corner every fifth place, so that
// some solids hold several tetrahedra. The layers put many vertices on few heights.
QByteArray abTetrahedraImage(int n, int nLayers)
{
    std::vector<Facet> aFacets;
    int nIndex = 0;
    for (int l = 0; l < nLayers; ++l)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i, ++nIndex)
            {
                const float x = float(i) * (i % 5 == 0 ? 1.0f : 1.5f), y = 2.0f * float(j),
                            z = 3.0f * float(l);
                const float fShift = nIndex % 3 == 1 ? 4e-4f : nIndex % 3 == 2 ? 3e-3f : 0.0f;
                const bool bFlat = nIndex % 7 == 0;
                const std::array<float, 3> a{x, y, z}, b{x + 1, y, z}, c{x, y + 1, z},
                    d{x, y, bFlat ? z + 2e-4f : z + 1};
                const auto Shifted = [&](std::array<float, 3> p, int k)
                {
                    p[size_t(k % 3)] += fShift * float(k % 2 ? 1 : -1);
                    return p;
                };
                const auto Add = [&](const std::array<float, 3>& p, const std::array<float, 3>& q,
                                     const std::array<float, 3>& r) {
                    aFacets.push_back({p[0], p[1], p[2], q[0], q[1], q[2], r[0], r[1], r[2]});
                };
                Add(a, c, b);
                Add(Shifted(a, 1), b, d);
                Add(b, Shifted(c, 2), Shifted(d, 3));
                Add(c, Shifted(a, 4), d);
            }
    return abBinarySTL(aFacets);
}

// Tetrahedra standing on the plane z = 0 whose corners on the grid's axes and on the plane
// are written as fOdd (by default -0) in every other facet and +0 in the rest: positions that
// differ only in the sign of a zero are the same position, and the vertex keeps its own bits.
// With the smallest subnormal as fOdd the positions differ in their keys and meet only
// within the weld's distance.
QByteArray abSignedZeroImage(int n, float fOdd = -0.0f)
{
    std::vector<Facet> aFacets;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const float x = 1.5f * float(i - n / 2), y = 2.0f * float(j - n / 2);
            const std::array<float, 3> a{x, y, 0.0f}, b{x + 1, y, 0.0f}, c{x, y + 1, 0.0f}, d{x, y, 1.0f};
            const auto Add = [&](const std::array<float, 3>& p, const std::array<float, 3>& q,
                                 const std::array<float, 3>& r)
            {
                Facet o{p[0], p[1], p[2], q[0], q[1], q[2], r[0], r[1], r[2]};
                if (aFacets.size() % 2)
                    for (float& f : o)
                        if (f == 0.0f)
                            f = fOdd;
                aFacets.push_back(o);
            };
            Add(a, c, b);
            Add(a, b, d);
            Add(b, c, d);
            Add(c, a, d);
        }
    return abBinarySTL(aFacets);
}

// Facets that share no corner: a soup of separate triangles on a slanted lattice, each
// corner at its own position.
QByteArray abSeparateFacetsImage(int nFacets)
{
    std::vector<Facet> aFacets;
    for (int t = 0; t < nFacets; ++t)
    {
        const float x = 3.0f * float(t % 251), y = 3.0f * float((t / 251) % 257), z = 0.5f * float(t % 7);
        aFacets.push_back({x, y, z, x + 1, y, z + 0.25f, x, y + 1, z + 0.5f});
    }
    return abBinarySTL(aFacets);
}

// Reads the image and runs the import's steps on it.
std::shared_ptr<CMeshIOData> poImport(const QByteArray& ab)
{
    auto po = Kv::poReadSTL(QStringLiteral("tetrahedra.stl"), ab);
    if (!po)
        return po;
    po->oWeldVerticesWithTheSamePosition(Kv::CVoxelSize(10.0f), nullptr);
    po->ReportReduction();
    po->SplitIntoSolids(nullptr);
    return po;
}

struct SOutputCase
{
    const char* szCase;
    std::function<std::shared_ptr<CMeshIOData>()> fnRun;
    uint64_t nDigest;
};

const std::vector<SOutputCase>& aOutputCases()
{
    static const std::vector<SOutputCase> s_a = {
        {"bunny import",
         []
         {
             auto po = poReadInMillimetres("bunny-closed.stl");
             if (po)
             {
                 po->oWeldVerticesWithTheSamePosition(Kv::CVoxelSize(10.0f), nullptr);
                 po->ReportReduction();
                 po->SplitIntoSolids(nullptr);
             }
             return po;
         },
         0x5f3558aaa197ba37ull},
        {"tetrahedra import, 12 layers", [] { return poImport(abTetrahedraImage(120, 12)); },
         0x6fbb2bd9fbc9d97cull},
        {"tetrahedra import, one layer", [] { return poImport(abTetrahedraImage(300, 1)); },
         0x563dd7b0b8f71cc1ull},
        {"signed zeros", [] { return poImport(abSignedZeroImage(130)); }, 0xaed6f20e1f8e3a2cull},
        {"subnormals beside zeros",
         [] { return poImport(abSignedZeroImage(130, std::numeric_limits<float>::denorm_min())); },
         0xeb8490274020beeeull},
        {"facets sharing no corner", [] { return poImport(abSeparateFacetsImage(70000)); }, 0x3e0649a87eda1bacull},
        {"tetrahedra with colours and materials",
         []
         {
             auto po = Kv::poReadSTL(QStringLiteral("tetrahedra.stl"), abTetrahedraImage(150, 4));
             if (!po)
                 return po;
             for (size_t v = 0; v < po->aVertices.size(); ++v)
                 po->aVertexColors.emplace_back(float(v % 11), float(v % 13), float(v % 17), 1.0f);
             for (size_t t = 0; t < po->aTriangles.size(); ++t)
                 po->aTriangleMaterials.push_back({uint32_t(t), uint32_t(t % 5)});
             po->oWeldVerticesWithTheSamePosition(Kv::CVoxelSize(10.0f), nullptr);
             po->ReportReduction();
             po->SplitIntoSolids(nullptr);
             return po;
         },
         0xf6dda380b3491ff1ull},
        {"bunny edge weld",
         []
         {
             auto po = poReadInMillimetres("bunny-closed.stl");
             if (po)
             {
                 bool bNaked = true;
                 po->WeldVertices(Kv::CVoxelSize(10.0f), &bNaked, nullptr);
                 po->ReportReduction();
                 po->SplitIntoSolids(nullptr);
             }
             return po;
         },
         0xcd4cfca47aff5f83ull},
        {"tetrahedra weld and clean",
         []
         {
             auto po = Kv::poReadSTL(QStringLiteral("tetrahedra.stl"), abTetrahedraImage(100, 3));
             if (po)
             {
                 po->oWeldAndClean(Kv::CVoxelSize(10.0f), nullptr, nullptr, false, nullptr);
                 po->ReportReduction();
                 po->SplitIntoSolids(nullptr);
             }
             return po;
         },
         0xf5551f84822c4cb2ull},
    };
    return s_a;
}

} // namespace ImportOutputTest

TEST(ImportOutput, SameBuffersAsOnOneThread)
{
    CReportListener oReports;
    for (const ImportOutputTest::SOutputCase& c : ImportOutputTest::aOutputCases())
    {
        SCOPED_TRACE(c.szCase);
        const auto po = c.fnRun();
        ASSERT_NE(po, nullptr);
        EXPECT_GT(po->aVertices.size(), 65536u * 3) << "too small to be cut into chunks";
        const uint64_t nDigest = ImportOutputTest::nBufferDigest(*po);
        EXPECT_EQ(nDigest, c.nDigest) << std::hex << "0x" << nDigest;

        // Inside a pool task every chunk runs inline, in order.
        uint64_t nOnWorker = 0;
        YThreadPool::poGlobal()->AddWork([&] { nOnWorker = ImportOutputTest::nBufferDigest(*c.fnRun()); });
        YThreadPool::poGlobal()->WaitForWork(false);
        EXPECT_EQ(nOnWorker, nDigest);
    }
}

// The weld that drops the merged vertices leaves the full weld's heads: the same vertices in
// the same order, every corner on the same head, the same normals, keys and counts; after
// the reduction and the split the same solids, and the same assembly built from them. On a
// pool worker it gives the same buffer.
TEST(ImportOutput, DroppingMergedVerticesLeavesTheHeads)
{
    using ImportOutputTest::abSeparateFacetsImage;
    using ImportOutputTest::abSignedZeroImage;
    using ImportOutputTest::abTetrahedraImage;
    CReportListener oReports;
    const Kv::CVoxelSize oImport(10.0f);
    const auto fnSTL = [](const QByteArray& ab)
    { return [ab] { return Kv::poReadSTL(QStringLiteral("tetrahedra.stl"), ab); }; };
    const struct
    {
        const char* szCase;
        std::function<std::shared_ptr<CMeshIOData>()> fnRead;
        bool bAssembly;
    } aCases[] = {
        {"bunny", [] { return poReadInMillimetres("bunny-closed.stl"); }, true},
        {"tetrahedra, 12 layers", fnSTL(abTetrahedraImage(120, 12)), false},
        {"tetrahedra, one layer", fnSTL(abTetrahedraImage(300, 1)), false},
        {"tetrahedra, few", fnSTL(abTetrahedraImage(12, 2)), true},
        {"signed zeros", fnSTL(abSignedZeroImage(130)), false},
        {"facets sharing no corner", fnSTL(abSeparateFacetsImage(70000)), false},
        // More positions than a third of the corners, the room a large weld's first table
        // has: the weld starts again with room for every corner.
        {"many facets sharing no corner", fnSTL(abSeparateFacetsImage(600000)), false},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szCase);
        const auto poFull = c.fnRead(), poDropping = c.fnRead();
        ASSERT_NE(poFull, nullptr);
        ASSERT_NE(poDropping, nullptr);
        EXPECT_EQ(poDropping->oWeldVerticesDroppingMerged(oImport, nullptr),
                  poFull->oWeldVerticesWithTheSamePosition(oImport, nullptr));

        // Each head's place among the heads.
        std::vector<uint32_t> anPlace(poFull->aVertices.size(), UINT32_MAX);
        uint32_t nHeads = 0;
        for (size_t v = 0; v < poFull->aVertices.size(); ++v)
            if (poFull->aVertices[v].nTag != CMeshIOData::nDeletedTag)
                anPlace[v] = nHeads++;
        const auto ExpectSameBuffers = [&]
        {
            ASSERT_EQ(poDropping->aVertices.size(), nHeads);
            for (size_t v = 0; v < poFull->aVertices.size(); ++v)
                if (anPlace[v] != UINT32_MAX)
                {
                    const CMeshIOData::CVertex &a = poFull->aVertices[v], &b = poDropping->aVertices[anPlace[v]];
                    ASSERT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << "vertex " << v;
                }
            ASSERT_EQ(poDropping->aTriangles.size(), poFull->aTriangles.size());
            for (size_t t = 0; t < poFull->aTriangles.size(); ++t)
            {
                const CMeshIOData::CTriangle &a = poFull->aTriangles[t], &b = poDropping->aTriangles[t];
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(b.anVertices[k], anPlace[a.anVertices[k]]) << "triangle " << t;
                ASSERT_EQ(std::memcmp(a.anSlots, b.anSlots, sizeof(a.anSlots)), 0) << "triangle " << t;
                if (a.nKey != CMeshIOData::nDeletedTag)
                {
                    ASSERT_EQ(std::memcmp(&a.vecNormal, &b.vecNormal, sizeof(a.vecNormal)), 0) << "triangle " << t;
                }
                ASSERT_EQ(a.nKey, b.nKey) << "triangle " << t;
            }
        };
        ExpectSameBuffers();
        for (const auto& po : {poFull, poDropping})
        {
            po->ReportReduction();
            po->SplitIntoSolids(nullptr);
        }
        ExpectSameBuffers();
        EXPECT_EQ(poDropping->mapSolidTriangleCount, poFull->mapSolidTriangleCount);
        EXPECT_EQ(poDropping->mapSolidVertexCount, poFull->mapSolidVertexCount);

        if (c.bAssembly)
        {
            const auto poAssembly = [](const std::shared_ptr<CMeshIOData>& po)
            {
                return Kv::CAssembly::poFromMeshData(po, QStringLiteral("part.stl"), nullptr,
                                                     Kv::CAssembly::eOpenMeshClose,
                                                     Kv::CAssembly::eNonManifoldFuzzy, Kv::CAssembly::eCavityFill);
            };
            const auto poA = poAssembly(poFull), poB = poAssembly(poDropping);
            ASSERT_TRUE(poA && poB);
            ASSERT_EQ(poB->nSolidCount(), poA->nSolidCount());
            for (size_t s = 0; s < poA->nSolidCount(); ++s)
            {
                EXPECT_EQ(poB->apoSolids()[s]->aVertices, poA->apoSolids()[s]->aVertices) << "solid " << s;
                EXPECT_EQ(poB->apoSolids()[s]->aTriangles, poA->apoSolids()[s]->aTriangles) << "solid " << s;
            }
        }

        const auto fnDropping = [&]
        {
            auto po = c.fnRead();
            po->oWeldVerticesDroppingMerged(oImport, nullptr);
            return ImportOutputTest::nBufferDigest(*po);
        };
        const uint64_t nHere = fnDropping();
        uint64_t nOnWorker = 0;
        YThreadPool::poGlobal()->AddWork([&] { nOnWorker = fnDropping(); });
        YThreadPool::poGlobal()->WaitForWork(false);
        EXPECT_EQ(nOnWorker, nHere);
    }
}

// A buffer the readers did not leave as it is (vertex colours, vertices out of creation
// order) goes through the full weld.
TEST(ImportOutput, DroppingMergedVerticesElsewhereWeldsInFull)
{
    CReportListener oReports;
    const Kv::CVoxelSize oImport(10.0f);
    const QByteArray ab = ImportOutputTest::abTetrahedraImage(40, 2);
    const std::function<void(CMeshIOData&)> afnChange[] = {
        [](CMeshIOData& o)
        {
            for (size_t v = 0; v < o.aVertices.size(); ++v)
                o.aVertexColors.emplace_back(float(v % 11), float(v % 13), float(v % 17), 1.0f);
        },
        [](CMeshIOData& o) { std::swap(o.aVertices[0], o.aVertices[1]); },
    };
    for (const auto& fnChange : afnChange)
    {
        const auto poFull = Kv::poReadSTL(QStringLiteral("tetrahedra.stl"), ab);
        const auto poDropping = Kv::poReadSTL(QStringLiteral("tetrahedra.stl"), ab);
        ASSERT_TRUE(poFull && poDropping);
        fnChange(*poFull);
        fnChange(*poDropping);
        EXPECT_EQ(poDropping->oWeldVerticesDroppingMerged(oImport, nullptr),
                  poFull->oWeldVerticesWithTheSamePosition(oImport, nullptr));
        EXPECT_EQ(ImportOutputTest::nBufferDigest(*poDropping), ImportOutputTest::nBufferDigest(*poFull));
    }
}

// Reading a binary image and welding it in one leaves what the read and the weld that drops
// the merged vertices leave, byte for byte, with the same counts, after the reduction and the
// split too, and on a pool worker. Images the read refuses are refused alike, and text
// images go through the read and the weld.
TEST(ImportOutput, ReadAndWeldInOneLeavesWhatTheReadAndTheWeldLeave)
{
    using ImportOutputTest::abSeparateFacetsImage;
    using ImportOutputTest::abSignedZeroImage;
    using ImportOutputTest::abTetrahedraImage;
    using ImportOutputTest::nBufferDigest;
    CReportListener oReports;
    const Kv::CVoxelSize oImport(10.0f);
    const QString strName = QStringLiteral("part.stl");
    const QByteArray abBunny = []
    {
        const auto po = poReadInMillimetres("bunny-closed.stl");
        std::vector<Facet> aFacets;
        if (po)
            for (const CMeshIOData::CTriangle& t : po->aTriangles)
            {
                Facet o;
                for (int k = 0; k < 3; ++k)
                    for (int i = 0; i < 3; ++i)
                        o[size_t(3 * k + i)] = po->aVertices[t.anVertices[k]].vecPosition[i];
                aFacets.push_back(o);
            }
        return abBinarySTL(aFacets);
    }();
    const struct
    {
        const char* szCase;
        QByteArray ab;
    } aCases[] = {
        {"bunny", abBunny},
        {"tetrahedra, 12 layers", abTetrahedraImage(120, 12)},
        {"tetrahedra, one layer", abTetrahedraImage(300, 1)},
        {"tetrahedra, few", abTetrahedraImage(12, 2)},
        {"one facet", abBinarySTL({{0, 0, 0, 1, 0, 0, 0, 1, 0}})},
        {"facets whose corners meet", abBinarySTL({{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                                   {0, 0, 0, 0, 0, 0, 1, 1, 0},
                                                   {1, 0, 0, 0, 1, 0, 1, 1, 0},
                                                   {5, 5, 5, 5, 5, 5, 5, 5, 5},
                                                   {5, 5, 5, 6, 5, 5, 5, 6, 5}})},
        {"signed zeros", abSignedZeroImage(130)},
        {"facets sharing no corner", abSeparateFacetsImage(70000)},
        {"many facets sharing no corner", abSeparateFacetsImage(600000)},
        {"bytes behind the facets", abBinarySTL({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 1, 0, 0}}, -1,
                                                QByteArray(), 7)},
        {"text", QByteArray("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                            "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n")},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szCase);
        const auto poTwoSteps = Kv::poReadSTL(strName, c.ab);
        ASSERT_NE(poTwoSteps, nullptr);
        const auto oWeld = poTwoSteps->oWeldVerticesDroppingMerged(oImport, nullptr);
        // After the weld in one on a pool worker, the split with the deleted triangles in place,
        // there and off it, leaves what it leaves on a copy of the welded buffer, which holds
        // none of the weld's working memory.
        for (const bool bSplitOnWorker : {true, false})
        {
            SCOPED_TRACE(bSplitOnWorker ? "unreduced, split on the worker" : "unreduced, split off it");
            std::shared_ptr<CMeshIOData> po, poCopy;
            const auto Split = [&]
            {
                po->SplitIntoSolids(nullptr, CMeshIOData::EWeldState::eAsWelded);
                poCopy->SplitIntoSolids(nullptr);
            };
            YThreadPool::poGlobal()->AddWork(
                [&]
                {
                    std::pair<uint32_t, uint32_t> o;
                    po = Kv::poReadWeldedSTL(strName, c.ab, oImport, nullptr, o);
                    poCopy = std::make_shared<CMeshIOData>(*po);
                    if (bSplitOnWorker)
                        Split();
                });
            YThreadPool::poGlobal()->WaitForWork(false);
            if (!bSplitOnWorker)
                Split();
            EXPECT_EQ(nBufferDigest(*po), nBufferDigest(*poCopy));
        }
        // A caller that changes the triangles after the weld and does not vouch for it gets
        // the split of what it changed, not the weld's joins: the first triangle's corner moved
        // onto the last triangle's joins their pieces.
        {
            SCOPED_TRACE("edited after the weld");
            std::shared_ptr<CMeshIOData> po, poCopy;
            YThreadPool::poGlobal()->AddWork(
                [&]
                {
                    std::pair<uint32_t, uint32_t> o;
                    po = Kv::poReadWeldedSTL(strName, c.ab, oImport, nullptr, o);
                    po->aTriangles.front().anVertices[0] = po->aTriangles.back().anVertices[1];
                    poCopy = std::make_shared<CMeshIOData>(*po);
                    po->SplitIntoSolids(nullptr);
                    poCopy->SplitIntoSolids(nullptr);
                });
            YThreadPool::poGlobal()->WaitForWork(false);
            EXPECT_EQ(nBufferDigest(*po), nBufferDigest(*poCopy));
        }
        std::pair<uint32_t, uint32_t> oInOne{UINT32_MAX, UINT32_MAX};
        const auto poInOne = Kv::poReadWeldedSTL(strName, c.ab, oImport, nullptr, oInOne);
        ASSERT_NE(poInOne, nullptr);
        EXPECT_EQ(oInOne, oWeld);
        EXPECT_EQ(nBufferDigest(*poInOne), nBufferDigest(*poTwoSteps));
        for (const auto& po : {poTwoSteps, poInOne})
        {
            po->ReportReduction();
            po->SplitIntoSolids(nullptr);
        }
        const uint64_t nDigest = nBufferDigest(*poTwoSteps);
        EXPECT_EQ(nBufferDigest(*poInOne), nDigest);

        uint64_t nOnWorker = 0;
        YThreadPool::poGlobal()->AddWork(
            [&]
            {
                std::pair<uint32_t, uint32_t> o;
                const auto po = Kv::poReadWeldedSTL(strName, c.ab, oImport, nullptr, o);
                po->ReportReduction();
                po->SplitIntoSolids(nullptr);
                nOnWorker = nBufferDigest(*po);
            });
        YThreadPool::poGlobal()->WaitForWork(false);
        EXPECT_EQ(nOnWorker, nDigest);
    }

    // A coordinate that is not a number (of either sign), or infinite, in the last facet of a
    // large image, there alone or also in the first facet (the last then repeats a position
    // seen before): the read refuses it, and so does the read that welds, with the same
    // message.
    for (const float f : {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY})
        for (const bool bAlsoFirst : {false, true})
        {
            SCOPED_TRACE(std::to_string(f) + (bAlsoFirst ? ", also in the first facet" : ""));
            std::vector<Facet> aFacets(70000, Facet{0, 0, 0, 1, 0, 0, 0, 1, 0});
            for (size_t t = 0; t < aFacets.size(); ++t)
                aFacets[t][0] = float(t);
            aFacets.back()[7] = f;
            if (bAlsoFirst)
                aFacets.front() = aFacets.back();
            const QByteArray ab = abBinarySTL(aFacets);
            oReports.astrMessages.clear();
            EXPECT_EQ(Kv::poReadSTL(strName, ab), nullptr);
            const QStringList lstRead = oReports.astrMessages;
            oReports.astrMessages.clear();
            std::pair<uint32_t, uint32_t> o;
            EXPECT_EQ(Kv::poReadWeldedSTL(strName, ab, oImport, nullptr, o), nullptr);
            EXPECT_EQ(oReports.astrMessages, lstRead);
            EXPECT_FALSE(lstRead.isEmpty());
            // Alone on a pool worker the weld takes its own way through the image.
            bool bRefusedOnWorker = false;
            YThreadPool::poGlobal()->AddWork(
                [&] { bRefusedOnWorker = Kv::poReadWeldedSTL(strName, ab, oImport, nullptr, o) == nullptr; });
            YThreadPool::poGlobal()->WaitForWork(false);
            EXPECT_TRUE(bRefusedOnWorker);
        }
}
