// Each level of a few vector operations against a plain scalar loop (compiled without the
// compiler's own vectorisation, so that it stays the scalar reference).
//   bench_simd --benchmark_filter=UnionGrainU16

#include "Simd/BlockKernels.h"
#include "Simd/CPUInfo.h"
#include "Simd/Dispatch.h"
#include "Simd/FastCopy.h"
#include "Simd/GrainAnalysis.h"
#include "Simd/GrainKernels.h"
#include "Simd/PatternKernels.h"
#include "Simd/TileBooleanKernels.h"
#include "Simd/TileCopyKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Times every bound variant of a grain, tile, copy or fill operation next to a plain reference
// doing the same work on the same buffers. Registration happens while statics are initialised,
// before main runs: RegisterAll pairs an entry call with its reference, and RegisterFamily turns
// the pair into one row for the reference and one for each level the processor has. A variant row
// binds its function behind the shared entry, loops on the call, then binds the resolver again.
// Rows share the grain buffers and overwrite pA, so its contents carry over from one row to the
// next.
#define SCALAR __attribute__((noinline, optimize("no-tree-vectorize")))

namespace
{

// Operands shared by the rows. The scalar references write pA, pBytes and pBigOut but only read pB
// and pBig, so those two keep their initial contents through the reference rows.
struct SBuffers
{
    unsigned short* pA;
    unsigned short* pB;
    uint8_t* pBytes;
    uint8_t* pBig;
    uint8_t* pBigOut;
    static constexpr size_t nBig = 1 << 20;

    SBuffers()
    {
        pA = static_cast<unsigned short*>(std::aligned_alloc(64, 8192));
        pB = static_cast<unsigned short*>(std::aligned_alloc(64, 8192));
        pBytes = static_cast<uint8_t*>(std::aligned_alloc(64, 4096));
        // aligned_alloc expects a size that is a multiple of the alignment, so the slack is a
        // whole 64 bytes. It covers the rows that start 1 byte into pBig or 2 bytes into pBigOut
        // and then run for up to nBig bytes.
        pBig = static_cast<uint8_t*>(std::aligned_alloc(64, nBig + 64));
        pBigOut = static_cast<uint8_t*>(std::aligned_alloc(64, nBig + 64));
        // The fixed seed gives the same operands in each run, which keeps timings comparable.
        std::mt19937 oRandom(1);
        for (int i = 0; i < 4096; ++i)
        {
            pA[i] = static_cast<unsigned short>(oRandom());
            // Indices 0, 7, 14 and so on are forced to zero, so that the nonzero test in the
            // analysis sees both outcomes.
            pB[i] = i % 7 == 0 ? 0 : static_cast<unsigned short>(oRandom());
        }
        // Read as 16-bit values this is 0x3C3C throughout, exactly the limit given to the plane
        // test, whose strict comparison therefore finds nothing.
        std::memset(pBig, 0x3C, nBig + 64);
    }
};

// The buffers are built on the first call and stay at one address, so the registered lambdas can
// hold a reference to them.
SBuffers& oBuffers()
{
    static SBuffers s_o;
    return s_o;
}

SCALAR void ScalarUnion(unsigned short* d, const unsigned short* s)
{
    for (int i = 0; i < 4096; ++i)
        d[i] = std::max(d[i], s[i]);
}
// Saturating subtraction in the form min(d, 65535 - s): with d = 50000 and s = 20000 the result is
// 45535, s = 0 leaves d alone and s = 65535 gives 0. Repeating the call with the same s changes
// nothing further, so the loop can run in place.
SCALAR void ScalarSubtract(unsigned short* d, const unsigned short* s)
{
    for (int i = 0; i < 4096; ++i)
        d[i] = std::min<unsigned short>(d[i], static_cast<unsigned short>(65535 - s[i]));
}
SCALAR void ScalarCopy(unsigned short* d, const unsigned short* s)
{
    for (int i = 0; i < 4096; ++i)
        d[i] = s[i];
}
SCALAR void ScalarFill(unsigned short* d, uint32_t v)
{
    for (int i = 0; i < 4096; ++i)
        d[i] = static_cast<unsigned short>(v);
}
// Keeps the high byte and drops the low one without rounding: 0x80FF becomes 0x80.
SCALAR void ScalarConvert(uint8_t* d, const unsigned short* s)
{
    for (int i = 0; i < 4096; ++i)
        d[i] = uint8_t(s[i] >> 8);
}
// Gathers bounds, sum, inside count and uniformity in one pass. Set 0 of the bounds covers nonzero
// values, set 1 values of 0x8000 and above. A set without members keeps minimum 15 and maximum 0,
// so a minimum above the maximum means empty.
SCALAR void ScalarAnalyze(SGrainStats* o, const unsigned short* g, const void*)
{
    uint32_t aMin[2][3] = {{15, 15, 15}, {15, 15, 15}}, aMax[2][3] = {};
    uint32_t uSum = 0, uInside = 0;
    bool bDiff = false;
    for (uint32_t i = 0; i < 4096; ++i)
    {
        const unsigned short v = g[i];
        // Splits the index into coordinates with x running fastest: i = 0x123 gives x = 3, y = 2,
        // z = 1.
        const uint32_t a[3] = {i & 15, (i >> 4) & 15, i >> 8};
        // At most 4096 * 65535 = 268431360, which fits in 32 bits.
        uSum += v;
        bDiff |= v != g[0];
        uInside += v >> 15;
        for (int k = 0; k < 3; ++k)
        {
            if (v)
                aMin[0][k] = std::min(aMin[0][k], a[k]), aMax[0][k] = std::max(aMax[0][k], a[k]);
            if (v >> 15)
                aMin[1][k] = std::min(aMin[1][k], a[k]), aMax[1][k] = std::max(aMax[1][k], a[k]);
        }
    }
    for (int k = 0; k < 3; ++k)
    {
        o->aNonZeroMin[k] = aMin[0][k];
        o->aNonZeroMax[k] = aMax[0][k];
        o->aInsideMin[k] = aMin[1][k];
        o->aInsideMax[k] = aMax[1][k];
    }
    o->uSum = uSum;
    o->usInsideCount = static_cast<unsigned short>(uInside);
    o->bNonUniform = bDiff;
}
// ORs the differences together without an early exit; the result is zero only if all 256 values
// equal *v, and otherwise says nothing about where they differ.
SCALAR uint64_t ScalarAnyNotEqual256(const unsigned short* p, const unsigned short* v)
{
    uint64_t u = 0;
    for (int i = 0; i < 256; ++i)
        u |= p[i] ^ *v;
    return u;
}
// Source and destination must be different tiles, since an in-place run would read values it has
// already overwritten.
SCALAR void ScalarTranspose(unsigned short* d, const unsigned short* s)
{
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            d[16 * r + c] = s[16 * c + r];
}
// The value fills the upper half and its lowest bit is spread over the lower half: 0x8001 becomes
// 0x8001FFFF, 0x8000 becomes 0x80000000. Thus 0 and 65535 map to the two ends of the 32-bit range.
SCALAR void ScalarWiden(uint32_t* d, const unsigned short* s)
{
    for (int i = 0; i < 256; ++i)
        d[i] = (uint32_t(s[i]) << 16) | (s[i] & 1 ? 0xFFFFu : 0u);
}
// n counts 32-bit values, not bytes, hence the division by 4 at the call.
SCALAR void ScalarFill32(void* p, uint32_t v, uint64_t n)
{
    auto* d = static_cast<uint32_t*>(p);
    for (uint64_t i = 0; i < n; ++i)
        d[i] = v;
}

// Writes a tile turned by a quarter into a slice. The stride is in bytes and is halved to step in
// values: 512 moves 256 values per row. Output row 0 starts with t[240] and ends with t[0].
SCALAR void ScalarTurnOut(unsigned short* d, const unsigned short* t, int64_t iStride)
{
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            d[r * iStride / 2 + c] = t[16 * (15 - c) + r];
}
// Here the stride counts values, unlike the byte stride of ScalarTurnOut; the calls pass 256 and
// 512 for the same slice.
SCALAR void ScalarUnionTile(unsigned short* t, const unsigned short* s, uint64_t nStride)
{
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            t[16 * r + c] = std::max(t[16 * r + c], s[r * nStride + c]);
}
// Returns the number of rows left, counting the matching one: 256 for a match in the first row, 1
// for the last, 0 for none. A row is scanned to its end before the test.
SCALAR uint64_t ScalarAnyGreaterPlane(const unsigned short* p, uint64_t nStride, unsigned short v)
{
    for (int r = 0; r < 256; ++r)
    {
        bool b = false;
        for (int c = 0; c < 256; ++c)
            b |= p[r * nStride + c] > v;
        if (b)
            return 256 - r;
    }
    return 0;
}

// A pattern grain's level-set values over a wall ramp, one row of wall terms throughout.
struct SPatternGrain
{
    YSimd::SPatternDensityParams o{};
    std::vector<float> afValues = std::vector<float>(4096), afWall = std::vector<float>(16, 0.05f);

    SPatternGrain()
    {
        o.dDiagonal = std::sqrt(3.0) * 0.1;
        // Scales distances so that the surface lands mid-range: distance 0 gives 32767.5 + 0.5 =
        // 32768, -dDiagonal clamps to 65535 and +dDiagonal truncates to 0.
        o.dDensityPerUnit = 32767.5 / o.dDiagonal;
        o.fWaveNumber = 2.4f;
        // These strides match afValues as a dense 16 x 16 x 16 block, with 16 values to a row and
        // 256 to a layer.
        o.nSourceStrideY = 16;
        o.nSourceStrideZ = 256;
        std::mt19937 oRandom(3);
        std::uniform_real_distribution<float> oValue(-1.5f, 1.5f);
        for (float& f : afValues)
            f = oValue(oRandom);
    }
};
SCALAR void ScalarPatternDensities(unsigned short* d, const SPatternGrain& g, const unsigned short* s)
{
    for (int i = 0; i < 4096; ++i)
    {
        const float f =
            std::fabs(g.afValues[size_t(i)] - g.o.fIsovalue) / g.o.fWaveNumber - g.afWall[size_t(i & 15)];
        const double v = (g.o.dDiagonal - double(f)) * g.o.dDensityPerUnit + 0.5;
        // Clamping comes before the cast because converting an out-of-range double to an integer
        // is undefined. The minimum with s means the pattern can lower a density but never raise
        // it.
        d[i] = std::min(static_cast<unsigned short>(std::clamp(v, 0.0, 65535.0)), s[i]);
    }
}

// Registers one benchmark per variant of the operation this processor runs, and one for the
// scalar reference; fnCall makes one call through the operation's entry.
void RegisterFamily(const char* pszOperation, const std::function<void()>& fnCall,
                    const std::function<void()>& fnScalar, int64_t nBytes, const std::string& strSize = "",
                    const char* pszReference = "scalar")
{
    // The size goes into the row name only; the lookup below uses the bare operation name.
    const std::string strName = std::string(pszOperation) + strSize + "/";
    benchmark::RegisterBenchmark((strName + pszReference).c_str(),
                                 [=](benchmark::State& oState)
                                 {
                                     for (auto _ : oState)
                                         fnScalar();
                                     oState.SetBytesProcessed(int64_t(oState.iterations()) * nBytes);
                                 });
    const YSimd::SOperation* po = YSimd::poFindOperation(pszOperation);
    // With an unknown operation name only the reference row remains.
    if (!po)
        return;
    for (size_t i = 0; i < po->nVariants; ++i)
    {
        const YSimd::SVariantInfo o = po->pfnVariant(i);
        if (!YSimd::bLevelFlags(o.eLevel, YCPUInfo::oGlobal().abDetected))
            continue;
        benchmark::RegisterBenchmark((strName + YSimd::pszLevelName(o.eLevel)).c_str(),
                                     [=](benchmark::State& oState)
                                     {
                                         // Binding happens outside the timed loop, so a row
                                         // measures calls through the entry and not the selection.
                                         po->pfnBind(o.pfn);
                                         for (auto _ : oState)
                                             fnCall();
                                         oState.SetBytesProcessed(int64_t(oState.iterations()) * nBytes);
                                         // Puts the resolver back so that later calls through this
                                         // entry do not stay on the level just measured.
                                         po->pfnBind(po->pfnResolver);
                                     });
    }
}

int RegisterAll()
{
    SBuffers& b = oBuffers();
    // Static because the lambdas use these objects after RegisterAll has returned.
    alignas(64) static SGrainStats s_oStats;
    alignas(64) static uint32_t s_aWide[256];
    static unsigned short s_usValue = 0x1234;
    RegisterFamily(
        "UnionGrainU16", [&b] { YSimd::UnionGrainU16(b.pA, b.pB); }, [&b] { ScalarUnion(b.pA, b.pB); }, 8192);
    RegisterFamily(
        "SubtractGrainU16", [&b] { YSimd::SubtractGrainU16(b.pA, b.pB); },
        [&b] { ScalarSubtract(b.pA, b.pB); }, 8192);
    RegisterFamily(
        "CopyGrainU16", [&b] { YSimd::CopyGrainU16(b.pA, b.pB); }, [&b] { ScalarCopy(b.pA, b.pB); }, 8192);
    RegisterFamily(
        "FillGrainU16", [&b] { YSimd::FillGrainU16(b.pA, 0x8001); }, [&b] { ScalarFill(b.pA, 0x8001); },
        8192);
    RegisterFamily(
        "ConvertGrainU16ToU8", [&b] { YSimd::ConvertGrainU16ToU8(b.pBytes, b.pB); },
        [&b] { ScalarConvert(b.pBytes, b.pB); }, 8192);
    RegisterFamily(
        "AnalyzeGrainU16", [&b] { YSimd::AnalyzeGrainU16(&s_oStats, b.pB, b.pA); },
        [&b] { ScalarAnalyze(&s_oStats, b.pB, b.pA); }, 8192);
    // The offset of 256 values is 512 bytes, so the pointer keeps its 64-byte alignment.
    RegisterFamily(
        "bAnyNotEqualU16x256",
        [&b] { benchmark::DoNotOptimize(YSimd::bAnyNotEqualU16x256(b.pA + 256, &s_usValue)); },
        [&b] { benchmark::DoNotOptimize(ScalarAnyNotEqual256(b.pA + 256, &s_usValue)); }, 512);
    RegisterFamily(
        "TransposeTileU16", [&b] { YSimd::TransposeTileU16(b.pA, b.pB); },
        [&b] { ScalarTranspose(b.pA, b.pB); }, 512);
    RegisterFamily(
        "WidenTileU16ToU32", [&b] { YSimd::WidenTileU16ToU32(s_aWide, b.pB); },
        [&b] { ScalarWiden(s_aWide, b.pB); }, 512);
    // Tiles into and out of a slice of rows of 256 values (512 bytes); the plane test scans a
    // whole 256 x 256 window without a match.
    RegisterFamily(
        "CopyTileOutU16PermutedA", [&b] { YSimd::CopyTileOutU16PermutedA(b.pA, b.pB, 512, nullptr); },
        [&b] { ScalarTurnOut(b.pA, b.pB, 512); }, 512);
    RegisterFamily(
        "UnionTileU16", [&b] { YSimd::UnionTileU16(b.pA, b.pB, 256); },
        [&b] { ScalarUnionTile(b.pA, b.pB, 256); }, 512);
    RegisterFamily(
        "bAnyGreaterU16Plane256",
        [&b]
        {
            benchmark::DoNotOptimize(
                YSimd::bAnyGreaterU16Plane256(reinterpret_cast<const unsigned short*>(b.pBig), 256, 0x3C3C));
        },
        [&b]
        {
            benchmark::DoNotOptimize(
                ScalarAnyGreaterPlane(reinterpret_cast<const unsigned short*>(b.pBig), 256, 0x3C3C));
        },
        131072);
    static const SPatternGrain s_oPattern;
    RegisterFamily(
        "PatternGrainDensities",
        [&b]
        {
            YSimd::PatternGrainDensities(b.pA, s_oPattern.afValues.data(), s_oPattern.afWall.data(), b.pB,
                                         &s_oPattern.o);
        },
        [&b] { ScalarPatternDensities(b.pA, s_oPattern, b.pB); }, 8192);
    // The sizes go from 4 KiB to the full 1 MiB buffer; nBytes is captured by value since it ends
    // with each pass of the loop.
    for (size_t nBytes : {size_t(4096), size_t(65536), SBuffers::nBig})
    {
        const std::string strSize = "/" + std::to_string(nBytes);
        // The copy's reference is the C library's memcpy; the 1 byte offset makes the source
        // unaligned to the destination.
        RegisterFamily(
            "YFastCopy", [=, &b] { YFastCopy(b.pBigOut, b.pBig + 1, nBytes); },
            [=, &b] { std::memcpy(b.pBigOut, b.pBig + 1, nBytes); }, int64_t(nBytes), strSize, "memcpy");
        RegisterFamily(
            "YFastFill32", [=, &b] { YFastFill32(b.pBigOut + 2, 0x12345678, nBytes / 4); },
            [=, &b] { ScalarFill32(b.pBigOut + 2, 0x12345678, nBytes / 4); }, int64_t(nBytes), strSize);
    }
    return 0;
}

// The initialiser exists for its side effect: it registers the rows before main parses the filter
// and runs them.
const int s_iRegistered = RegisterAll();

} // namespace

BENCHMARK_MAIN();
