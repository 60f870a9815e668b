// Edge-collapse decimation beside two peers, interleaved in one process: meshoptimizer's
// meshopt_simplify and OpenMesh's quadric decimater, on the closed bunny (about 70,000
// triangles) and a torus knot tube built here (100,000 triangles), to 50 % and 10 % of the
// triangles. The peers run on one thread (they have no threads); ours runs with the caller
// and 7 pool workers (threads 8) or entirely on one pool worker (threads 1), so that both
// rows of a case compare it with the same peer times. All three get the same absolute error
// bound, 1 % of the mesh's longest side, so that the targets are reached.
//
// Each iteration times the three once, in a rotating order. The counters give the median
// time of each in milliseconds with its spread ((max - min) / median), the medians of the
// per-round ratios peer time / ours (above 1 we are faster), the triangles left, and the
// quality: the mean and maximum distance of the original's vertices from each result, in
// units of the error bound (support/MeshDistances.h), and the machine at the row's start.
//
// Timed: ours from its mesh data (its edge map included), meshoptimizer from index and
// position arrays (its adjacency included), OpenMesh from a built half-edge mesh (its
// decimater's setup included, the mesh's construction and garbage collection not).

#ifdef PLEXA_HAVE_DECIMATION_PEERS

#include "BenchBunny.h"
#include "BenchPool.h"
#include "BenchRatio.h"
#include "Mesh/MeshIOData.h"
#include "SparseGrid/VoxelSize.h"
#include "support/MeshDistances.h"
#include "support/TorusKnot.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using STriangles = BenchBunny::STriangles;

// Mean and maximum distance of the original's vertices from a result.
std::pair<double, double> adDistances(const STriangles& oOriginal, const STriangles& oResult)
{
    const TestSupport::SSurfaceDistances o = TestSupport::oSurfaceDistances(
        oOriginal.aVertices, oOriginal.aTriangles, oResult.aVertices, oResult.aTriangles);
    return {o.dMean, o.dMax};
}

// The tests' torus knot (support/TorusKnot.h) with its longest side.
STriangles oTorusKnot(int nAlong, int nAround)
{
    TestSupport::STorusKnot oKnot = TestSupport::oTorusKnot(nAlong, nAround);
    STriangles o;
    o.aVertices = std::move(oKnot.afPositions);
    o.aTriangles = std::move(oKnot.anCorners);
    float afMin[3] = {1e30f, 1e30f, 1e30f}, afMax[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < o.aVertices.size(); ++i)
    {
        afMin[i % 3] = std::min(afMin[i % 3], o.aVertices[i]);
        afMax[i % 3] = std::max(afMax[i % 3], o.aVertices[i]);
    }
    o.fLongestSide = std::max({afMax[0] - afMin[0], afMax[1] - afMin[1], afMax[2] - afMin[2]});
    return o;
}

const STriangles& oMesh(int nMesh)
{
    if (nMesh == 0)
        return BenchBunny::oBunnyTriangles();
    static const STriangles s_oKnot = oTorusKnot(1000, 50);
    return s_oKnot;
}

Kv::CMeshIOData oEngineMesh(const STriangles& o)
{
    Kv::CMeshIOData oMesh;
    for (uint32_t i = 0; i < o.aVertices.size() / 3; ++i)
        oMesh.aVertices.emplace_back(
            TY3Vector<float>(o.aVertices[3 * i], o.aVertices[3 * i + 1], o.aVertices[3 * i + 2]), i);
    for (uint32_t t = 0; t < o.aTriangles.size() / 3; ++t)
        oMesh.aTriangles.emplace_back(o.aTriangles[3 * t], o.aTriangles[3 * t + 1], o.aTriangles[3 * t + 2],
                                      t);
    oMesh.bIndexed = true;
    return oMesh;
}

using TOpenMesh = OpenMesh::TriMesh_ArrayKernelT<>;

void BuildOpenMesh(const STriangles& o, TOpenMesh* po)
{
    po->clear();
    // Requested here, so that they outlive the decimater, which releases what it requested:
    // the garbage collection needs the deleted marks.
    po->request_vertex_status();
    po->request_edge_status();
    po->request_halfedge_status();
    po->request_face_status();
    std::vector<TOpenMesh::VertexHandle> ah;
    ah.reserve(o.aVertices.size() / 3);
    for (size_t i = 0; i < o.aVertices.size(); i += 3)
        ah.push_back(
            po->add_vertex(TOpenMesh::Point(o.aVertices[i], o.aVertices[i + 1], o.aVertices[i + 2])));
    for (size_t t = 0; t < o.aTriangles.size(); t += 3)
        po->add_face(ah[o.aTriangles[t]], ah[o.aTriangles[t + 1]], ah[o.aTriangles[t + 2]]);
}

STriangles oFromOpenMesh(TOpenMesh& oMesh)
{
    oMesh.garbage_collection();
    STriangles o;
    for (const auto v : oMesh.vertices())
    {
        const auto& p = oMesh.point(v);
        o.aVertices.insert(o.aVertices.end(), {p[0], p[1], p[2]});
    }
    for (const auto f : oMesh.faces())
        for (const auto v : oMesh.fv_range(f))
            o.aTriangles.push_back(uint32_t(v.idx()));
    return o;
}

STriangles oFromEngine(const Kv::CMeshIOData& oMesh)
{
    STriangles o;
    for (const auto& v : oMesh.aVertices)
        o.aVertices.insert(o.aVertices.end(), {v.vecPosition.x, v.vecPosition.y, v.vecPosition.z});
    for (const auto& t : oMesh.aTriangles)
        if (t.nKey != Kv::CMeshIOData::nDeletedTag)
            o.aTriangles.insert(o.aTriangles.end(), {t.anVertices[0], t.anVertices[1], t.anVertices[2]});
    return o;
}

double dMedian(std::vector<double> ad)
{
    std::sort(ad.begin(), ad.end());
    const size_t n = ad.size();
    return n % 2 ? ad[n / 2] : 0.5 * (ad[n / 2 - 1] + ad[n / 2]);
}

double dSpread(const std::vector<double>& ad)
{
    const auto [itMin, itMax] = std::minmax_element(ad.begin(), ad.end());
    return (*itMax - *itMin) / dMedian(ad);
}

void BM_DecimationVersusPeers(benchmark::State& oState)
{
    const STriangles& oSource = oMesh(int(oState.range(0)));
    const double dKeep = double(oState.range(1)) / 100.0;
    const size_t nTriangles = oSource.aTriangles.size() / 3;
    const size_t nTarget = size_t(dKeep * double(nTriangles));
    const float fBound = 0.01f * oSource.fLongestSide;
    // Ten voxels per millimetre, the bound in voxels.
    const Kv::CVoxelSize oVoxel(10.0f);
    const float fBoundVoxels = fBound / oVoxel.m_fVoxelSize;
    const size_t nVertices = oSource.aVertices.size() / 3;
    const float fMeshoptError =
        fBound / meshopt_simplifyScale(oSource.aVertices.data(), nVertices, 3 * sizeof(float));

    const Kv::CMeshIOData oEngineSource = oEngineMesh(oSource);
    const auto oPoolSize = BenchPool::oEightThreadRow(oState.range(2) != 1);
    BenchRatio::CountMachineAtStart(oState);
    std::vector<double> adOurs, adMeshopt, adOpenMesh, adRatioMeshopt, adRatioOpenMesh;
    STriangles oOurs, oMeshopt, oOpenMesh;
    TOpenMesh oOpen;
    int nRound = 0;
    for (auto _ : oState)
    {
        // Copies and the OpenMesh construction are outside the timed parts.
        Kv::CMeshIOData oEngine = oEngineSource;
        BuildOpenMesh(oSource, &oOpen);
        std::vector<unsigned int> anOut(oSource.aTriangles.size());
        double adTimes[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            const int nWhich = (k + nRound) % 3;
            const auto t0 = Clock::now();
            if (nWhich == 0)
            {
                bool bDone = false;
                BenchBunny::RunOnPool(
                    oState.range(2) == 1,
                    [&] { bDone = oEngine.bSimplify(nullptr, oVoxel, fBoundVoxels, false, float(dKeep)); });
                if (!bDone)
                {
                    oState.SkipWithError("our decimation refused the mesh");
                    return;
                }
            }
            else if (nWhich == 1)
            {
                const size_t n =
                    meshopt_simplify(anOut.data(), oSource.aTriangles.data(), oSource.aTriangles.size(),
                                     oSource.aVertices.data(), nVertices, 3 * sizeof(float), 3 * nTarget,
                                     fMeshoptError, 0, nullptr);
                anOut.resize(n);
            }
            else
            {
                OpenMesh::Decimater::DecimaterT<TOpenMesh> oDecimater(oOpen);
                OpenMesh::Decimater::ModQuadricT<TOpenMesh>::Handle hQuadric;
                oDecimater.add(hQuadric);
                oDecimater.initialize();
                oDecimater.decimate_to_faces(0, nTarget);
            }
            adTimes[nWhich] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        }
        ++nRound;
        adOurs.push_back(adTimes[0]);
        adMeshopt.push_back(adTimes[1]);
        adOpenMesh.push_back(adTimes[2]);
        adRatioMeshopt.push_back(adTimes[1] / adTimes[0]);
        adRatioOpenMesh.push_back(adTimes[2] / adTimes[0]);
        oOurs = oFromEngine(oEngine);

        oMeshopt.aVertices = oSource.aVertices;
        oMeshopt.aTriangles.assign(anOut.begin(), anOut.end());
        oOpenMesh = oFromOpenMesh(oOpen);
    }
    oState.counters["ours_ms"] = dMedian(adOurs);
    oState.counters["ours_spread"] = dSpread(adOurs);
    oState.counters["meshopt_ms"] = dMedian(adMeshopt);
    oState.counters["meshopt_spread"] = dSpread(adMeshopt);
    oState.counters["openmesh_ms"] = dMedian(adOpenMesh);
    oState.counters["openmesh_spread"] = dSpread(adOpenMesh);
    oState.counters["ratio_meshopt"] = dMedian(adRatioMeshopt);
    oState.counters["ratio_openmesh"] = dMedian(adRatioOpenMesh);
    oState.counters["left_ours"] = double(oOurs.aTriangles.size() / 3);
    oState.counters["left_meshopt"] = double(oMeshopt.aTriangles.size() / 3);
    oState.counters["left_openmesh"] = double(oOpenMesh.aTriangles.size() / 3);
    const auto [dMeanOurs, dMaxOurs] = adDistances(oSource, oOurs);
    const auto [dMeanMeshopt, dMaxMeshopt] = adDistances(oSource, oMeshopt);
    const auto [dMeanOpenMesh, dMaxOpenMesh] = adDistances(oSource, oOpenMesh);
    oState.counters["mean_ours"] = dMeanOurs / fBound;
    oState.counters["max_ours"] = dMaxOurs / fBound;
    oState.counters["mean_meshopt"] = dMeanMeshopt / fBound;
    oState.counters["max_meshopt"] = dMaxMeshopt / fBound;
    oState.counters["mean_openmesh"] = dMeanOpenMesh / fBound;
    oState.counters["max_openmesh"] = dMaxOpenMesh / fBound;
}

} // namespace

BENCHMARK(BM_DecimationVersusPeers)
    ->ArgNames({"mesh", "keep_percent", "threads"})
    ->ArgsProduct({{0, 1}, {50, 10}, {8, 1}})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

#endif
