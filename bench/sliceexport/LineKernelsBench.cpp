// The line kernels (the widest level this processor has) against plain scalar loops of the
// same element rules, on 64 KiB lines.
#include "Simd/FastLineScaler.h"
#include "Simd/LineKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Each benchmark hands a lambda to one shared runner, which builds fresh input lines, repeats the
// lambda under the timer and reports throughput. Benchmarks come in pairs: one calls the vector
// kernel, the other spells out the same element rule as a loop, so the loops also document what
// each kernel computes. Lengths go to the kernels in 32-bit words, while the loops count their own
// elements over the same 64 KiB.
constexpr uint64_t nBufferBytes = 64 * 1024, nBufferWords = nBufferBytes / 4;

struct SLines
{
    // Memory from aligned_alloc must go back through free; the default deleter would call delete[]
    // on it.
    struct SFree
    {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], SFree> pa = Alloc(), pb = Alloc(), pd = Alloc();
    static std::unique_ptr<uint8_t[], SFree> Alloc()
    {
        // Four times the line length, because widening gray bytes to 32-bit pixels writes 256 KiB.
        // The total, 262400 bytes, is a multiple of the 64-byte alignment, as aligned_alloc asks.
        auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, 4 * nBufferBytes + 256));
        // The pattern is deterministic, so all three lines start out with the same bytes in every
        // run.
        for (uint64_t i = 0; i < 4 * nBufferBytes + 256; ++i)
            p[i] = uint8_t(i * 2654435761u >> 13);
        return std::unique_ptr<uint8_t[], SFree>(p);
    }
    unsigned short* a16() { return reinterpret_cast<unsigned short*>(pa.get()); }
    unsigned short* b16() { return reinterpret_cast<unsigned short*>(pb.get()); }
    unsigned short* d16() { return reinterpret_cast<unsigned short*>(pd.get()); }
};

template <class F> void Run(benchmark::State& oState, F f)
{
    SLines o;
    for (auto _ : oState)
    {
        f(o);
        // Makes the compiler treat the written line as observed, so the stores of a pass can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    // Counts 64 KiB per pass for every benchmark, even where the output is larger or smaller than
    // that.
    oState.SetBytesProcessed(int64_t(oState.iterations()) * int64_t(nBufferBytes));
}

void BM_Blend16(benchmark::State& s)
{
    Run(s, [](SLines& o) { YSimd::LineBlend16(o.pd.get(), o.pa.get(), o.pb.get(), 12345, nBufferWords); });
}
void BM_Blend16Scalar(benchmark::State& s)
{
    Run(s,
        [](SLines& o)
        {
            // The weights sum to 65536, so the largest sum, 65535 * 65536, still fits in 32 bits.
            for (uint64_t i = 0; i < nBufferBytes / 2; ++i)
                o.d16()[i] = static_cast<unsigned short>(
                    (uint32_t(o.a16()[i]) * (65536 - 12345) + uint32_t(o.b16()[i]) * 12345) >> 16);
        });
}
void BM_ScaleU16(benchmark::State& s)
{
    const double dFactor = 65.535, dOffset = 65535.0 - 1.0 / 65536;
    Run(s, [&](SLines& o) { YSimd::LineScaleU16(o.pd.get(), o.pa.get(), &dFactor, &dOffset, nBufferWords); });
}
void BM_ScaleU16Scalar(benchmark::State& s)
{
    // Stretches 1000..2000 over the full range: 1000 gives 0, 1500 gives 32767, 2000 gives 65535.
    // The 1/65536 taken off the offset keeps rounding errors from truncating a whole result to the
    // number below.
    const double dFactor = 65.535, dOffset = 65535.0 - 1.0 / 65536;
    Run(s,
        [&](SLines& o)
        {
            for (uint64_t i = 0; i < nBufferBytes / 2; ++i)
                o.d16()[i] = static_cast<unsigned short>(
                    std::max(0.0, std::min(65535.0, o.a16()[i] * dFactor - dOffset)));
        });
}
void BM_U16ToU8(benchmark::State& s)
{
    Run(s, [](SLines& o) { YSimd::LineU16ToU8(o.pd.get(), o.pa.get(), nBufferWords); });
}
void BM_U16ToU8Scalar(benchmark::State& s)
{
    Run(s,
        [](SLines& o)
        {
            for (uint64_t i = 0; i < nBufferBytes / 2; ++i)
                o.pd[i] = uint8_t(o.a16()[i] >> 8);
        });
}
void BM_SignToBits(benchmark::State& s)
{
    Run(s, [](SLines& o) { YSimd::LineSignToBits(o.pd.get(), o.pa.get(), nBufferWords); });
}
void BM_SignToBitsScalar(benchmark::State& s)
{
    Run(s,
        [](SLines& o)
        {
            for (uint64_t i = 0; i < nBufferBytes / 8; ++i)
            {
                uint8_t u = 0;
                // The first byte lands in the lowest bit: 0x80, 0x00, 0xFF and five zeros give 5.
                for (int j = 0; j < 8; ++j)
                    u |= uint8_t((o.pa[8 * i + j] >> 7) << j);
                o.pd[i] = u;
            }
        });
}
void BM_FromGray8(benchmark::State& s)
{
    Run(s, [](SLines& o) { YSimd::LineFromGray8(o.pd.get(), o.pa.get(), nBufferWords); });
}
void BM_FromGray8Scalar(benchmark::State& s)
{
    Run(s,
        [](SLines& o)
        {
            auto* pn = reinterpret_cast<uint32_t*>(o.pd.get());
            for (uint64_t i = 0; i < nBufferBytes; ++i)
                pn[i] = 0xFF000000u | o.pa[i] * 0x010101u;
        });
}
void BM_Resample(benchmark::State& s)
{
    const auto po = YFastLineScaler::poCreate(uint32_t(nBufferBytes), uint32_t(nBufferBytes / 3), 0, 1, 0);
    Run(s, [&](SLines& o) { YSimd::LineResample(o.pd.get(), o.pa.get(), po->pTable, nBufferWords); });
}
void BM_ResampleScalar(benchmark::State& s)
{
    const auto po = YFastLineScaler::poCreate(uint32_t(nBufferBytes), uint32_t(nBufferBytes / 3), 0, 1, 0);
    Run(s,
        [&](SLines& o)
        {
            uint32_t p = po->nStart();
            for (uint64_t k = 0; k < nBufferBytes; ++k, p += po->nStep())
            {
                // Positions have 12 fraction bits, and 2048 is half a pixel. Raising p to at least
                // 2048 first keeps the unsigned subtraction from wrapping.
                const uint32_t r = std::max(std::min(p, po->nLimit()), 2048u) - 2048u;
                const uint32_t i = r >> 12, f = r & 4095;
                // The weights sum to 4096, so a constant line stays unchanged. With p = 8192, r is
                // 6144, i is 1 and f is 2048; neighbours 100 and 200 then give 150.
                o.pd[k] = uint8_t((o.pa[i] * (4095 - f) + o.pa[i + 1] * (f + 1)) >> 12);
            }
        });
}
void BM_MinMaxU16(benchmark::State& s)
{
    Run(s, [](SLines& o) { benchmark::DoNotOptimize(YSimd::LineMinMaxU16(o.pa.get(), nBufferWords)); });
}
void BM_MinMaxU16Scalar(benchmark::State& s)
{
    Run(s,
        [](SLines& o)
        {
            // Starting from the opposite extremes lets the first element set both bounds.
            unsigned short lo = 65535, hi = 0;
            for (uint64_t i = 0; i < nBufferBytes / 2; ++i)
            {
                lo = std::min(lo, o.a16()[i]);
                hi = std::max(hi, o.a16()[i]);
            }
            benchmark::DoNotOptimize(lo);
            benchmark::DoNotOptimize(hi);
        });
}

} // namespace

BENCHMARK(BM_Blend16);
BENCHMARK(BM_Blend16Scalar);
BENCHMARK(BM_ScaleU16);
BENCHMARK(BM_ScaleU16Scalar);
BENCHMARK(BM_U16ToU8);
BENCHMARK(BM_U16ToU8Scalar);
BENCHMARK(BM_SignToBits);
BENCHMARK(BM_SignToBitsScalar);
BENCHMARK(BM_FromGray8);
BENCHMARK(BM_FromGray8Scalar);
BENCHMARK(BM_Resample);
BENCHMARK(BM_ResampleScalar);
BENCHMARK(BM_MinMaxU16);
BENCHMARK(BM_MinMaxU16Scalar);
