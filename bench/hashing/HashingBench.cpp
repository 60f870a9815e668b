// SHA-1 content hashing in bytes per second: one message (SHA extensions where present,
// else the vector schedule kernels), many grains at once through the multi-lane kernels,
// and QCryptographicHash for comparison.
#include "Hashing/SHA1.h"

#include "Simd/CPUInfo.h"
#include "Simd/Dispatch.h"
#include "Simd/Sha1Kernels.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr size_t nMessage = 1 << 20;
constexpr uint32_t nGrainBlocks = 128; // one grain of 16-bit samples, 8 KiB
constexpr uint32_t nGrains = 256;

struct SFree
{
    void operator()(void* p) const { std::free(p); }
};

// Builds the shared input on the first call and keeps it for the life of the process, so the fill
// stays out of later timings. The buffer holds 256 * 128 * 64 = 2,097,152 bytes: Multi hashes all
// of it, the one-message benchmarks read its first 1,048,576 bytes.
uint8_t* pData()
{
    static std::unique_ptr<uint8_t, SFree> s_po = []
    {
        // aligned_alloc wants a size that is a multiple of the alignment, which the factor 64
        // ensures, and its memory must go back through free, hence SFree instead of the default
        // delete.
        std::unique_ptr<uint8_t, SFree> po(
            static_cast<uint8_t*>(std::aligned_alloc(64, nGrains * nGrainBlocks * 64)));
        // The fixed seed gives every run the same bytes.
        std::mt19937 oGen(1);
        for (size_t i = 0; i < size_t(nGrains) * nGrainBlocks * 64; ++i)
            po.get()[i] = uint8_t(oGen());
        return po;
    }();
    return s_po.get();
}

// Limits the processor for one benchmark, so that the operations resolve to other variants.
struct SLimit
{
    // The width is saved before it is overwritten, and an iWidth of 0 leaves the detected one in
    // place. The reset comes last, so that operations resolve again under the new limits instead
    // of keeping an earlier choice.
    explicit SLimit(unsigned uLevel, int32_t iWidth = 0)
    {
        YCPUInfo& oCPU = YCPUInfo::oGlobal();
        m_iWidth = oCPU.iSIMDWidth;
        if (iWidth)
            oCPU.iSIMDWidth = iWidth;
        oCPU.LimitToLevel(uLevel);
        YSimd::ResetOperationsForTest();
    }
    // Puts the saved width back, but sets the level to 0 and not to an earlier limit, so two of
    // these objects must not be nested.
    ~SLimit()
    {
        YCPUInfo& oCPU = YCPUInfo::oGlobal();
        oCPU.iSIMDWidth = m_iWidth;
        oCPU.LimitToLevel(0);
        YSimd::ResetOperationsForTest();
    }
    int32_t m_iWidth;
};

void Single(benchmark::State& oState, unsigned uLevel)
{
    SLimit oLimit(uLevel);
    uint8_t aDigest[20];
    for (auto _ : oState)
    {
        // Digest works on from the state it finds in aDigest, so each iteration has to start from
        // the initial state again.
        std::memcpy(aDigest, YSHA1::s_aInitialState, 20);
        YSHA1::Digest(pData(), nMessage, aDigest);
        benchmark::DoNotOptimize(aDigest);
    }
    oState.SetBytesProcessed(int64_t(oState.iterations()) * nMessage);
}

void Multi(benchmark::State& oState, unsigned uLevel, int32_t iWidth)
{
    SLimit oLimit(uLevel, iWidth);
    std::vector<const uint8_t*> vecGrains;
    for (uint32_t i = 0; i < nGrains; ++i)
        vecGrains.push_back(pData() + size_t(i) * nGrainBlocks * 64);
    // 32 bytes are reserved per grain although a SHA-1 digest has 20; 32 * 256 = 8192 is also a
    // multiple of the alignment.
    std::unique_ptr<uint8_t, SFree> poDigests(static_cast<uint8_t*>(std::aligned_alloc(64, 32 * nGrains)));
    for (auto _ : oState)
    {
        YSHA1::DigestMulti(vecGrains.data(), nGrainBlocks, poDigests.get(), nGrains);
        benchmark::DoNotOptimize(poDigests.get());
    }
    // Read while oLimit is still alive, so the label shows the lane count of the limited variant.
    oState.SetLabel(std::to_string(YSHA1::nLanes()) + " lanes");
    oState.SetBytesProcessed(int64_t(oState.iterations()) * nGrains * nGrainBlocks * 64);
}

void Library(benchmark::State& oState)
{
    for (auto _ : oState)
    {
        QCryptographicHash oHash(QCryptographicHash::Sha1);
        oHash.addData(reinterpret_cast<const char*>(pData()), int(nMessage));
        benchmark::DoNotOptimize(oHash.result());
    }
    oState.SetBytesProcessed(int64_t(oState.iterations()) * nMessage);
}

void Incremental(benchmark::State& oState)
{
    for (auto _ : oState)
    {
        YSHA1 oHash;
        // 1000 is not a multiple of SHA-1's 64-byte block, so pieces end inside blocks and the
        // remainder must be carried over. 1,048,576 bytes make 1048 full pieces and a last one of
        // 576.
        for (size_t i = 0; i < nMessage; i += 1000)
            oHash.AddData(reinterpret_cast<const char*>(pData()) + i,
                          int(std::min<size_t>(1000, nMessage - i)));
        benchmark::DoNotOptimize(oHash.oResult());
    }
    oState.SetBytesProcessed(int64_t(oState.iterations()) * nMessage);
}

} // namespace

// Level 0: all detected features; 11: no SHA extensions; 10: no AVX-512; 7: no AVX2.
BENCHMARK_CAPTURE(Single, widest, 0u);
BENCHMARK_CAPTURE(Single, no_sha_ext, 11u);
BENCHMARK_CAPTURE(Single, no_avx512, 10u);
BENCHMARK(Incremental);
BENCHMARK(Library);
BENCHMARK_CAPTURE(Multi, widest, 0u, 0);
BENCHMARK_CAPTURE(Multi, lanes16, 0u, 512);
BENCHMARK_CAPTURE(Multi, lanes8_no_avx512, 10u, 0);
BENCHMARK_CAPTURE(Multi, lanes4_no_avx2, 7u, 0);

BENCHMARK_MAIN();
