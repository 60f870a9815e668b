// The UVW warps at 8 pool workers against the same call run on one worker (where every
// batch runs inline): a lattice of 10^6 nodes bent onto a cylinder with texture coordinates
// (counter: nodes per second), and a gyroid block warped into a field onto a UV sphere of
// 20,000 triangles, 512 voxels across (counter: triangles per second).
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Framework/Recipe.h"
#include "Framework/Shaper.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Operand/Operand.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int nSide = 100; // nodes per side: 10^6 in all, beams along x
constexpr double dPi = 3.14159265358979323846;

// Nodes are stored row by row with x running fastest, so node (x, y, z) has index 10000 z + 100 y
// + x. Each row of 100 nodes has 99 beams, 990,000 in all.
std::shared_ptr<Kv::CLatticeInstance> poNodeBlock()
{
    auto po = std::make_shared<Kv::CLattice>();
    po->m_aNodes.reserve(std::size_t(nSide) * nSide * nSide);
    for (int z = 0; z < nSide; ++z)
        for (int y = 0; y < nSide; ++y)
            for (int x = 0; x < nSide; ++x)
            {
                Kv::CLattice::SNode o;
                // The layers lie close together in z: 100 of them at a spacing of 0.02 reach from
                // 0 to 1.98, while x and y reach 99.
                o.vecPosition = {float(x), float(y), float(z) * 0.02f};
                o.fRadius = 0.1f;
                // The first node of a row gets no beam, which would otherwise run back to the end
                // of the row before.
                if (x > 0)
                {
                    Kv::CLattice::SBeam b;
                    // The new node is not stored yet, so the current size is its index and the one
                    // before it is its neighbour in x. At x = 1 of the first row the beam joins
                    // nodes 0 and 1.
                    b.nStartNode = uint32_t(po->m_aNodes.size() - 1);
                    b.nEndNode = uint32_t(po->m_aNodes.size());
                    po->m_aBeams.push_back(b);
                }
                po->m_aNodes.push_back(o);
            }
    return std::make_shared<Kv::CLatticeInstance>(po);
}

// An open cylinder of radius 20 and height 60, u round it, v up it, radial vertex normals.
std::shared_ptr<Kv::CAssemblyInstance> poCylinder(int nAround, int nUp)
{
    // Each ring has one vertex more than it has cells: the first and last lie at the same place
    // but are separate vertices. For 512 by 64 cells that makes 513 * 65 = 33,345 vertices and
    // 65,536 triangles.
    auto poSolid = std::make_shared<Kv::CSolid>(uint32_t((nAround + 1) * (nUp + 1)), uint32_t(2 * nAround * nUp));
    for (int j = 0; j <= nUp; ++j)
        for (int i = 0; i <= nAround; ++i)
        {
            const double a = 2 * dPi * i / nAround;
            poSolid->aVertices.insert(poSolid->aVertices.end(),
                                      {float(20 * std::cos(a)), float(20 * std::sin(a)), float(60.0 * j / nUp)});
            poSolid->aVertexNormals.push_back(TY3Vector<float>(float(std::cos(a)), float(std::sin(a)), 0));
        }
    // Appends a corner's vertex index and its texture coordinates together, which keeps the two
    // arrays in step. With 512 by 64 cells, corner (256, 32) is vertex 32 * 513 + 256 = 16,672 at
    // u = v = 0.5.
    auto fnCorner = [&](int i, int j)
    {
        poSolid->aTriangles.push_back(uint32_t(j * (nAround + 1) + i));
        poSolid->aTriangleUVs.insert(poSolid->aTriangleUVs.end(), {float(i) / nAround, float(j) / nUp});
    };
    for (int j = 0; j < nUp; ++j)
        for (int i = 0; i < nAround; ++i)
        {
            // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and run
            // counter-clockwise seen from outside, in agreement with the radial vertex normals.
            fnCorner(i, j), fnCorner(i + 1, j), fnCorner(i + 1, j + 1);
            fnCorner(i, j), fnCorner(i + 1, j + 1), fnCorner(i, j + 1);
        }
    // One default record per triangle. The count comes from the index array, so this has to follow
    // the loop that fills it.
    poSolid->aTriangleInfos.assign(poSolid->aTriangles.size() / 3, Kv::CSolid::STriangleInfo());
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poSolid);
    return std::make_shared<Kv::CAssemblyInstance>(poAssembly);
}

// Everything before the loop is setup and stays untimed: the pool size, the stored operands and
// the variables of the call. Both rows make the same call and differ in the thread it starts on.
void BM_UVWWarpLattice(benchmark::State& oState)
{
    const bool bOneWorker = oState.range(0) == 1;
    YThreadPool* poPool = YThreadPool::poGlobal();
    // Remembered and set back at the end, so that the pool size of this benchmark does not carry
    // over to the next one.
    const unsigned nFormer = poPool->nThreadCount();
    poPool->SetThreadCount(8);

    Kv::CRecipe oRecipe(QString(), 10.0f);
    // The variables of the call refer to operands by these keys: geoInput holds "input" and
    // asmMappingMesh holds "mesh". A key and the variable's value must change together.
    oRecipe.m_oStoredOperands["input"] = std::make_shared<Kv::CGeometryOperand>(poNodeBlock());
    oRecipe.m_oStoredOperands["mesh"] = std::make_shared<Kv::CGeometryOperand>(poCylinder(512, 64));
    YEnvironment oCall;
    // The first pair spells out its type, and the braced pairs after it take theirs from it. The
    // value of __return0 is the name under which the loop looks up the result.
    for (const auto& [szName, szValue] :
         {std::pair{"geoInput", "input"}, {"asmMappingMesh", "mesh"}, {"vecUVWRepeat", "vector(1,1,1)"},
          {"vecUVWOffset", "vector(0,0,0)"}, {"opReference", ""}, {"asmSecondaryMesh", ""},
          {"__return0", "__warped"}})
        oCall.AddVariable(std::make_shared<YVariable>(QString::fromLatin1(szName), QString::fromLatin1(szValue)));
    auto poShaper = std::dynamic_pointer_cast<Kv::IFilter>(Kv::IShaper::CFactory::poCreateByName("UVWWarpGeo"));
    bool bResult = true;
    for (auto _ : oState)
    {
        // The task captures locals by reference, so the pass has to wait for it before it reads
        // bResult or ends. The && skips further warps once one has failed, and the row then
        // reports an error.
        if (bOneWorker)
        {
            // On a worker every batch runs inline: one thread maps them all.
            poPool->AddWork([&] { bResult = bResult && poShaper->bProduceResult(oCall, &oRecipe, nullptr); });
            poPool->WaitForWork(false);
        }
        else
            bResult = bResult && poShaper->bProduceResult(oCall, &oRecipe, nullptr);
        benchmark::DoNotOptimize(oRecipe.poFindOperand("__warped").get());
    }
    if (!bResult)
        oState.SkipWithError("the warp failed");
    // A rate counter is divided by the elapsed time: 4 passes in 2 seconds give 2,000,000 nodes
    // per second.
    oState.counters["nodes/s"] =
        benchmark::Counter(double(nSide) * nSide * nSide * double(oState.iterations()), benchmark::Counter::kIsRate);
    poPool->SetThreadCount(nFormer);
}
// The argument is compared with 1 and is not used as the pool size, which is 8 in both rows. Real
// time is needed because the work runs on pool threads, outside the main thread's CPU time.
BENCHMARK(BM_UVWWarpLattice)->ArgName("threads")->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sphere of radius 25.6 mm (512 voxels across at 10 per mm): 100 x 100 cells, u round
// z, v from pole to pole, normals outwards.
std::shared_ptr<Kv::CAssemblyInstance> poSphere(int nAround, int nUp, double dRadius)
{
    // All vertices of the first ring fall on the lower pole and those of the last on the upper
    // one, so one triangle of each cell there has practically no area. These still count: 100 by
    // 100 cells give 20,000 triangles.
    auto poSolid = std::make_shared<Kv::CSolid>(uint32_t((nAround + 1) * (nUp + 1)), uint32_t(2 * nAround * nUp));
    for (int j = 0; j <= nUp; ++j)
        for (int i = 0; i <= nAround; ++i)
        {
            const double a = 2 * dPi * i / nAround, b = dPi * j / nUp;
            // The unit normal also gives the position once multiplied by the radius. At j = 0 its
            // z is -1, so v = 0 is the lower pole and v = 1 the upper one.
            const TY3Vector<float> n(float(std::cos(a) * std::sin(b)), float(std::sin(a) * std::sin(b)),
                                     float(-std::cos(b)));
            poSolid->aVertices.insert(poSolid->aVertices.end(),
                                      {float(n.x * dRadius), float(n.y * dRadius), float(n.z * dRadius)});
            poSolid->aVertexNormals.push_back(n);
        }
    auto fnCorner = [&](int i, int j)
    {
        poSolid->aTriangles.push_back(uint32_t(j * (nAround + 1) + i));
        poSolid->aTriangleUVs.insert(poSolid->aTriangleUVs.end(), {float(i) / nAround, float(j) / nUp});
    };
    for (int j = 0; j < nUp; ++j)
        for (int i = 0; i < nAround; ++i)
        {
            fnCorner(i, j), fnCorner(i + 1, j), fnCorner(i + 1, j + 1);
            fnCorner(i, j), fnCorner(i + 1, j + 1), fnCorner(i, j + 1);
        }
    poSolid->aTriangleInfos.assign(poSolid->aTriangles.size() / 3, Kv::CSolid::STriangleInfo());
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poSolid);
    return std::make_shared<Kv::CAssemblyInstance>(poAssembly);
}

// Gyroid walls of period 20 voxels in a block of 320 x 160 x 20 voxels at 10 per mm.
std::shared_ptr<Kv::CDensityField> poGyroidBlock()
{
    const TYIntegerBox<int> oBox({0, 0, 0}, {320, 160, 20});
    auto po = std::make_shared<Kv::CDensityField>(oBox, Kv::CVoxelSize(10.0f));
    po->Clear(0);
    {
        // The inner block ends the write accessor's life before Simplify works on the field.
        Kv::CDensityField::CWriteAccessor oWriter(*po);
        // With a period of 20 voxels the block holds 16 by 8 by 1 whole periods, so the pattern at
        // opposite faces fits together.
        const double k = 2 * dPi / 20;
        for (int z = 0; z < oBox.vecMax.z; ++z)
            for (int y = 0; y < oBox.vecMax.y; ++y)
                for (int x = 0; x < oBox.vecMax.x; ++x)
                {
                    const double g = std::sin(k * x) * std::cos(k * y) + std::sin(k * y) * std::cos(k * z) +
                                     std::sin(k * z) * std::cos(k * x);
                    // Material lies on both sides of the surface g = 0: |g| = 0 gives full
                    // density, 0.5 gives 32768 and 1 gives 0. Larger |g| would go negative, so the
                    // value is clamped before the conversion to 16 bits.
                    oWriter.bSetValue({x, y, z}, uint16_t(std::clamp(32768.0 + (0.5 - std::fabs(g)) * 65535.0, 0.0,
                                                                     65535.0)));
                }
    }
    po->Simplify(nullptr, false);
    return po;
}

// Follows the lattice benchmark's scheme of a fixed pool of 8, operands found by name and a choice
// of calling thread, but the input is a voxel field. The gyroid and the sphere are built before
// the loop and are not timed.
void BM_UVWWarpField(benchmark::State& oState)
{
    const bool bOneWorker = oState.range(0) == 1;
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nFormer = poPool->nThreadCount();
    poPool->SetThreadCount(8);

    Kv::CRecipe oRecipe(QString(), 10.0f);
    auto poPattern = Kv::IOperand::poCreateForType(Kv::IOperand::OPERAND_TYPE_DENSITY);
    poPattern->m_apoItems.push_back(std::make_shared<Kv::CDensityInstance>(poGyroidBlock(), nullptr));
    oRecipe.m_oStoredOperands["pattern"] = poPattern;
    oRecipe.m_oStoredOperands["sphere"] = std::make_shared<Kv::CGeometryOperand>(poSphere(100, 100, 25.6));
    YEnvironment oCall;
    for (const auto& [szName, szValue] :
         {std::pair{"opInput", "pattern"}, {"asmMappingMesh", "sphere"}, {"vecUVWRepeat", "vector(1,1,1)"},
          {"vecUVWOffset", "vector(0,0,0)"}, {"opReference", ""}, {"asmSecondaryMesh", ""}, {"strRepeat", "none"},
          {"__return0", "__warped"}})
        oCall.AddVariable(std::make_shared<YVariable>(QString::fromLatin1(szName), QString::fromLatin1(szValue)));
    auto poShaper = std::dynamic_pointer_cast<Kv::IFilter>(Kv::IShaper::CFactory::poCreateByName("UVWWarp"));
    bool bResult = true;
    // Creating the filter is part of the timed pass here, whereas the lattice benchmark uses one
    // filter for all its passes.
    for (auto _ : oState)
    {
        // A fresh object per call, as a recipe step makes one.
        poShaper = std::dynamic_pointer_cast<Kv::IFilter>(Kv::IShaper::CFactory::poCreateByName("UVWWarp"));
        if (bOneWorker)
        {
            poPool->AddWork([&] { bResult = bResult && poShaper->bProduceResult(oCall, &oRecipe, nullptr); });
            // The wait belongs to the timed pass, so the row measures the finished warp and not
            // just the handing over of the task.
            poPool->WaitForWork(false);
        }
        else
            bResult = bResult && poShaper->bProduceResult(oCall, &oRecipe, nullptr);
        benchmark::DoNotOptimize(oRecipe.poFindOperand("__warped").get());
    }
    if (!bResult)
        oState.SkipWithError("the warp failed");
    // 20000 is 2 * 100 * 100, from the cell counts passed to poSphere above, and has to change
    // with them.
    oState.counters["triangles/s"] = benchmark::Counter(20000.0 * double(oState.iterations()), benchmark::Counter::kIsRate);
    poPool->SetThreadCount(nFormer);
}
BENCHMARK(BM_UVWWarpField)->ArgName("threads")->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
