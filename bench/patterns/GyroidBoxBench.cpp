// A uniform gyroid over a full box of 256³ and 512³ voxels (the fast generator, cells a tenth
// of the box, walls a tenth of a cell), 8 threads against 8 and 1 against 1, in ratio rows
// against two plain OpenMP loops of the same formula and density rule into a dense buffer:
// six sines and cosines per voxel, and per-axis tables of them (the same values).
//   arguments: voxels along each side, threads (8 or 1)

#include "BenchBunny.h"
#include "BenchPool.h"
#include "BenchRatio.h"
#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Patterns/ImplicitPattern.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Cell and wall sizes derive from the side length, so this scale cancels out of the pattern's size
// in voxels: with n = 256 a cell spans 25.6 voxels and a wall 2.56.
constexpr float fBoxVoxelsPerUnit = 10.0f;

// The constructor derives one set of pattern parameters that the generator and both loops share,
// so that they work on the same shape. The loops fill atDense through tDensity, while Ours builds
// a new field from poInput on each call.
struct SGyroidBox
{
    int n = 0;
    float s = 0, fCell = 0, fWall = 0, k = 0, fMeanK = 0;
    double dDiagonal = 0, dDensityPerUnit = 0;
    std::shared_ptr<Kv::CDensityInstance> poInput;
    std::vector<unsigned short> atDense;

    explicit SGyroidBox(int nSide) : n(nSide)
    {
        const Kv::CVoxelSize oSize(fBoxVoxelsPerUnit);
        auto poField = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {n, n, n}), oSize);
        // Clearing is enough for sides of 256 and 512, which are whole bricks; a cleared field is
        // full in every grain of its bricks, so a side such as 128 would also hold material
        // outside the box.
        poField->Clear(65535);
        poInput = std::make_shared<Kv::CDensityInstance>(poField, nullptr);
        s = oSize.m_fVoxelSize;
        fCell = float(n) * s / 10;
        fWall = fCell / 10;
        k = 6.2831855f / fCell;
        // Root mean square of the three axis frequencies; with cubic cells it equals k up to
        // rounding.
        fMeanK = float(std::sqrt((double(k) * k * 3) / 3.0));
        dDiagonal = std::sqrt(3.0) * double(s);
        dDensityPerUnit = oSize.m_dDensityPerUnit;
        atDense.resize(size_t(n) * size_t(n) * size_t(n));
    }

    // Dividing |g| by the frequency approximates the distance to the surface g = 0. Density falls
    // with that distance and reaches zero one voxel diagonal beyond the wall offset: for n = 256
    // at about 1.81 + 1.73 = 3.54 voxels.
    unsigned short tDensity(float g) const
    {
        const float fDelta = std::fabs(g) / fMeanK - 0.70710677f * fWall;
        // The 0.5 makes the truncating cast round to nearest; clamping must come first, as
        // converting an out-of-range double is undefined.
        return (unsigned short)std::clamp((dDiagonal - double(fDelta)) * dDensityPerUnit + 0.5, 0.0, 65535.0);
    }

    void Ours(bool bEightThreads) const
    {
        // Kept in a named local so that it lives until the run below has returned.
        const auto oPool = BenchPool::oEightThreadRow(bEightThreads);
        BenchBunny::RunOnPool(!bEightThreads,
                              [&]
                              {
                                  Kv::CImplicitPattern o(poInput);
                                  o.AddTPMS(Kv::ImplicitPatternCommon::ETPMSPattern::Gyroid);
                                  o.SetCellSize({fCell, fCell, fCell});
                                  o.SetWallThickness(fWall);
                                  auto po = o.oGenerateDensityField();
                                  benchmark::DoNotOptimize(po.get());
                              });
    }

    void PlainLoop(int nThreads)
    {
#pragma omp parallel for num_threads(nThreads) schedule(static)
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
            {
                // Rows along x are contiguous, and each thread writes only its own z slices, so
                // the loop needs no locking. For n = 256, row y = 2 of slice z = 1 starts at (256
                // + 2) * 256 = 66048.
                unsigned short* pt = atDense.data() + (size_t(z) * size_t(n) + size_t(y)) * size_t(n);
                const float fy = ((float(y) + 0.5f) * s) * k, fz = ((float(z) + 0.5f) * s) * k;
                for (int x = 0; x < n; ++x)
                {
                    const float fx = ((float(x) + 0.5f) * s) * k;
                    // All six calls stand in the inner loop, although four of them depend only on
                    // the row; this is the cost that TableLoop avoids.
                    pt[x] = tDensity(std::sin(fx) * std::cos(fy) + std::sin(fy) * std::cos(fz) +
                                     std::sin(fz) * std::cos(fx));
                }
            }
        benchmark::DoNotOptimize(atDense.data());
    }

    void TableLoop(int nThreads)
    {
        // One pair of tables serves all three axes because the box and its cells are cubic. For n
        // = 512 that takes 1024 sine and cosine calls, made on the calling thread and included in
        // the peer's time.
        std::vector<float> afSin(static_cast<size_t>(n)), afCos(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            // Same grouping of factors as in PlainLoop, so the float rounding and hence the
            // densities agree.
            const float f = ((float(i) + 0.5f) * s) * k;
            afSin[size_t(i)] = std::sin(f);
            afCos[size_t(i)] = std::cos(f);
        }
#pragma omp parallel for num_threads(nThreads) schedule(static)
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
            {
                unsigned short* pt = atDense.data() + (size_t(z) * size_t(n) + size_t(y)) * size_t(n);
                const float sy = afSin[size_t(y)], cy = afCos[size_t(y)], sz = afSin[size_t(z)],
                            cz = afCos[size_t(z)];
                for (int x = 0; x < n; ++x)
                    pt[x] = tDensity(afSin[size_t(x)] * cy + sy * cz + sz * afCos[size_t(x)]);
            }
        benchmark::DoNotOptimize(atDense.data());
    }
};

template <bool bTables> void BM_GyroidBox(benchmark::State& oState)
{
    SGyroidBox o(int(oState.range(0)));
    const int nThreads = int(oState.range(1));
    // The preparation step is empty because the peer overwrites the whole buffer each round. Ours
    // only distinguishes one thread from more, so a count other than 8 or 1 would set unequal
    // thread numbers against each other.
    BenchRatio::RunRatio(
        oState, 5, [] {}, [&] { o.Ours(nThreads > 1); },
        [&]
        {
            if (bTables)
                o.TableLoop(nThreads);
            else
                o.PlainLoop(nThreads);
        });
    oState.counters["voxels"] = double(o.atDense.size());
}

void BM_GyroidBoxVsPlainLoop(benchmark::State& oState)
{
    BM_GyroidBox<false>(oState);
}
void BM_GyroidBoxVsTableLoop(benchmark::State& oState)
{
    BM_GyroidBox<true>(oState);
}

// A single iteration, since RunRatio repeats the pair for five rounds itself.
BENCHMARK(BM_GyroidBoxVsPlainLoop)
    ->ArgsProduct({{256, 512}, {8, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GyroidBoxVsTableLoop)
    ->ArgsProduct({{256, 512}, {8, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
