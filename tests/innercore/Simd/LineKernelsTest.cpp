// Every line kernel at every level against a scalar reference written from the element rules.
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/FastLineScaler.h"
#include "Simd/LineKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace SimdTest;

namespace
{

constexpr uint64_t nBufferWords = 320; // five 256-byte groups
// Kernel counts are in 32-bit words, so a full line is 1280 bytes, or 640 16-bit values.
constexpr size_t nBufferBytes = nBufferWords * 4;
// Comes to 5376 bytes: 1280 gray bytes become 1280 four-byte pixels, 5120 bytes, and the last 256
// must stay untouched in every case.
constexpr size_t nRoomBytes = 4 * nBufferBytes + 256; // the widest output (gray to pixels) and guard bytes

// Two random sources (16-bit edge values), a destination filled with a marker, and the
// expected destination, which starts as the same marker.
struct SLines
{
    std::unique_ptr<uint8_t[], SFree> paA = paAligned<uint8_t>(nRoomBytes);
    std::unique_ptr<uint8_t[], SFree> paB = paAligned<uint8_t>(nRoomBytes);
    std::unique_ptr<uint8_t[], SFree> paDst = paAligned<uint8_t>(nRoomBytes);
    // Has to be the same marker paDst starts with, because bytes that a case does not set here are
    // expected to be unchanged.
    std::vector<uint8_t> vecExpected = std::vector<uint8_t>(nRoomBytes, 0xA5);

    // A fixed seed gives the same sources at every level. A is filled before B from one generator,
    // so swapping the two calls would change both.
    explicit SLines(uint32_t nSeed)
    {
        std::mt19937 oRandom(nSeed);
        FillEdge(reinterpret_cast<unsigned short*>(paA.get()), nRoomBytes / 2, oRandom);
        FillEdge(reinterpret_cast<unsigned short*>(paB.get()), nRoomBytes / 2, oRandom);
    }
    const uint8_t* a() const { return paA.get(); }
    const uint8_t* b() const { return paB.get(); }
    unsigned short a16(size_t i) const { return reinterpret_cast<const unsigned short*>(a())[i]; }
    unsigned short b16(size_t i) const { return reinterpret_cast<const unsigned short*>(b())[i]; }
    uint32_t a32(size_t i) const { return reinterpret_cast<const uint32_t*>(a())[i]; }
    // The index counts 16-bit elements, not bytes; copying through memcpy avoids writing a wider
    // type straight into a byte vector.
    void Set16(size_t i, unsigned short v) { std::memcpy(&vecExpected[2 * i], &v, 2); }
    void Set32(size_t i, uint32_t v) { std::memcpy(&vecExpected[4 * i], &v, 4); }
    // Compares the whole room rather than just the kernel's output, so a write past the end fails
    // just like a wrong value.
    void Check() const
    {
        for (size_t i = 0; i < nRoomBytes; ++i)
            ASSERT_EQ(int(vecExpected[i]), int(paDst[i])) << "byte " << i;
    }
};

struct SCase
{
    // Must name the operation that fnRun calls. The runner rebinds by this name and then checks
    // the bound pointer, so a different name would leave the called kernel unexercised.
    const char* pszOperation;
    // Runs the kernel into oLines.paDst and writes the reference into oLines.vecExpected.
    std::function<void(SLines& oLines)> fnRun;
};

void RunBlend8(bool bAlt, SLines& o, uint32_t w)
{
    (bAlt ? YSimd::LineBlend8Alt : YSimd::LineBlend8)(o.paDst.get(), o.a(), o.b(), w, nBufferWords);
    // The weights add up to 256 and the shift drops the fraction: with w = 77, a = 255 and b = 0
    // the result is 255 * 179 >> 8 = 178.
    for (size_t i = 0; i < nBufferBytes; ++i)
        o.vecExpected[i] = uint8_t((o.a()[i] * (256 - w) + o.b()[i] * w) >> 8);
}

void RunBlend16(bool bAlt, SLines& o, uint32_t w)
{
    (bAlt ? YSimd::LineBlend16Alt : YSimd::LineBlend16)(o.paDst.get(), o.a(), o.b(), w, nBufferWords);
    // The same rule with weights adding up to 65536, also rounded down: w = 12345, a = 0 and b =
    // 65535 gives 12344, not 12345.
    for (size_t i = 0; i < nBufferBytes / 2; ++i)
        o.Set16(i, static_cast<unsigned short>((uint64_t(o.a16(i)) * (65536 - w) + uint64_t(o.b16(i)) * w) >>
                                               16));
}

// Scalar resampling from start, limit and step.
void RunResample(bool bAlt, SLines& o, uint32_t nDst, uint32_t nSrc, uint32_t nStart)
{
    auto poScaler = YFastLineScaler::poCreate(nDst, nSrc, nStart, 1, bAlt);
    ASSERT_TRUE(poScaler);
    (bAlt ? YSimd::LineResampleAlt : YSimd::LineResample)(o.paDst.get(), o.a(), poScaler->pTable,
                                                          nBufferWords);
    uint32_t p = poScaler->nStart();
    for (size_t k = 0; k < nBufferBytes; ++k, p += poScaler->nStep())
    {
        // Positions are fixed point with 12 fraction bits, so 2048 is half a source byte. The
        // lower clamp must come before the subtraction, or an unsigned position under 2048 would
        // wrap to a huge index.
        const uint32_t r = std::max(std::min(p, poScaler->nLimit()), 2048u) - 2048u;
        // For example, if the limit allows p = 10000, r is 7952, so i = 1 and f = 3856, with
        // weights 239 and 3857. The weights always add up to 4096, and a[i + 1] is read even when
        // f is 0.
        const uint32_t i = r >> 12, f = r & 4095;
        o.vecExpected[k] = uint8_t((o.a()[i] * (4095 - f) + o.a()[i + 1] * (f + 1)) >> 12);
    }
}

uint32_t nPixel(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    // b0 ends up in the lowest bits. The casts come before the shifts because a byte promotes to
    // signed int, where a shift by 24 could overflow.
    return b0 | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

// Each entry calls the kernel and then writes the reference from the same sources. The weights,
// steps and strides are fixed here, so a failure repeats exactly.
const SCase s_aCases[] = {
    {"LineCopy",
     [](SLines& o)
     {
         YSimd::LineCopy(o.paDst.get(), o.a(), nBufferWords);
         std::memcpy(o.vecExpected.data(), o.a(), nBufferBytes);
     }},
    {"LineFill32",
     [](SLines& o)
     {
         YSimd::LineFill32(o.paDst.get(), 0x89ABCDEFu, nBufferWords);
         for (size_t i = 0; i < nBufferWords; ++i)
             o.Set32(i, 0x89ABCDEFu);
     }},
    {"LineNot",
     [](SLines& o)
     {
         YSimd::LineNot(o.paDst.get(), o.a(), nBufferWords);
         // The operand of ~ is promoted to int, so the cast is needed to keep just the low byte.
         for (size_t i = 0; i < nBufferBytes; ++i)
             o.vecExpected[i] = uint8_t(~o.a()[i]);
     }},
    {"LineMinU16",
     [](SLines& o)
     {
         YSimd::LineMinU16(o.paDst.get(), o.a(), o.b(), nBufferWords);
         for (size_t i = 0; i < nBufferBytes / 2; ++i)
             o.Set16(i, std::min(o.a16(i), o.b16(i)));
     }},
    {"LineMaxU16",
     [](SLines& o)
     {
         YSimd::LineMaxU16(o.paDst.get(), o.a(), o.b(), nBufferWords);
         for (size_t i = 0; i < nBufferBytes / 2; ++i)
             o.Set16(i, std::max(o.a16(i), o.b16(i)));
     }},
    {"LineMinMaxU16",
     [](SLines& o)
     {
         // A line without the extremes, so that the lane reduction is what finds them.
         auto* p = reinterpret_cast<unsigned short*>(o.paA.get());
         // Values stay between 1000 and 50999, which leaves 17 and 60001, planted at indices 637
         // and 131, as the only possible answers.
         for (size_t i = 0; i < nBufferBytes / 2; ++i)
             p[i] = static_cast<unsigned short>(1000 + (i * 7919) % 50000);
         p[nBufferBytes / 2 - 3] = 17;
         p[131] = 60001;
         const uint32_t n = YSimd::LineMinMaxU16(o.a(), nBufferWords);
         // The minimum comes back in the low 16 bits and the maximum in the high 16. Nothing is
         // written to the destination, so the later Check expects it to hold only the marker.
         EXPECT_EQ(17u | 60001u << 16, n);
     }},
    {"LineDoubleAddSatU16",
     [](SLines& o)
     {
         YSimd::LineDoubleAddSatU16(o.paDst.get(), o.a(), nBufferWords);
         // Saturation begins above 32767: 32767 gives exactly 65535, 32768 would give 65537 and is
         // capped, and 0 gives 1.
         for (size_t i = 0; i < nBufferBytes / 2; ++i)
             o.Set16(i, static_cast<unsigned short>(std::min(65535u, 2u * o.a16(i) + 1u)));
     }},
    {"LineBlend8", [](SLines& o) { RunBlend8(false, o, 77); }},
    {"LineBlend8Alt", [](SLines& o) { RunBlend8(true, o, 201); }},
    {"LineBlend16", [](SLines& o) { RunBlend16(false, o, 12345); }},
    {"LineBlend16Alt", [](SLines& o) { RunBlend16(true, o, 65535); }},
    {"LineResample", [](SLines& o) { RunResample(false, o, 1280, 333, 0); }},
    {"LineResampleAlt", [](SLines& o) { RunResample(true, o, 2000, 2700, 500); }},
    {"LineU16ToU8",
     [](SLines& o)
     {
         YSimd::LineU16ToU8(o.paDst.get(), o.a(), nBufferWords);
         // Keeps the high byte without rounding, so 0x12FF becomes 0x12 and the output takes half
         // the source length.
         for (size_t i = 0; i < nBufferBytes / 2; ++i)
             o.vecExpected[i] = uint8_t(o.a16(i) >> 8);
     }},
    {"LineSignToMask8",
     [](SLines& o)
     {
         YSimd::LineSignToMask8(o.paDst.get(), o.a(), nBufferWords);
         for (size_t i = 0; i < nBufferBytes; ++i)
             o.vecExpected[i] = (o.a()[i] & 0x80) ? 0xFF : 0;
     }},
    {"LineSignToBits",
     [](SLines& o)
     {
         YSimd::LineSignToBits(o.paDst.get(), o.a(), nBufferWords);
         for (size_t i = 0; i < nBufferBytes / 8; ++i)
         {
             uint8_t u = 0;
             // The first byte of each group of eight supplies the lowest bit: if only byte 0 has
             // its top bit set the result is 1, if only byte 7 has, it is 0x80. The 1280 source
             // bytes shrink to 160.
             for (int j = 0; j < 8; ++j)
                 u |= uint8_t((o.a()[8 * i + j] >> 7) << j);
             o.vecExpected[i] = u;
         }
     }},
    {"LineFromGray8",
     [](SLines& o)
     {
         YSimd::LineFromGray8(o.paDst.get(), o.a(), nBufferWords);
         // The count passed to the kernel measures the source, so 320 words of gray produce 1280
         // pixels.
         for (size_t i = 0; i < nBufferBytes; ++i)
             o.Set32(i, nPixel(o.a()[i], o.a()[i], o.a()[i], 0xFF));
     }},
    {"LineFromPlanar3",
     [](SLines& o)
     {
         constexpr size_t nStride = nBufferBytes / 4 + 3; // planes 2 and 3 unaligned
         YSimd::LineFromPlanar3(o.paDst.get(), o.a(), nStride, nBufferWords);
         const uint8_t* p = o.a();
         // The count means output pixels here, 320 from each plane. The first plane goes to byte
         // 1, the second to byte 2 and the third to byte 0, with the top byte zero.
         for (size_t k = 0; k < nBufferWords; ++k)
             o.Set32(k, nPixel(p[2 * nStride + k], p[k], p[nStride + k], 0));
     }},
    {"LineFromPlanar4",
     [](SLines& o)
     {
         constexpr size_t nStride = nBufferBytes / 4 + 5;
         YSimd::LineFromPlanar4(o.paDst.get(), o.a(), nStride, nBufferWords);
         const uint8_t* p = o.a();
         // Planes land in reverse order: the first fills the top byte of the pixel and the fourth
         // the lowest.
         for (size_t k = 0; k < nBufferWords; ++k)
             o.Set32(k, nPixel(p[3 * nStride + k], p[2 * nStride + k], p[nStride + k], p[k]));
     }},
    {"LinePack4444",
     [](SLines& o)
     {
         YSimd::LinePack4444(o.paDst.get(), o.a(), nBufferWords);
         for (size_t k = 0; k < nBufferWords; ++k)
         {
             const uint8_t* b = o.a() + 4 * k;
             // Keeps the upper four bits of each byte in place order: bytes 0x12, 0x34, 0x56, 0x78
             // become 0x7531.
             o.Set16(k, uint16_t((b[3] >> 4) << 12 | (b[2] >> 4) << 8 | (b[1] >> 4) << 4 | b[0] >> 4));
         }
     }},
    {"LinePack5551",
     [](SLines& o)
     {
         YSimd::LinePack5551(o.paDst.get(), o.a(), nBufferWords);
         for (size_t k = 0; k < nBufferWords; ++k)
         {
             const uint8_t* b = o.a() + 4 * k;
             // Byte 1 takes bits 11 to 15, byte 2 bits 6 to 10 and byte 0 bits 1 to 5. Bit 0 stays
             // clear and byte 3 is ignored, so a pixel with only byte 0 at 0xFF gives 0x3E.
             o.Set16(k, uint16_t((b[1] >> 3) << 11 | (b[2] >> 3) << 6 | (b[0] >> 3) << 1));
         }
     }},
};

} // namespace

TEST(LineKernels, EveryOperationMatchesItsScalarReferenceAtEveryLevel)
{
    for (const SCase& oCase : s_aCases)
    {
        SCOPED_TRACE(oCase.pszOperation);
        RunAtEveryLevel(oCase.pszOperation,
                        [&]
                        {
                            // Built anew for each run, since the kernels overwrite the destination
                            // and the min/max case also rewrites its source.
                            SLines oLines(7);
                            oCase.fnRun(oLines);
                            oLines.Check();
                        });
    }
}

TEST(LineKernels, BlendWeightsAtTheEndsCopyOneSide)
{
    using PFnBlend = void (*)(void*, const void*, const void*, uint32_t, uint64_t);
    const struct
    {
        const char* pszOperation;
        PFnBlend pfn;
        // The weight at which the first source's share becomes zero. It is one past the largest
        // 8-bit or 16-bit value, so (b * 256) >> 8 returns b exactly.
        uint32_t nFull;
    } aBlends[] = {{"LineBlend8", YSimd::LineBlend8, 256}, {"LineBlend16", YSimd::LineBlend16, 65536}};
    for (const auto& oBlend : aBlends)
        RunAtEveryLevel(oBlend.pszOperation,
                        [&]
                        {
                            SLines o(3);
                            oBlend.pfn(o.paDst.get(), o.a(), o.b(), 0, nBufferWords);
                            ASSERT_EQ(0, std::memcmp(o.paDst.get(), o.a(), nBufferBytes));
                            oBlend.pfn(o.paDst.get(), o.a(), o.b(), oBlend.nFull, nBufferWords);
                            ASSERT_EQ(0, std::memcmp(o.paDst.get(), o.b(), nBufferBytes));
                        });
}

// Fused and unfused levels may part by one at an integer boundary; otherwise they agree with
// the product-then-subtract reference.
TEST(LineKernels, ScaleU16ClampsAndTruncates)
{
    RunAtEveryLevel(
        "LineScaleU16",
        [&]
        {
            SLines o(5);
            // The first pair clamps on both sides: x = 999 goes negative and gives 0, x = 2000
            // lands just above 65535. The second adds 100.25 and never clamps, as its largest
            // result is 32867.75. The third clamps for x above 21845.
            for (auto [dFactor, dOffset] : {std::pair{65535.0 / 1000.0, 1000 * 65.535 - 1.0 / 65536},
                                            std::pair{0.5, -100.25}, std::pair{3.0, 0.0}})
            {
                YSimd::LineScaleU16(o.paDst.get(), o.a(), &dFactor, &dOffset, nBufferWords);
                const auto* p = reinterpret_cast<const unsigned short*>(o.paDst.get());
                for (size_t i = 0; i < nBufferBytes / 2; ++i)
                {
                    const double x = o.a16(i);
                    auto Clamp = [](double y)
                    { return static_cast<unsigned short>(std::max(0.0, std::min(65535.0, y))); };
                    const unsigned short usPlain = Clamp(x * dFactor - dOffset);
                    const unsigned short usFused = Clamp(std::fma(x, dFactor, -dOffset));
                    ASSERT_TRUE(p[i] == usPlain || p[i] == usFused) << i << ": " << x << " -> " << p[i];
                }
                // The first element past the 640 outputs must still hold the marker.
                ASSERT_EQ(0xA5A5, p[nBufferBytes / 2]);
            }
        });
}

TEST(LineKernels, NoneHasBitsOverAnyCount)
{
    RunAtEveryLevel("bLineNoneHasBits",
                    [&]
                    {
                        auto pa = paAligned<uint32_t>(nBufferWords);
                        std::memset(pa.get(), 0, nBufferWords * 4);
                        // 5 and 77 are not multiples of a vector width, so the leftover words
                        // after the last whole step are covered too.
                        for (uint64_t n : {1u, 5u, 64u, 77u, 320u})
                            EXPECT_TRUE(YSimd::bLineNoneHasBits(pa.get(), 0xFFFFFFFFu, n)) << n;
                        // Index 76 lies just outside a count of 76 and just inside one of 77. Its
                        // only set bit is bit 16, which the mask 0x0000FFFF ignores.
                        pa[76] = 0x00010000;
                        EXPECT_TRUE(YSimd::bLineNoneHasBits(pa.get(), 0xFFFFFFFFu, 76));
                        EXPECT_FALSE(YSimd::bLineNoneHasBits(pa.get(), 0xFFFFFFFFu, 77));
                        EXPECT_TRUE(YSimd::bLineNoneHasBits(pa.get(), 0x0000FFFFu, 320));
                        // The same boundary near the start of the buffer: a count of 3 stops right
                        // before this word, while 64 includes it.
                        pa[3] = 0x80;
                        EXPECT_FALSE(YSimd::bLineNoneHasBits(pa.get(), 0xFFu, 64));
                        EXPECT_TRUE(YSimd::bLineNoneHasBits(pa.get(), 0xFFu, 3));
                    });
}
