// Random reads of the ball, ours against OpenVDB's accessor in turn on one thread: the
// field's tGetValue or a read accessor's against a const accessor of the 16-bit or of the
// float tree of the same voxels, at the same positions, over the 65,536 positions that stay
// in cache or the 1 M that do not. Each side reads 4 M positions per round (the position list
// again and again), seven rounds; ratio = peer time / ours (above 1 we are faster); ns per
// read beside the medians, and the machine at the row's start.

#ifdef PLEXA_HAVE_OPENVDB

// OpenVDB before any Qt header.
#include <openvdb/openvdb.h>

#include "VdbBall.h"

#include "BallField.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

constexpr int nEdge = 256;
constexpr size_t nReadsPerRound = size_t(1) << 22;

// The ball in all three forms, made once.
struct SBalls
{
    std::unique_ptr<Kv::CDensityField> poField = BallShape::poBallField(nEdge);
    BallShape::TVdbU16Grid::Ptr poU16 = BallShape::poVdbU16Ball(nEdge);
    openvdb::FloatGrid::Ptr poFloat = BallShape::poVdbFloatBall(nEdge);
};

const SBalls& oBalls()
{
    static const SBalls s_o;
    return s_o;
}

// The same positions for both sides, as the single read rows take them (seed 2).
template <class TVector> std::vector<TVector> aPositions(size_t n)
{
    std::mt19937 oRng(2);
    std::vector<TVector> a(n);
    BallShape::FillPositions(a.data(), a.size(), oRng);
    return a;
}

// nReadsPerRound reads of fnRead over the positions in order, again and again; the sum keeps
// every read.
template <class TVector, class FRead> double dReadAll(const std::vector<TVector>& aPos, FRead&& fnRead)
{
    double d = 0;
    for (size_t nDone = 0; nDone < nReadsPerRound; nDone += aPos.size())
        for (const TVector& vec : aPos)
            d += double(fnRead(vec));
    return d;
}

// Arguments: ours (0 the field's tGetValue, 1 a read accessor's), the peer's tree (0 16-bit,
// 1 float), positions (0 in cache, 1 out of cache).
void BM_RatioRandomRead(benchmark::State& oState)
{
    const bool bAccessor = oState.range(0) == 1, bFloat = oState.range(1) == 1;
    const size_t nPositions =
        oState.range(2) == 1 ? BallShape::nOutOfCachePositions : BallShape::nInCachePositions;
    const SBalls& o = oBalls();
    const auto avecOurs = aPositions<TY3IntVector<int>>(nPositions);
    const auto aPeer = aPositions<openvdb::Coord>(nPositions);
    double dOurs = 0, dPeer = 0;
    BenchRatio::RunRatio(
        oState, 7, [] {},
        [&]
        {
            if (bAccessor)
            {
                Kv::CDensityField::CReadAccessor oRead(*o.poField);
                dOurs =
                    dReadAll(avecOurs, [&](const TY3IntVector<int>& vec) { return oRead.tGetValue(vec); });
            }
            else
                dOurs = dReadAll(avecOurs,
                                 [&](const TY3IntVector<int>& vec) { return o.poField->tGetValue(vec); });
        },
        [&]
        {
            if (bFloat)
            {
                auto oAccessor = o.poFloat->getConstAccessor();
                dPeer = dReadAll(aPeer, [&](const openvdb::Coord& c) { return oAccessor.getValue(c); });
            }
            else
            {
                auto oAccessor = o.poU16->getConstAccessor();
                dPeer = dReadAll(aPeer, [&](const openvdb::Coord& c) { return oAccessor.getValue(c); });
            }
        });
    benchmark::DoNotOptimize(dOurs + dPeer);
    oState.counters["ours_ns"] = oState.counters["ours_ms"] * 1e6 / double(nReadsPerRound);
    oState.counters["peer_ns"] = oState.counters["peer_ms"] * 1e6 / double(nReadsPerRound);
    // Both sides read the same values: the sums agree up to the float tree's scale.
    oState.counters["ours_mean"] = dOurs / double(nReadsPerRound);
    oState.counters["peer_mean"] = dPeer / double(nReadsPerRound) * (bFloat ? 65535.0 : 1.0);
}
BENCHMARK(BM_RatioRandomRead)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"accessor", "float", "out_of_cache"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

#endif
