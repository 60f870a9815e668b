// Unit-cell fills of the bunny (longest side 256 voxels) with a cubic cell of 4 mm, regular
// and conformal (anti-alias 0.8, welding on), on the whole pool and on one worker, against
// the memory floor of writing the same number of node and beam records.
//   arguments: single worker (1) or pool (0)

#include "BenchBunny.h"
#include "DensityField/DensityField.h"
#include "LatticeInstance/Lattice.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int nBunnyVoxels = 256;

// Corner c has its far coordinates where its bits are set, so corner 6 lies at (0, 4, 4). The cell
// has 8 nodes and 12 beams, and BM_RecordFloor depends on both counts.
std::shared_ptr<Kv::CLattice> poCubicCell()
{
    auto po = std::make_shared<Kv::CLattice>();
    for (int c = 0; c < 8; ++c)
        po->AddNode(TY3Vector<float>(c & 1 ? 4.0f : 0, c & 2 ? 4.0f : 0, c & 4 ? 4.0f : 0), 0);
    // An edge is added only from the corner whose bit b is clear, so none is stored twice.
    for (int c = 0; c < 8; ++c)
        for (int b = 1; b < 8; b <<= 1)
            if (!(c & b))
            {
                Kv::CLattice::SBeam o;
                o.nStartNode = uint32_t(c);
                o.nEndNode = uint32_t(c | b);
                po->m_aBeams.push_back(o);
            }
    return po;
}

// The field and the cell are prepared before the loop. The result lives inside the callable, so
// each measured iteration includes freeing the filled lattice.
void BM_RegularFill(benchmark::State& oState)
{
    const auto poField = BenchBunny::poBunnyField(nBunnyVoxels);
    const auto poCell = poCubicCell();
    size_t nNodes = 0;
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  const auto po = poCell->poFillFieldRegular(poField);
                                  // A null result counts as zero nodes, which the check after the
                                  // loop turns into an error.
                                  nNodes = po ? po->m_aNodes.size() : 0;
                              });
    if (!nNodes)
        oState.SkipWithError("no fill");
    oState.counters["nodes"] = double(nNodes);
}
BENCHMARK(BM_RegularFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs like the regular fill, with the anti-alias value 0.8 and welding passed to poFillField.
// BM_RecordFloor must use the same two values, or its record counts no longer belong to this fill.
void BM_ConformalFill(benchmark::State& oState)
{
    const auto poField = BenchBunny::poBunnyField(nBunnyVoxels);
    const auto poCell = poCubicCell();
    size_t nNodes = 0;
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  const auto po = poCell->poFillField(poField, 0.8f, true);
                                  nNodes = po ? po->m_aNodes.size() : 0;
                              });
    if (!nNodes)
        oState.SkipWithError("no fill");
    oState.counters["nodes"] = double(nNodes);
}
BENCHMARK(BM_ConformalFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: a lattice's node and beam lists of the conformal fill's size, written once.
void BM_RecordFloor(benchmark::State& oState)
{
    const auto poField = BenchBunny::poBunnyField(nBunnyVoxels);
    const auto poCell = poCubicCell();
    // Untimed; only the sizes of its two lists are used in the loop.
    const auto poFill = poCell->poFillField(poField, 0.8f, true);
    if (!poFill)
        return oState.SkipWithError("no fill");
    const size_t nNodes = poFill->m_aNodes.size(), nBeams = poFill->m_aBeams.size();
    for (auto _ : oState)
    {
        // Created anew in each iteration, so the allocation and release of the lists are measured
        // along with the writes.
        Kv::CLattice oOut;
        // Reserving both lists up front avoids regrowth, which would copy records again and raise
        // the floor above a single write.
        oOut.m_aNodes.reserve(nNodes);
        oOut.m_aBeams.reserve(nBeams);
        for (size_t i = 0; i < nNodes; ++i)
        {
            // The mask cycles through the cell's 8 nodes, and the shift in x makes the records
            // differ: node 9 copies corner 1 at x = 4 and ends at x = 13.
            Kv::CLattice::SNode o = poCell->m_aNodes[i & 7];
            o.vecPosition.x += float(i);
            oOut.m_aNodes.push_back(o);
        }
        for (size_t i = 0; i < nBeams; ++i)
        {
            // Cycles through the cell's 12 beams, so beam 25 starts as a copy of cell beam 1. A
            // cell with fewer beams would be read past its end.
            Kv::CLattice::SBeam o = poCell->m_aBeams[i % 12];
            o.nStartNode += uint32_t(i / 12 * 8);
            oOut.m_aBeams.push_back(o);
        }
        // Exposing the data pointers keeps the compiler from dropping the writes to a lattice that
        // nobody reads.
        benchmark::DoNotOptimize(oOut.m_aNodes.data());
        benchmark::DoNotOptimize(oOut.m_aBeams.data());
    }
    oState.counters["nodes"] = double(nNodes);
}
BENCHMARK(BM_RecordFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
