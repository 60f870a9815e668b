// Graded and noise patterns over a full box (every voxel holds material), 8 threads against 8
// and 1 against 1, in ratio rows against plain OpenMP loops of the same formula and density
// rule into a dense buffer, one point evaluation per voxel:
// - a gyroid of the fast generator whose period grades along x (the frequency doubles between
//   a fifth and four fifths of the box), cells a tenth of the box, walls a tenth of a cell;
// - the periodic pattern filter with gradient noise (lattice cells of 16 voxels) and with
//   cellular noise (cells of 32 voxels, one to four feature points per cell).
// The boxes are 128³ (part of one brick), 256³ (one brick) and 512³ voxels.
//   arguments: voxels along each side, threads (8 or 1)

#include "BenchBunny.h"
#include "BenchPool.h"
#include "BenchRatio.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "GeometryInstance/DensityInstance.h"
#include "PatternFilterCall.h"
#include "Patterns/ImplicitPattern.h"
#include "Patterns/NoisePatterns.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

constexpr float fPatternBoxVoxelsPerUnit = 10.0f;

// A full box of n³ voxels and the peer's dense buffer.
struct SFullBox
{
    int n = 0;
    float s = 0;
    std::shared_ptr<Kv::CDensityInstance> poInput;
    std::vector<unsigned short> atDense;

    explicit SFullBox(int nSide) : n(nSide)
    {
        const Kv::CVoxelSize oSize(fPatternBoxVoxelsPerUnit);
        auto poField = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {n, n, n}), oSize);
        // Full inside the box only (a cleared field is full in every grain of its bricks).
        poField->Clear(0);
        {
            Kv::CDensityField::CWriteAccessor oWrite(*poField);
            const std::vector<unsigned short> atFull(static_cast<size_t>(n), 65535);
            for (int z = 0; z < n; ++z)
                for (int y = 0; y < n; ++y)
                    oWrite.bSetRow({0, y, z}, n, atFull.data());
        }
        poField->Simplify(nullptr, false);
        poInput = std::make_shared<Kv::CDensityInstance>(poField, nullptr);
        s = oSize.m_fVoxelSize;
        atDense.resize(size_t(n) * size_t(n) * size_t(n));
    }

    // fnDensity(x, y, z) in units at every voxel centre, on nThreads OpenMP threads.
    template <class F> void PlainLoop(int nThreads, const F& fnDensity)
    {
#pragma omp parallel for num_threads(nThreads) schedule(static)
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
            {
                unsigned short* pt = atDense.data() + (size_t(z) * size_t(n) + size_t(y)) * size_t(n);
                const float py = (float(y) + 0.5f) * s, pz = (float(z) + 0.5f) * s;
                for (int x = 0; x < n; ++x)
                    pt[x] = fnDensity((float(x) + 0.5f) * s, py, pz);
            }
        benchmark::DoNotOptimize(atDense.data());
    }
};

// Ours on the engine's pool with the row's threads.
template <class F> void RunOurs(bool bEightThreads, const F& fn)
{
    const auto oPool = BenchPool::oEightThreadRow(bEightThreads);
    BenchBunny::RunOnPool(!bEightThreads, fn);
}

// The graded gyroid: the generator and its formula written out for one point.
struct SGradedGyroid
{
    static constexpr float fValue = 2.0f, fStart = 0.2f, fEnd = 0.8f;
    SFullBox oBox;
    float fCell, fWall, k, fMeanK;
    double dDiagonal, dDensityPerUnit;

    explicit SGradedGyroid(int n) : oBox(n)
    {
        fCell = float(n) * oBox.s / 10;
        fWall = fCell / 10;
        k = 6.2831855f / fCell;
        fMeanK = float(std::sqrt((double(k) * k * 3) / 3.0));
        dDiagonal = std::sqrt(3.0) * double(oBox.s);
        dDensityPerUnit = Kv::CVoxelSize(fPatternBoxVoxelsPerUnit).m_dDensityPerUnit;
    }

    void Ours(bool bEightThreads) const
    {
        RunOurs(bEightThreads,
                [&]
                {
                    Kv::CImplicitPattern o(oBox.poInput);
                    o.AddTPMS(Kv::ImplicitPatternCommon::ETPMSPattern::Gyroid);
                    o.SetCellSize({fCell, fCell, fCell});
                    o.SetWallThickness(fWall);
                    o.SetGrading({Kv::ImplicitPatternCommon::EDirection::X, fValue, fStart, fEnd});
                    auto po = o.oGenerateDensityField();
                    benchmark::DoNotOptimize(po.get());
                });
    }

    unsigned short tDensity(float x, float y, float z) const
    {
        // The frequency along x ramps from 1 to fValue between s and e; the phase is its
        // integral, and the other two phases scale about the box's middle.
        const float fSide = float(oBox.n) * oBox.s, fs = fSide * fStart, fe = fSide * fEnd,
                    fm = (fs + fe) / 2, fMid = fSide / 2;
        float o, t;
        if (x < fs)
        {
            o = 1;
            t = x;
        }
        else if (x > fe)
        {
            o = fValue;
            t = (x - fm) * fValue + fm;
        }
        else
        {
            o = ((x - fs) * fValue + (fe - x)) / (fe - fs);
            const double a = double(x - fs), b = double(x - fe);
            t = float((a * a * double(fValue) - b * b) / (2.0 * double(fe - fs))) + fm;
        }
        const float X = t * k, Y = o * (y * k) - o * k * fMid, Z = o * (z * k) - o * k * fMid;
        const float g = std::sin(X) * std::cos(Y) + std::sin(Y) * std::cos(Z) + std::sin(Z) * std::cos(X);
        const float fDelta = std::fabs(g) / fMeanK - 0.70710677f * fWall;
        return (unsigned short)std::clamp((dDiagonal - double(fDelta)) * dDensityPerUnit + 0.5, 0.0, 65535.0);
    }

    void Peer(int nThreads)
    {
        oBox.PlainLoop(nThreads, [&](float x, float y, float z) { return tDensity(x, y, z); });
    }
};

// Improved gradient noise at a point of the scaled space, written out plainly.
float fPlainGradientNoise(float x, float y, float z)
{
    const auto& P = Kv::CNoiseBase::aPermutation();
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int X = int(fx) & 255, Y = int(fy) & 255, Z = int(fz) & 255;
    x -= fx;
    y -= fy;
    z -= fz;
    auto fnFade = [](float t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    auto fnLerp = [](float t, float a, float b) { return a + t * (b - a); };
    auto fnGrad = [](int h, float gx, float gy, float gz)
    {
        h &= 15;
        const float u = h < 8 ? gx : gy, v = h < 4 ? gy : (h == 12 || h == 14 ? gx : gz);
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    };
    const float u = fnFade(x), v = fnFade(y), w = fnFade(z);
    const int A = P[size_t(X)] + Y, AA = P[size_t(A)] + Z, AB = P[size_t(A + 1)] + Z;
    const int B = P[size_t(X + 1)] + Y, BA = P[size_t(B)] + Z, BB = P[size_t(B + 1)] + Z;
    return fnLerp(
        w,
        fnLerp(v, fnLerp(u, fnGrad(P[size_t(AA)], x, y, z), fnGrad(P[size_t(BA)], x - 1, y, z)),
               fnLerp(u, fnGrad(P[size_t(AB)], x, y - 1, z), fnGrad(P[size_t(BB)], x - 1, y - 1, z))),
        fnLerp(v,
               fnLerp(u, fnGrad(P[size_t(AA + 1)], x, y, z - 1), fnGrad(P[size_t(BA + 1)], x - 1, y, z - 1)),
               fnLerp(u, fnGrad(P[size_t(AB + 1)], x, y - 1, z - 1),
                      fnGrad(P[size_t(BB + 1)], x - 1, y - 1, z - 1))));
}

// Cellular noise at a point of the scaled space, written out plainly: the nearest of one to
// four feature points per cell drawn from a hash of the cell, over the 27 cells about the
// truncated position.
float fPlainCellularNoise(float x, float y, float z)
{
    auto fnNext = [](uint32_t r) { return uint32_t((uint64_t(r) * 48271u) % 2147483647u); };
    const int32_t ix = int32_t(x), iy = int32_t(y), iz = int32_t(z);
    float fNearest = 1000000.0f;
    const float u = float(1.0 / 2147483648.0);
    for (int32_t i = ix - 1; i <= ix + 1; ++i)
        for (int32_t j = iy - 1; j <= iy + 1; ++j)
            for (int32_t l = iz - 1; l <= iz + 1; ++l)
            {
                uint32_t h = 2166136261u;
                h = (h ^ uint32_t(i)) * 16777619u;
                h = (h ^ uint32_t(j)) * 16777619u;
                h = (h ^ uint32_t(l)) * 16777619u;
                uint32_t r = h % 2147483647u;
                r = fnNext(r == 0 ? 1 : r);
                const int nPoints = r <= 393325349u ? 1 : r <= 1022645909u ? 2 : r <= 1861739989u ? 3 : 4;
                for (int n = 0; n < nPoints; ++n)
                {
                    const uint32_t r1 = fnNext(r), r2 = fnNext(r1), r3 = fnNext(r2);
                    r = r3;
                    const float dz = (float(r1) * u + float(l)) - z, dy = (float(r2) * u + float(j)) - y,
                                dx = (float(r3) * u + float(i)) - x;
                    fNearest = std::min(fNearest, dy * dy + dx * dx + dz * dz);
                }
            }
    return std::sqrt(fNearest);
}

// A noise through the periodic pattern filter (pattern text strPattern with a cell of
// fCellVoxels voxels), against fnNoise(scaled point) per voxel.
struct SNoiseBox
{
    SFullBox oBox;
    float fCell;

    SNoiseBox(int n, float fCellVoxels) : oBox(n), fCell(fCellVoxels * oBox.s) {}

    void Ours(bool bEightThreads, const QString& strPattern) const
    {
        PatternBench::SPatternFilterCall oCall(oBox.poInput, strPattern.arg(double(fCell)));
        RunOurs(bEightThreads, [&] { benchmark::DoNotOptimize(oCall.bRun()); });
    }

    template <class F> void Peer(int nThreads, const F& fnValue)
    {
        const float fInv = 1.0f / fCell;
        oBox.PlainLoop(
            nThreads, [&](float x, float y, float z)
            { return Kv::CPeriodicPattern::tPatternDensity(fnValue(x * fInv, y * fInv, z * fInv)); });
    }
};

void BM_GradedGyroidBoxVsPlainLoop(benchmark::State& oState)
{
    SGradedGyroid o(int(oState.range(0)));
    const int nThreads = int(oState.range(1));
    BenchRatio::RunRatio(
        oState, 5, [] {}, [&] { o.Ours(nThreads > 1); }, [&] { o.Peer(nThreads); });
    oState.counters["voxels"] = double(o.oBox.atDense.size());
}

void BM_GradientNoiseBoxVsPlainLoop(benchmark::State& oState)
{
    SNoiseBox o(int(oState.range(0)), 16);
    const int nThreads = int(oState.range(1));
    BenchRatio::RunRatio(
        oState, 5, [] {}, [&] { o.Ours(nThreads > 1, QStringLiteral("pattern(PerlinNoise, %1)")); },
        [&] {
            o.Peer(nThreads,
                   [](float x, float y, float z) { return (fPlainGradientNoise(x, y, z) + 1) * 0.5f; });
        });
    oState.counters["voxels"] = double(o.oBox.atDense.size());
}

void BM_CellularNoiseBoxVsPlainLoop(benchmark::State& oState)
{
    SNoiseBox o(int(oState.range(0)), 32);
    const int nThreads = int(oState.range(1));
    BenchRatio::RunRatio(
        oState, 5, [] {},
        [&] { o.Ours(nThreads > 1, QStringLiteral("pattern(WorleyNoise, %1, 1, 0, 0, 1, 0)")); },
        [&] { o.Peer(nThreads, &fPlainCellularNoise); });
    oState.counters["voxels"] = double(o.oBox.atDense.size());
}

BENCHMARK(BM_GradedGyroidBoxVsPlainLoop)
    ->ArgsProduct({{256, 512}, {8, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GradientNoiseBoxVsPlainLoop)
    ->ArgsProduct({{256, 512}, {8, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CellularNoiseBoxVsPlainLoop)
    ->ArgsProduct({{128, 256}, {8, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
