// Edge-collapse decimation keeps its quality against an independent decimator: on the
// closed scanned bunny and on a torus knot, to a half and a tenth of the triangles with an
// error bound of 1 % of the longest side, the mean and the largest distance of the original's
// vertices from our result are no larger than from meshoptimizer's meshopt_simplify with the
// same target and bound; every original vertex stays within the bound; and the result, read
// back by admesh from our STL writer, is one closed solid with no backwards edge and no
// unconnected facet. The collapse order and the triangles are free to change; these figures
// are not. The distances are exact (support/MeshDistances.h).

#include "Mesh/MeshFileWriters.h"
#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"
#include "support/AdmeshReport.h"
#include "support/MeshDistances.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <iomanip>
#include <vector>

using Kv::CMeshIOData;

namespace
{

struct SPlainMesh
{
    std::vector<float> afPositions;
    std::vector<uint32_t> anCorners;
};

// The live triangles and the vertices they use, numbered in the order of first use.
SPlainMesh oPlain(const CMeshIOData& o)
{
    SPlainMesh oPlain;
    std::vector<uint32_t> anIndex(o.aVertices.size(), UINT32_MAX);
    for (const CMeshIOData::CTriangle& t : o.aTriangles)
        if (t.nKey != CMeshIOData::nDeletedTag)
            for (const uint32_t v : t.anVertices)
            {
                if (anIndex[v] == UINT32_MAX)
                {
                    anIndex[v] = uint32_t(oPlain.afPositions.size() / 3);
                    const TY3Vector<float>& vec = o.aVertices[v].vecPosition;
                    oPlain.afPositions.insert(oPlain.afPositions.end(), {vec.x, vec.y, vec.z});
                }
                oPlain.anCorners.push_back(anIndex[v]);
            }
    return oPlain;
}

void ExpectNoWorseThanMeshopt(const CMeshIOData& oSource, float fKeepRatio)
{
    SCOPED_TRACE(testing::Message() << "keep " << fKeepRatio);
    const Kv::CVoxelSize oVoxel(10.0f);
    const float fBoundVoxels = MeshTest::fOnePercentOfLongestSide(oSource, oVoxel);
    const float fBound = fBoundVoxels * oVoxel.m_fVoxelSize;
    const SPlainMesh oOriginal = oPlain(oSource);
    const size_t nTriangles = oOriginal.anCorners.size() / 3;
    const size_t nTarget = size_t(double(fKeepRatio) * double(nTriangles));

    CMeshIOData o = oSource;
    ASSERT_TRUE(o.bSimplify(nullptr, oVoxel, fBoundVoxels, false, fKeepRatio));
    const SPlainMesh oOurs = oPlain(o);
    EXPECT_LE(oOurs.anCorners.size() / 3, nTriangles - 2 * ((nTriangles - nTarget) / 2));

    const size_t nVertices = oOriginal.afPositions.size() / 3;
    std::vector<unsigned int> anPeer(oOriginal.anCorners.size());
    anPeer.resize(meshopt_simplify(
        anPeer.data(), oOriginal.anCorners.data(), oOriginal.anCorners.size(), oOriginal.afPositions.data(),
        nVertices, 3 * sizeof(float), 3 * nTarget,
        fBound / meshopt_simplifyScale(oOriginal.afPositions.data(), nVertices, 3 * sizeof(float))));
    const std::vector<uint32_t> anPeerCorners(anPeer.begin(), anPeer.end());
    ASSERT_FALSE(anPeerCorners.empty());

    const TestSupport::SSurfaceDistances oOursFound = TestSupport::oSurfaceDistances(
        oOriginal.afPositions, oOriginal.anCorners, oOurs.afPositions, oOurs.anCorners);
    const TestSupport::SSurfaceDistances oPeerFound = TestSupport::oSurfaceDistances(
        oOriginal.afPositions, oOriginal.anCorners, oOriginal.afPositions, anPeerCorners);
    EXPECT_LE(oOursFound.dMean, oPeerFound.dMean) << std::setprecision(9) << oOursFound.dMean;
    EXPECT_LE(oOursFound.dMax, oPeerFound.dMax) << std::setprecision(9) << oOursFound.dMax;
    EXPECT_LE(oOursFound.dMax, double(fBound) * (1 + 1e-5));

    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("decimated.stl");
    ASSERT_TRUE(Kv::bWriteMeshViewToBinarySTL(o.oView(), strPath, nullptr));
    const TestSupport::SAdmeshReport oReport = TestSupport::oAdmesh(strPath);
    ASSERT_EQ(oReport.iExit, 0) << oReport.strOutput.toStdString();
    EXPECT_EQ(oReport.nParts, 1);
    EXPECT_EQ(oReport.nBackwardEdges, 0);
    EXPECT_EQ(oReport.dValue("Total disconnected facets"), 0);
}

} // namespace

TEST(DecimationQuality, BunnyNoWorseThanMeshoptimizer)
{
    const auto po = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(po, nullptr);
    for (const float fKeep : {0.5f, 0.1f})
        ExpectNoWorseThanMeshopt(*po, fKeep);
}

TEST(DecimationQuality, TorusKnotNoWorseThanMeshoptimizer)
{
    const CMeshIOData oKnot = MeshTest::oIndexedKnot();
    for (const float fKeep : {0.5f, 0.1f})
        ExpectNoWorseThanMeshopt(oKnot, fKeep);
}
