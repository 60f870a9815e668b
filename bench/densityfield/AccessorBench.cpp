// The field's read and write accessors: random single reads and writes (same field, same
// positions as BM_GetValueSingle, BM_SetValueSingle and their OpenVDB peers; reads in cache
// and out of cache), and a sequential read of a whole 512^3 field with a block in every
// grain through the row form (copied rows and folded pieces) and the slab form (folded grain
// by grain, a block at once), against a plain read of the same values from one dense array,
// at 1 and 8 threads.

#include "BallField.h"
#include "DensityField/FieldAccessors.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using Kv::CDensityField;
using Kv::CVoxelSize;

namespace
{
constexpr int n512 = 512;

TYIntegerBox<int> oCube(int n)
{
    return TYIntegerBox<int>({0, 0, 0}, {n, n, n});
}

// A value for every voxel that leaves no grain uniform.
unsigned short tPattern(int x, int y, int z)
{
    return static_cast<unsigned short>(x * 7 + y * 131 + z * 1031 + ((x ^ y) & 3));
}

// The 512^3 field and the dense array holding the same values, made once.
struct SSequentialData
{
    std::unique_ptr<CDensityField> poField;
    std::vector<unsigned short> atDense;
};

const SSequentialData& oSequentialData()
{
    static const SSequentialData oData = []
    {
        SSequentialData o;
        o.poField = std::make_unique<CDensityField>(oCube(n512), CVoxelSize(1.0f));
        o.atDense.resize(size_t(n512) * n512 * n512);
        CDensityField::CWriteAccessor oWrite(*o.poField);
        for (int z = 0; z < n512; ++z)
            for (int y = 0; y < n512; ++y)
            {
                unsigned short* at = o.atDense.data() + (size_t(z) * n512 + y) * n512;
                for (int x = 0; x < n512; ++x)
                    at[x] = tPattern(x, y, z);
                oWrite.bSetRow({0, y, z}, n512, at);
            }
        return o;
    }();
    return oData;
}

uint64_t nSum(const unsigned short* at, int n)
{
    uint64_t nTotal = 0;
    for (int i = 0; i < n; ++i)
        nTotal += at[i];
    return nTotal;
}

// The sum of a piece of a folded row: most pieces are a grain's row of 16 values, summed
// by a loop of fixed length (as the plain read's loop has), the others by nSum.
uint64_t nSumPiece(const unsigned short* at, int n)
{
    return n == 16 ? nSum(at, 16) : nSum(at, n);
}

// The sum of a piece of a folded slab: most pieces are a grain's whole block of 4096 values.
uint64_t nSumBlockPiece(const unsigned short* at, int n)
{
    return n == 4096 ? nSum(at, 4096) : nSum(at, n);
}

// Layers [0, 512) split among nThreads threads, each summing its layers row by row.
template <class FRows> uint64_t nSumOnThreads(int nThreads, FRows&& fnRows)
{
    std::vector<uint64_t> anSums(size_t(nThreads), 0);
    std::vector<std::thread> aThreads;
    for (int t = 0; t < nThreads; ++t)
        aThreads.emplace_back(
            [&, t] { anSums[size_t(t)] = fnRows(n512 * t / nThreads, n512 * (t + 1) / nThreads); });
    uint64_t nTotal = 0;
    for (int t = 0; t < nThreads; ++t)
    {
        aThreads[size_t(t)].join();
        nTotal += anSums[size_t(t)];
    }
    return nTotal;
}
} // namespace

// Random reads of the ball through one read accessor, over nPositions positions.
static void AccessorGetValueSingle(benchmark::State& oState, size_t nPositions)
{
    auto poField = BallShape::poBallField(256);
    std::mt19937 oRng(2);
    std::vector<TY3IntVector<int>> avecPos(nPositions);
    BallShape::FillPositions(avecPos.data(), avecPos.size(), oRng);
    CDensityField::CReadAccessor oRead(*poField);
    const size_t nMask = nPositions - 1;
    size_t i = 0;
    for (auto _ : oState)
        benchmark::DoNotOptimize(oRead.tGetValue(avecPos[i++ & nMask]));
    oState.SetItemsProcessed(int64_t(oState.iterations()));
}

static void BM_AccessorGetValueSingle(benchmark::State& oState)
{
    AccessorGetValueSingle(oState, BallShape::nInCachePositions);
}
BENCHMARK(BM_AccessorGetValueSingle);

static void BM_AccessorGetValueSingleOutOfCache(benchmark::State& oState)
{
    AccessorGetValueSingle(oState, BallShape::nOutOfCachePositions);
}
BENCHMARK(BM_AccessorGetValueSingleOutOfCache);

static void BM_AccessorSetValueSingle(benchmark::State& oState)
{
    CDensityField oField(oCube(256), CVoxelSize(1.0f));
    oField.Clear(0);
    std::mt19937 oRng(1);
    std::vector<TY3IntVector<int>> avecPos(1 << 16);
    BallShape::FillPositions(avecPos.data(), avecPos.size(), oRng);
    CDensityField::CWriteAccessor oWrite(oField);
    size_t i = 0;
    for (auto _ : oState)
    {
        benchmark::DoNotOptimize(oWrite.bSetValue(avecPos[i & 0xFFFF], static_cast<unsigned short>(i)));
        ++i;
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()));
}
BENCHMARK(BM_AccessorSetValueSingle);

// One read of the whole 512^3 field per iteration: fnSum(z0, z1) sums the slab of z it is
// given, on as many threads as the benchmark's argument says.
template <class FSum> void ReadSequentially(benchmark::State& oState, FSum&& fnSum)
{
    const int nThreads = int(oState.range(0));
    for (auto _ : oState)
        benchmark::DoNotOptimize(nSumOnThreads(nThreads, fnSum));
    oState.SetBytesProcessed(int64_t(oState.iterations()) * n512 * n512 * n512 * 2);
}

// 1 and 8 threads, the CPU time of the whole process beside the wall time.
void SequentialReadArgs(benchmark::internal::Benchmark* poBench)
{
    poBench->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

static void BM_SequentialReadRows512(benchmark::State& oState)
{
    const SSequentialData& oData = oSequentialData();
    ReadSequentially(oState,
                     [&](int z0, int z1)
                     {
                         CDensityField::CReadAccessor oRead(*oData.poField);
                         std::vector<unsigned short> atRow(n512);
                         uint64_t nTotal = 0;
                         for (int z = z0; z < z1; ++z)
                             for (int y = 0; y < n512; ++y)
                             {
                                 oRead.GetRow({0, y, z}, n512, atRow.data());
                                 nTotal += nSum(atRow.data(), n512);
                             }
                         return nTotal;
                     });
}
BENCHMARK(BM_SequentialReadRows512)->Apply(SequentialReadArgs);

// The same rows folded piece by piece straight from the grains' blocks (tFoldRow).
static void BM_SequentialReadFold512(benchmark::State& oState)
{
    const SSequentialData& oData = oSequentialData();
    ReadSequentially(oState,
                     [&](int z0, int z1)
                     {
                         CDensityField::CReadAccessor oRead(*oData.poField);
                         uint64_t nTotal = 0;
                         for (int z = z0; z < z1; ++z)
                             for (int y = 0; y < n512; ++y)
                                 nTotal =
                                     oRead.tFoldRow({0, y, z}, n512, nTotal,
                                                    [](uint64_t n, int, const unsigned short* at, int nPiece)
                                                    { return n + nSumPiece(at, nPiece); });
                         return nTotal;
                     });
}
BENCHMARK(BM_SequentialReadFold512)->Apply(SequentialReadArgs);

// The whole field folded grain by grain (tFoldSlab): each grain's block in one piece, the
// blocks in the order the field's rows were written; the threads split the field into
// slabs of z.
static void BM_SequentialReadSlab512(benchmark::State& oState)
{
    const SSequentialData& oData = oSequentialData();
    ReadSequentially(oState,
                     [&](int z0, int z1)
                     {
                         CDensityField::CReadAccessor oRead(*oData.poField);
                         return oRead.tFoldSlab(TYIntegerBox<int>({0, 0, z0}, {n512, n512, z1}), uint64_t(0),
                                                [](uint64_t n, const TY3IntVector<int>&,
                                                   const unsigned short* at, int nX, int nY, int nZ)
                                                { return n + nSumBlockPiece(at, nX * nY * nZ); });
                     });
}
BENCHMARK(BM_SequentialReadSlab512)->Apply(SequentialReadArgs);

static void BM_SequentialReadDense512(benchmark::State& oState)
{
    const SSequentialData& oData = oSequentialData();
    ReadSequentially(oState,
                     [&](int z0, int z1)
                     {
                         uint64_t nTotal = 0;
                         for (int z = z0; z < z1; ++z)
                             for (int y = 0; y < n512; ++y)
                                 nTotal += nSum(oData.atDense.data() + (size_t(z) * n512 + y) * n512, n512);
                         return nTotal;
                     });
}
BENCHMARK(BM_SequentialReadDense512)->Apply(SequentialReadArgs);
