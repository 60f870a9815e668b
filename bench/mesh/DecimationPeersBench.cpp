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
// units of the error bound, found through a uniform grid over the result's triangles.
//
// Timed: ours from its mesh data (its edge map included), meshoptimizer from index and
// position arrays (its adjacency included), OpenMesh from a built half-edge mesh (its
// decimater's setup included, the mesh's construction and garbage collection not).

#ifdef PLEXA_HAVE_DECIMATION_PEERS

#include "BenchBunny.h"
#include "BenchPool.h"
#include "Mesh/MeshIOData.h"
#include "SparseGrid/VoxelSize.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using STriangles = BenchBunny::STriangles;

struct SVec
{
    double x, y, z;
    SVec operator-(const SVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    SVec operator+(const SVec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    SVec operator*(double d) const { return {x * d, y * d, z * d}; }
    double dot(const SVec& o) const { return x * o.x + y * o.y + z * o.z; }
    SVec cross(const SVec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};

SVec vecAt(const std::vector<float>& af, uint32_t n)
{
    return {af[3 * n], af[3 * n + 1], af[3 * n + 2]};
}

// The closest point of segment ab to p.
SVec vecClosestOnSegment(const SVec& p, const SVec& a, const SVec& b)
{
    const SVec ab = b - a;
    const double dLengthSq = ab.dot(ab);
    const double t = dLengthSq > 0 ? std::clamp((p - a).dot(ab) / dLengthSq, 0.0, 1.0) : 0.0;
    return a + ab * t;
}

// The closest point of triangle abc to p: its projection onto the plane when that falls
// inside, else the closest point of the nearest side (a degenerate triangle has no inside).
SVec vecClosest(const SVec& p, const SVec& a, const SVec& b, const SVec& c)
{
    const SVec vecNormal = (b - a).cross(c - a);
    const double dNormalSq = vecNormal.dot(vecNormal);
    if (dNormalSq > 0 && vecNormal.dot((b - a).cross(p - a)) >= 0 &&
        vecNormal.dot((c - b).cross(p - b)) >= 0 && vecNormal.dot((a - c).cross(p - c)) >= 0)
        return p - vecNormal * (vecNormal.dot(p - a) / dNormalSq);
    SVec vecBest = vecClosestOnSegment(p, a, b);
    for (const SVec& q : {vecClosestOnSegment(p, b, c), vecClosestOnSegment(p, c, a)})
        if ((q - p).dot(q - p) < (vecBest - p).dot(vecBest - p))
            vecBest = q;
    return vecBest;
}

// Distances to a triangle set through a uniform grid of its bounding boxes: the search
// widens ring by ring until no closer triangle can lie outside the rings searched.
class CSurfaceDistance
{
public:
    explicit CSurfaceDistance(const STriangles& o) : m_o(o)
    {
        SVec vecMin{1e30, 1e30, 1e30}, vecMax{-1e30, -1e30, -1e30};
        for (size_t i = 0; i < o.aVertices.size(); i += 3)
        {
            const SVec v = vecAt(o.aVertices, uint32_t(i / 3));
            vecMin = {std::min(vecMin.x, v.x), std::min(vecMin.y, v.y), std::min(vecMin.z, v.z)};
            vecMax = {std::max(vecMax.x, v.x), std::max(vecMax.y, v.y), std::max(vecMax.z, v.z)};
        }
        m_vecMin = vecMin;
        const double dExtent = std::max({vecMax.x - vecMin.x, vecMax.y - vecMin.y, vecMax.z - vecMin.z});
        m_dCell = dExtent / 64.0;
        for (uint32_t t = 0; t < o.aTriangles.size() / 3; ++t)
        {
            std::array<int, 3> anLo{1 << 30, 1 << 30, 1 << 30}, anHi{-1, -1, -1};
            for (int k = 0; k < 3; ++k)
            {
                const auto an = anCell(vecAt(o.aVertices, o.aTriangles[3 * t + k]));
                for (int d = 0; d < 3; ++d)
                {
                    anLo[d] = std::min(anLo[d], an[d]);
                    anHi[d] = std::max(anHi[d], an[d]);
                }
            }
            for (int x = anLo[0]; x <= anHi[0]; ++x)
                for (int y = anLo[1]; y <= anHi[1]; ++y)
                    for (int z = anLo[2]; z <= anHi[2]; ++z)
                        m_mapCells[nKey({x, y, z})].push_back(t);
        }
    }

    double dDistance(const SVec& p) const
    {
        const auto an = anCell(p);
        double dBestSq = 1e300;
        for (int r = 0; r < 200; ++r)
        {
            for (int x = -r; x <= r; ++x)
                for (int y = -r; y <= r; ++y)
                    for (int z = -r; z <= r; ++z)
                    {
                        if (std::max({std::abs(x), std::abs(y), std::abs(z)}) != r)
                            continue;
                        const auto it = m_mapCells.find(nKey({an[0] + x, an[1] + y, an[2] + z}));
                        if (it == m_mapCells.end())
                            continue;
                        for (uint32_t t : it->second)
                        {
                            const SVec q = vecClosest(p, vecAt(m_o.aVertices, m_o.aTriangles[3 * t]),
                                                      vecAt(m_o.aVertices, m_o.aTriangles[3 * t + 1]),
                                                      vecAt(m_o.aVertices, m_o.aTriangles[3 * t + 2]));
                            dBestSq = std::min(dBestSq, (q - p).dot(q - p));
                        }
                    }
            // Triangles in rings beyond r are at least r cells away.
            if (dBestSq <= double(r) * m_dCell * double(r) * m_dCell)
                break;
        }
        return std::sqrt(dBestSq);
    }

private:
    std::array<int, 3> anCell(const SVec& v) const
    {
        return {int(std::floor((v.x - m_vecMin.x) / m_dCell)), int(std::floor((v.y - m_vecMin.y) / m_dCell)),
                int(std::floor((v.z - m_vecMin.z) / m_dCell))};
    }
    static int64_t nKey(const std::array<int, 3>& an)
    {
        return (int64_t(an[0] + 4096) << 40) | (int64_t(an[1] + 4096) << 20) | int64_t(an[2] + 4096);
    }

    const STriangles& m_o;
    SVec m_vecMin{};
    double m_dCell = 1;
    std::unordered_map<int64_t, std::vector<uint32_t>> m_mapCells;
};

// Mean and maximum distance of the original's vertices from a result.
std::pair<double, double> adDistances(const STriangles& oOriginal, const STriangles& oResult)
{
    const CSurfaceDistance oSurface(oResult);
    double dSum = 0, dMax = 0;
    const size_t n = oOriginal.aVertices.size() / 3;
    for (size_t i = 0; i < n; ++i)
    {
        const double d = oSurface.dDistance(vecAt(oOriginal.aVertices, uint32_t(i)));
        dSum += d;
        dMax = std::max(dMax, d);
    }
    return {dSum / double(n), dMax};
}

// A (2, 3) torus knot as a closed tube of nAlong x nAround quads, in millimetres.
STriangles oTorusKnot(int nAlong, int nAround)
{
    const auto vecCurve = [](double t)
    {
        const double r = 2.0 + std::cos(3.0 * t);
        return SVec{20.0 * r * std::cos(2.0 * t), 20.0 * r * std::sin(2.0 * t), 20.0 * std::sin(3.0 * t)};
    };
    const auto vecUnit = [](const SVec& v) { return v * (1.0 / std::sqrt(v.dot(v))); };
    STriangles o;
    for (int i = 0; i < nAlong; ++i)
    {
        const double t = 2.0 * M_PI * i / nAlong, h = 1e-4;
        const SVec p = vecCurve(t);
        const SVec d1 = vecCurve(t + h) - vecCurve(t - h);
        const SVec d2 = vecCurve(t + h) + vecCurve(t - h) - p * 2.0;
        // The Frenet frame: a torus knot bends everywhere, so the frame closes up.
        const SVec vecT = vecUnit(d1);
        const SVec vecB = vecUnit(d1.cross(d2));
        const SVec vecN = vecB.cross(vecT);
        for (int j = 0; j < nAround; ++j)
        {
            const double a = 2.0 * M_PI * j / nAround;
            const SVec v = p + vecN * (6.0 * std::cos(a)) + vecB * (6.0 * std::sin(a));
            o.aVertices.insert(o.aVertices.end(), {float(v.x), float(v.y), float(v.z)});
        }
    }
    for (int i = 0; i < nAlong; ++i)
        for (int j = 0; j < nAround; ++j)
        {
            const auto n = [&](int a, int b) { return uint32_t((a % nAlong) * nAround + (b % nAround)); };
            const uint32_t q[4] = {n(i, j), n(i + 1, j), n(i + 1, j + 1), n(i, j + 1)};
            o.aTriangles.insert(o.aTriangles.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
        }
    o.fLongestSide = 0;
    float afMin[3] = {1e30f, 1e30f, 1e30f}, afMax[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < o.aVertices.size(); ++i)
    {
        afMin[i % 3] = std::min(afMin[i % 3], o.aVertices[i]);
        afMax[i % 3] = std::max(afMax[i % 3], o.aVertices[i]);
    }
    for (int k = 0; k < 3; ++k)
        o.fLongestSide = std::max(o.fLongestSide, afMax[k] - afMin[k]);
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
