// OpenVDB's accessor on the same voxels as the single voxel rows of the field benchmark: a
// tree of 16-bit values holding the same ball (reads), or empty (writes), at the same random
// positions.

#ifdef PLEXA_HAVE_OPENVDB

#include "BallShape.h"

#include <benchmark/benchmark.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Prune.h>

#include <random>
#include <vector>

namespace
{

using TU16Grid = openvdb::Grid<openvdb::tree::Tree4<uint16_t, 5, 4, 3>::Type>;

std::vector<openvdb::Coord> aPositions(unsigned nSeed)
{
    std::mt19937 oRng(nSeed);
    std::vector<openvdb::Coord> a(1 << 16);
    BallShape::FillPositions(a.data(), a.size(), oRng);
    return a;
}

void BM_VdbSetValueSingle(benchmark::State& oState)
{
    openvdb::initialize();
    TU16Grid::Ptr poGrid = TU16Grid::create(0);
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

void BM_VdbGetValueSingle(benchmark::State& oState)
{
    openvdb::initialize();
    TU16Grid::Ptr poGrid = TU16Grid::create(0);
    {
        auto oAccessor = poGrid->getAccessor();
        for (int z = 0; z < 256; ++z)
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    if (const unsigned short t = BallShape::tBall(x, y, z, 256, 256 * 0.4))
                        oAccessor.setValue(openvdb::Coord(x, y, z), t);
    }
    openvdb::tools::prune(poGrid->tree());
    auto oAccessor = poGrid->getConstAccessor();
    const std::vector<openvdb::Coord> aPos = aPositions(2);
    size_t i = 0;
    for (auto _ : oState)
        benchmark::DoNotOptimize(oAccessor.getValue(aPos[i++ & 0xFFFF]));
    oState.SetItemsProcessed(int64_t(oState.iterations()));
}
BENCHMARK(BM_VdbGetValueSingle);

} // namespace

#endif
