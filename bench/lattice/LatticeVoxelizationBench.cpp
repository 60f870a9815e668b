// Voxelizing a lattice of about 100,000 beams, against drawing the same beams one by one into
// a field of the same window with the cone-segment primitive. Counters: beams per second.
#include "DensityField/DensityField.h"
#include "GeometryInstance/InstanceConversion.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Simd/Dispatch.h"
#include "Simd/LatticeKernels.h"

#include <benchmark/benchmark.h>

namespace
{

// A cubic grid of n^3 nodes, edge 6 voxels, beams of radius 1.6 with rounded ends:
// 3 n^2 (n - 1) beams, 104,544 for n = 33.
constexpr int nLatticeNodes = 33;
constexpr float fEdgeLength = 6.0f;
constexpr float fNodeRadius = 1.6f;

// Nodes are pushed with x running fastest, the same order nIndex computes, so beams can name their
// nodes by grid position. Node (1, 2, 3) has index (3 * 33 + 2) * 33 + 1 = 3334. Changing the loop
// order without the formula would connect the wrong nodes.
std::shared_ptr<Kv::CLattice> poGridLattice()
{
    auto po = std::make_shared<Kv::CLattice>();
    auto nIndex = [](int x, int y, int z) { return uint32_t((z * nLatticeNodes + y) * nLatticeNodes + x); };
    for (int z = 0; z < nLatticeNodes; ++z)
        for (int y = 0; y < nLatticeNodes; ++y)
            for (int x = 0; x < nLatticeNodes; ++x)
            {
                Kv::CLattice::SNode o;
                // The offset of 8 keeps the rounded ends at positive coordinates: centres run from
                // 8 to 8 + 32 * 6 = 200 on each axis.
                o.vecPosition = {8 + x * fEdgeLength, 8 + y * fEdgeLength, 8 + z * fEdgeLength};
                o.fRadius = fNodeRadius;
                po->m_aNodes.push_back(o);
            }
    for (int z = 0; z < nLatticeNodes; ++z)
        for (int y = 0; y < nLatticeNodes; ++y)
            for (int x = 0; x < nLatticeNodes; ++x)
                for (int k = 0; k < 3; ++k)
                {
                    // k selects the axis of the neighbour one step up. Linking only upwards
                    // creates each edge once, and nodes on the far face of an axis have no such
                    // neighbour and are skipped.
                    const int a[3] = {x + (k == 0), y + (k == 1), z + (k == 2)};
                    if (a[0] >= nLatticeNodes || a[1] >= nLatticeNodes || a[2] >= nLatticeNodes)
                        continue;
                    Kv::CLattice::SBeam o;
                    o.nStartNode = nIndex(x, y, z);
                    o.nEndNode = nIndex(a[0], a[1], a[2]);
                    o.fStartRadius = o.fEndRadius = fNodeRadius;
                    po->m_aBeams.push_back(o);
                }
    return po;
}

// The lattice and its instance are built once before the loop, so only the voxelization and the
// release of its field are timed.
void BM_VoxelizeLattice(benchmark::State& oState)
{
    auto poInstance = std::make_shared<Kv::CLatticeInstance>(poGridLattice());
    const Kv::CVoxelSize oVoxel(1.0f);
    const size_t nBeams = poInstance->poLattice()->m_aBeams.size();
    for (auto _ : oState)
    {
        auto poField = Kv::oVoxelizeLattice(poInstance, oVoxel, nullptr, nullptr);
        benchmark::DoNotOptimize(poField.get());
    }
    // kIsRate divides the value by the elapsed time, so the total over all iterations has to be
    // passed, not the beams of one.
    oState.counters["beams/s"] =
        benchmark::Counter(double(nBeams) * double(oState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoxelizeLattice)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// An untimed voxelization supplies the data window, so both benchmarks cover the same voxels. The
// timed part then creates a field, draws each beam with its two node positions and radii, and
// simplifies the result.
void BM_ConeSegments(benchmark::State& oState)
{
    auto poLattice = poGridLattice();
    const Kv::CVoxelSize oVoxel(1.0f);
    auto poVoxelized =
        Kv::oVoxelizeLattice(std::make_shared<Kv::CLatticeInstance>(poLattice), oVoxel, nullptr, nullptr);
    const TYIntegerBox<int> oWindow = poVoxelized->oDataWindow();
    for (auto _ : oState)
    {
        // A new field per iteration keeps beams from being drawn over those of the previous pass;
        // its construction counts towards the time.
        Kv::CDensityField oField(oWindow, oVoxel);
        for (const Kv::CLattice::SBeam& o : poLattice->m_aBeams)
            oField.ConeSegment(poLattice->m_aNodes[o.nStartNode].vecPosition, o.fStartRadius, true,
                               poLattice->m_aNodes[o.nEndNode].vecPosition, o.fEndRadius, true,
                               Kv::EBooleanOp(0), false);
        oField.Simplify(nullptr, true);
        benchmark::DoNotOptimize(&oField);
    }
    oState.counters["beams/s"] = benchmark::Counter(
        double(poLattice->m_aBeams.size()) * double(oState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConeSegments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One beam span of 64 voxels on a row, at the widest level (argument 0) and at the base level
// (argument 1), which is two lanes of four.
void BM_BeamDistanceSpan(benchmark::State& oState)
{
    const YSimd::SOperation* poOperation = YSimd::poFindOperation("BeamDistanceSpan");
    // The binding outlives this function, so the current one is kept here and bound again at the
    // end. Otherwise the base variant would stay in use for whatever runs next.
    const YSimd::PFnAny pfnBound = poOperation->pfnBound();
    // Variants are indexed from 0, and the last entry is taken as the base level.
    if (oState.range(0) == 1)
        poOperation->pfnBind(poOperation->pfnVariant(poOperation->nVariants - 1).pfn);
    alignas(64) float afRow[256];
    alignas(16) uint8_t aWork[YSimd::nBeamSpanWorkBytes];
    // The fields are filled by hand and have to agree with each other: fDx is fN1x - fN0x = 98 -
    // 42 = 56, and fDyz0Sqr is 0.5 * 0.5 + 0.5 * 0.5 = 0.5, from fDy0 and fDz0.
    YSimd::SBeamSpanParams o{};
    o.fXLo = 40;
    o.fXHi = 100;
    o.nProjection = o.nCone = 1;
    o.fMarginHi = 1.7320518f;
    o.fMarginLo = o.fMarginHi + 0.5f;
    o.fR0 = 3;
    o.fR1 = 2;
    o.fN0x = 42;
    o.fN1x = 98;
    o.fDx = 56;
    o.fDy = 3;
    o.fDz = 1;
    // Squared length of the axis (56, 3, 1): 3136 + 9 + 1 = 3146. The slope below is the radius
    // change, 2 - 3 = -1, over this value.
    const float fL2 = 56 * 56 + 9 + 1;
    o.fDxOverLengthSqr = 56 / fL2;
    o.fDy0 = 0.5f;
    o.fDz0 = -0.5f;
    o.fDyz0Sqr = 0.5f;
    o.fDyz1Sqr = 7.0f;
    o.fSlope = -1 / fL2;
    for (int i = 0; i < 4; ++i)
    {
        o.afBand[i] = 1.7320508f;
        o.afNegBand[i] = -1.7320508f;
    }
    for (auto _ : oState)
    {
        // The row is refilled each time, so that every call meets the same large distances and not
        // the results of the call before. Filling the 256 floats is part of the measured time.
        std::fill_n(afRow, 256, 1.0e6f);
        YSimd::BeamDistanceSpan(afRow, &o, aWork);
        benchmark::DoNotOptimize(afRow);
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * 64);
    poOperation->pfnBind(pfnBound);
}
BENCHMARK(BM_BeamDistanceSpan)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
