// Meshing the closed scanned bunny (millimetres) voxelized by the engine with its longest
// side at 512 voxels, in one run: the engine's own contouring and the OpenVDB bridge
// (conversion and uniform meshing) of that field, against OpenVDB's volume-to-mesh of its
// mesh-to-level-set of the same mesh at the same voxel size. Counters: triangles and
// triangles per second. The argument is the thread count: the engine's pool is resized to it
// (one thread: the run starts on a pool worker, where nested work stays on that thread) and
// oneTBB is limited to it. The Ratio rows run the engine and OpenVDB in turn, several rounds,
// at 8 threads against 8 and 1 against 1, and report the medians, the spread and the load;
// the memory rows the peak memory of each above its start on the same field.

// OpenVDB before any Qt header, whose keyword macros would rewrite its functions.
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/global_control.h>

#include "BenchBunny.h"
#include "BenchRatio.h"
#include "BenchVdbGrid.h"
#include "Concurrency/ThreadPool.h"
#include "Contouring/IsoContour.h"
#include "Contouring/VDBBridge.h"
#include "DensityField/DensityField.h"
#include "Mesh/MeshIOData.h"
#include "Voxelization/SolidVoxelization.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>

#include <malloc.h>
#include <sys/resource.h>

namespace
{

constexpr int nVoxelsAlongLongestSide = 512;

struct SBunny
{
    openvdb::FloatGrid::Ptr poLevelSet;
    std::shared_ptr<Kv::CDensityField> poField;
};

// The bunny as the engine's field and as OpenVDB's level set; empty when the file cannot be
// read or voxelized.
const SBunny& oBunny()
{
    static const SBunny s_o = []
    {
        SBunny o;
        const auto poMesh = BenchBunny::poWeldedBunny();
        if (!poMesh)
            return o;
        std::vector<openvdb::Vec3s> aPoints;
        std::vector<openvdb::Vec3I> aTriangles;
        float afMin[3] = {1e30f, 1e30f, 1e30f}, afMax[3] = {-1e30f, -1e30f, -1e30f};
        for (const auto& v : poMesh->aVertices)
        {
            aPoints.emplace_back(v.vecPosition.x, v.vecPosition.y, v.vecPosition.z);
            for (int k = 0; k < 3; ++k)
            {
                afMin[k] = std::min(afMin[k], v.vecPosition[k]);
                afMax[k] = std::max(afMax[k], v.vecPosition[k]);
            }
        }
        for (const auto& t : poMesh->aTriangles)
            aTriangles.emplace_back(t.anVertices[0], t.anVertices[1], t.anVertices[2]);
        const float fLongest = std::max({afMax[0] - afMin[0], afMax[1] - afMin[1], afMax[2] - afMin[2]});
        Kv::SSolidPlacement oPlace;
        oPlace.oVoxelSize = Kv::CVoxelSize(float(nVoxelsAlongLongestSide) / fLongest);
        const Kv::CMeshView oView = poMesh->oView();
        o.poField =
            Kv::oVoxelizeMeshPlaced(oView, Kv::SMeshSolidity::oClosed(oView), oPlace, nullptr, nullptr, 0);

        // The same voxels: index (i, j, k) at the centre of voxel (i, j, k).
        const double e = oPlace.oVoxelSize.m_fVoxelSize;
        openvdb::initialize();
        const auto poTransform = openvdb::math::Transform::createLinearTransform(e);
        poTransform->postTranslate(openvdb::Vec3d(e / 2, e / 2, e / 2));
        o.poLevelSet =
            openvdb::tools::meshToLevelSet<openvdb::FloatGrid>(*poTransform, aPoints, aTriangles, 3.0f);
        return o;
    }();
    return s_o;
}

void Report(benchmark::State& oState, size_t nTriangles)
{
    oState.counters["triangles"] = double(nTriangles);
    oState.counters["triangles/s"] =
        benchmark::Counter(double(nTriangles) * double(oState.iterations()), benchmark::Counter::kIsRate);
}

// Runs fn on the engine with the benchmark's thread count.
template <typename F> void RunWithThreads(benchmark::State& oState, const F& fn)
{
    const auto nThreads = unsigned(oState.range(0));
    YThreadPool* poPool = YThreadPool::poGlobal();
    if (nThreads > 1)
    {
        poPool->SetThreadCount(nThreads);
        fn();
        return;
    }
    poPool->AddWork(fn);
    poPool->WaitForWork(false);
}

double dThreadCPUSeconds()
{
    timespec o{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &o);
    return double(o.tv_sec) + 1e-9 * double(o.tv_nsec);
}

// Page faults this thread has taken so far.
double dThreadPageFaults()
{
    rusage o{};
    getrusage(RUSAGE_THREAD, &o);
    return double(o.ru_minflt + o.ru_majflt);
}

// Counters on one thread, which a loaded machine disturbs less than the wall clock: cpu_ms,
// the processor time of the worker that contoured, and faults, the page faults it took, per
// call.
void BM_EngineContouring(benchmark::State& oState)
{
    if (!oBunny().poField)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    size_t nTriangles = 0;
    double dCPU = 0, dFaults = 0;
    for (auto _ : oState)
        RunWithThreads(oState,
                       [&]
                       {
                           const double d0 = dThreadCPUSeconds(), dFaults0 = dThreadPageFaults();
                           nTriangles = std::get<1>(Kv::oExtractIsoContour(oBunny().poField, nullptr)).size();
                           dCPU += dThreadCPUSeconds() - d0;
                           dFaults += dThreadPageFaults() - dFaults0;
                       });
    Report(oState, nTriangles);
    if (oState.range(0) == 1)
    {
        oState.counters["cpu_ms"] = 1e3 * dCPU / double(oState.iterations());
        oState.counters["faults"] = dFaults / double(oState.iterations());
    }
}

void BM_BridgeUniformMesh(benchmark::State& oState)
{
    if (!oBunny().poField)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    size_t nTriangles = 0;
    for (auto _ : oState)
        nTriangles =
            std::get<1>(Kv::KvVDB::oVDBToUniformMesh(Kv::KvVDB::oDensityToVDB(oBunny().poField))).size();
    Report(oState, nTriangles);
}

// OpenVDB's meshing of the bunny's level set; its triangle count (quads count twice).
size_t nOpenVDBVolumeToMesh()
{
    std::vector<openvdb::Vec3s> aPoints;
    std::vector<openvdb::Vec3I> aTriangles;
    std::vector<openvdb::Vec4I> aQuads;
    openvdb::tools::volumeToMesh(*oBunny().poLevelSet, aPoints, aTriangles, aQuads, 0.0, 0.0, true);
    return aTriangles.size() + 2 * aQuads.size();
}

void BM_OpenVDBVolumeToMeshOfLevelSet(benchmark::State& oState)
{
    if (!oBunny().poLevelSet)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    const tbb::global_control oLimit(tbb::global_control::max_allowed_parallelism, size_t(oState.range(0)));
    size_t nTriangles = 0;
    for (auto _ : oState)
        nTriangles = nOpenVDBVolumeToMesh();
    Report(oState, nTriangles);
}

// The engine's contouring against OpenVDB's, in turn, with the same thread count on both
// sides: median of seven rounds each.
void BM_RatioContouring(benchmark::State& oState)
{
    if (!oBunny().poField || !oBunny().poLevelSet)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    const tbb::global_control oLimit(tbb::global_control::max_allowed_parallelism, size_t(oState.range(0)));
    size_t nOurs = 0, nPeer = 0;
    BenchRatio::RunRatio(
        oState, 7, [] {},
        [&]
        {
            RunWithThreads(
                oState,
                [&] { nOurs = std::get<1>(Kv::oExtractIsoContour(oBunny().poField, nullptr)).size(); });
        },
        [&] { nPeer = nOpenVDBVolumeToMesh(); });
    oState.counters["ours_triangles"] = double(nOurs);
    oState.counters["peer_triangles"] = double(nPeer);
}

// The process's resident memory and its peak since the last ResetPeakMemory, in bytes.
double dStatusBytes(const char* szField)
{
    std::ifstream o("/proc/self/status");
    std::string str;
    while (o >> str)
        if (str == szField)
        {
            double dKiB = 0;
            o >> dKiB;
            return 1024.0 * dKiB;
        }
    return 0;
}

// Gives the heap's free memory back to the system and starts a new peak: what a call then
// takes above the start is its own.
void ResetPeakMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak memory above the start of OpenVDB's volume-to-mesh of a grid at an iso value, the
// result held until the peak is read; *pnTriangles gets its triangle count (quads count twice).
double dPeakOfVolumeToMesh(const openvdb::FloatGrid& oGrid, double dIso, size_t* pnTriangles)
{
    ResetPeakMemory();
    const double dStart = dStatusBytes("VmRSS:");
    std::vector<openvdb::Vec3s> aPoints;
    std::vector<openvdb::Vec3I> aTriangles;
    std::vector<openvdb::Vec4I> aQuads;
    openvdb::tools::volumeToMesh(oGrid, aPoints, aTriangles, aQuads, dIso, 0.0, true);
    *pnTriangles = aTriangles.size() + 2 * aQuads.size();
    return dStatusBytes("VmHWM:") - dStart;
}

// Peak memory above the start of the engine's contouring and of OpenVDB's volume-to-mesh on the
// same field: its densities / 65535 as an OpenVDB float grid (support/BenchVdbGrid.h, made before
// the rounds), meshed at half density,
// in turn, three rounds each, the results held until the peak is read; beside them, OpenVDB's
// meshing of its own narrow-band level set of the bunny mesh (levelset_mb, another field with
// fewer active voxels). Counters in MB (medians),
// ratio = peer / ours (above 1 we take less), the triangle counts (OpenVDB's quads count twice),
// and the time of each.
void BM_RatioContouringMemory(benchmark::State& oState)
{
    if (!oBunny().poField)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    BenchRatio::CountMachineAtStart(oState);
    const tbb::global_control oLimit(tbb::global_control::max_allowed_parallelism, size_t(oState.range(0)));
    const openvdb::FloatGrid::Ptr poGrid = BenchBunny::poFloatGrid(*oBunny().poField);
    std::vector<double> adOurs, adPeer, adLevelSet;
    size_t nOurs = 0, nPeer = 0, nLevelSet = 0;
    for (auto _ : oState)
        for (int r = 0; r < 3; ++r)
        {
            ResetPeakMemory();
            const double dStart = dStatusBytes("VmRSS:");
            RunWithThreads(oState,
                           [&]
                           {
                               const Kv::CFieldMesh o = Kv::oExtractIsoContour(oBunny().poField, nullptr);
                               nOurs = std::get<1>(o).size();
                               adOurs.push_back(dStatusBytes("VmHWM:") - dStart);
                           });
            adPeer.push_back(dPeakOfVolumeToMesh(*poGrid, 0.5, &nPeer));
            adLevelSet.push_back(dPeakOfVolumeToMesh(*oBunny().poLevelSet, 0.0, &nLevelSet));
        }
    std::sort(adOurs.begin(), adOurs.end());
    std::sort(adPeer.begin(), adPeer.end());
    std::sort(adLevelSet.begin(), adLevelSet.end());
    oState.counters["levelset_mb"] = adLevelSet[adLevelSet.size() / 2] / 1e6;
    oState.counters["levelset_triangles"] = double(nLevelSet);
    const double dOurs = adOurs[adOurs.size() / 2], dPeer = adPeer[adPeer.size() / 2];
    oState.counters["ours_mb"] = dOurs / 1e6;
    oState.counters["peer_mb"] = dPeer / 1e6;
    oState.counters["ratio"] = dPeer / dOurs;
    oState.counters["ours_triangles"] = double(nOurs);
    oState.counters["peer_triangles"] = double(nPeer);
}

} // namespace

// Rows at 8 and 1 threads, timed alike.
void ThreadRows(benchmark::internal::Benchmark* poBench)
{
    poBench->Arg(8)
        ->Arg(1)
        ->ArgNames({"threads"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
}

BENCHMARK(BM_EngineContouring)->Apply(ThreadRows);
BENCHMARK(BM_BridgeUniformMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenVDBVolumeToMeshOfLevelSet)->Apply(ThreadRows);
BENCHMARK(BM_RatioContouring)
    ->Arg(8)
    ->Arg(1)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_RatioContouringMemory)
    ->Arg(8)
    ->Arg(1)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
