// The scanned bunny, open (five holes in its base) and closed: the whole import road on a
// real mesh. Its file is in metres; the import tolerance of 0.001 units would merge about
// 4 % of its edges, so the tests read it in millimetres.

#include "Mesh/MeshFileReaders.h"
#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using Kv::CMeshIOData;
using namespace MeshTest;

namespace
{

// Corners that share their position with an earlier corner, counted by brute force.
uint32_t nCoincidentCorners(const CMeshIOData& o)
{
    std::set<std::tuple<float, float, float>> oPositions;
    for (const CMeshIOData::CVertex& v : o.aVertices)
        oPositions.emplace(v.vecPosition.x, v.vecPosition.y, v.vecPosition.z);
    return uint32_t(o.aVertices.size() - oPositions.size());
}

struct SBunny
{
    const char* szFile;
    uint32_t nTriangles;
    uint32_t nCoincident;
    const char* szNakedWarning; // null: none
};
const SBunny aBunnies[] = {
    {"bunny.stl", 69451, 173519, "warning: Naked edges after welding: 223"},
    {"bunny-closed.stl", 69674, 174183, nullptr},
};

} // namespace

TEST(Bunny, ImportWeldMergesTheCoincidentCornersAndSplitsIntoOneSolid)
{
    const Kv::CVoxelSize oImport(10.0f);
    for (const SBunny& oBunny : aBunnies)
    {
        SCOPED_TRACE(oBunny.szFile);
        const auto po = poReadInMillimetres(oBunny.szFile);
        ASSERT_NE(po, nullptr);
        ASSERT_EQ(po->aTriangles.size(), oBunny.nTriangles);
        EXPECT_EQ(nCoincidentCorners(*po), oBunny.nCoincident);

        EXPECT_EQ(po->oWeldVerticesWithTheSamePosition(oImport, nullptr),
                  std::make_pair(oBunny.nCoincident, 0u));
        po->ReportReduction();
        po->SplitIntoSolids(nullptr);
        EXPECT_EQ(po->mapSolidTriangleCount, (std::map<uint32_t, uint32_t>{{0, oBunny.nTriangles}}));
        EXPECT_EQ(po->mapSolidVertexCount,
                  (std::map<uint32_t, uint32_t>{{0, 3 * oBunny.nTriangles - oBunny.nCoincident}}));
    }
}

TEST(Bunny, EdgeWeldFindsTheHoles)
{
    const Kv::CVoxelSize oImport(10.0f);
    for (const SBunny& oBunny : aBunnies)
    {
        SCOPED_TRACE(oBunny.szFile);
        const auto po = poReadInMillimetres(oBunny.szFile);
        ASSERT_NE(po, nullptr);
        CReportListener oListener;
        bool bNaked = false;
        po->WeldVertices(oImport, &bNaked, nullptr);
        EXPECT_EQ(bNaked, oBunny.szNakedWarning != nullptr);
        EXPECT_EQ(oListener.astrMessages,
                  oBunny.szNakedWarning ? QStringList{oBunny.szNakedWarning} : QStringList{});
    }
}
