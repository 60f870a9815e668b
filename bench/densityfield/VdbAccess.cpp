// OpenVDB's accessor on the same voxels as the single voxel rows of the field benchmark: a
// tree of 16-bit values holding the same ball (reads), or empty (writes), at the same random
// positions; and reads of a float tree of the same ball (density / 65535). Reads go over the
// 65,536 positions that stay in cache and over 1 M positions that do not.

#ifdef PLEXA_HAVE_OPENVDB

#include <openvdb/openvdb.h>

#include "VdbBall.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

using BallShape::TVdbU16Grid;

std::vector<openvdb::Coord> aPositions(unsigned nSeed, size_t n = BallShape::nInCachePositions)
{
    std::mt19937 oRng(nSeed);
    std::vector<openvdb::Coord> a(n);
    BallShape::FillPositions(a.data(), a.size(), oRng);
    return a;
}

void BM_VdbSetValueSingle(benchmark::State& oState)
{
    openvdb::initialize();
    TVdbU16Grid::Ptr poGrid = TVdbU16Grid::create(0);
    auto oAccessor = poGrid->getAccessor();
    const std::vector<openvdb::Coord> aPos = aPositions(1);
    size_t i = 0;
    for (auto _ : oState)
    {
        oAccessor.setValue(aPos[i & 0xFFFF], uint16_t(i));
        ++i;
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()));
}
BENCHMARK(BM_VdbSetValueSingle);

// Random reads of the ball through a const accessor of poGrid, over nPositions positions.
template <class TGridPtr> void ReadSingle(benchmark::State& oState, const TGridPtr& poGrid, size_t nPositions)
{
    auto oAccessor = poGrid->getConstAccessor();
    const std::vector<openvdb::Coord> aPos = aPositions(2, nPositions);
    const size_t nMask = nPositions - 1;
    size_t i = 0;
    for (auto _ : oState)
        benchmark::DoNotOptimize(oAccessor.getValue(aPos[i++ & nMask]));
    oState.SetItemsProcessed(int64_t(oState.iterations()));
}

void BM_VdbGetValueSingle(benchmark::State& oState)
{
    ReadSingle(oState, BallShape::poVdbU16Ball(256), BallShape::nInCachePositions);
}
BENCHMARK(BM_VdbGetValueSingle);

void BM_VdbGetValueSingleOutOfCache(benchmark::State& oState)
{
    ReadSingle(oState, BallShape::poVdbU16Ball(256), BallShape::nOutOfCachePositions);
}
BENCHMARK(BM_VdbGetValueSingleOutOfCache);

void BM_VdbFloatGetValueSingle(benchmark::State& oState)
{
    ReadSingle(oState, BallShape::poVdbFloatBall(256), BallShape::nInCachePositions);
}
BENCHMARK(BM_VdbFloatGetValueSingle);

void BM_VdbFloatGetValueSingleOutOfCache(benchmark::State& oState)
{
    ReadSingle(oState, BallShape::poVdbFloatBall(256), BallShape::nOutOfCachePositions);
}
BENCHMARK(BM_VdbFloatGetValueSingleOutOfCache);

} // namespace

#endif
