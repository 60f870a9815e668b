/*
 * Runs the YSimd block and tile kernels on small buffers and compares the results with plain
 * scalar expectations. Most checks sit in a lambda handed to RunAtEveryLevel, and each lambda
 * rebuilds the data it is about to judge, so it can be invoked repeatedly without seeing an
 * earlier result. Buffers are larger than the block under test, and the surplus holds a guard
 * pattern or a deliberately misleading value that exposes access past the end. Tiles are 16 rows
 * of 16 elements stored row by row, so element [r][c] is at 16 * r + c. The 8-bit strided copy and
 * the quarter-turn round trips are called directly, outside the level runner.
 */
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/BlockKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace SimdTest;

namespace
{

constexpr uint8_t nGuardByte = 0xA5;

// The range is half open and counted in bytes, so callers with 16- or 32-bit tiles must cast and
// scale their offsets. An empty range counts as intact.
bool bGuardIntact(const uint8_t* p, size_t nFrom, size_t nTo)
{
    return std::all_of(p + nFrom, p + nTo, [](uint8_t u) { return u == nGuardByte; });
}

// The same seed gives the same tile again, so a failure can be repeated. Callers pass different
// seeds when they need two unlike operands.
std::vector<unsigned short> aTile16(uint32_t uSeed)
{
    std::mt19937 oRandom(uSeed);
    std::vector<unsigned short> a(256);
    FillEdge(a.data(), 256, oRandom);
    return a;
}

} // namespace

TEST(BlockKernels, CopiesAndSwap)
{
    // The 64 extra bytes behind the largest block leave guard space even for the 1024-byte copy.
    auto pDst = paAligned<uint8_t>(1024 + 64);
    auto pSrc = paAligned<uint8_t>(1024);
    const auto aBytes = aRandomBytes(1024, 1);
    std::copy(aBytes.begin(), aBytes.end(), pSrc.get());
    const std::pair<const char*, void (*)(void*, const void*)> aCopies[] = {
        {"Copy256", YSimd::Copy256}, {"Copy512", YSimd::Copy512}, {"Copy1024", YSimd::Copy1024}};
    for (size_t k = 0; k < 3; ++k)
    {
        // Block sizes follow the order of the table: k = 0, 1, 2 gives 256, 512 and 1024 bytes. A
        // new entry must keep that doubling or carry its own size.
        const size_t nBytes = size_t(256) << k;
        RunAtEveryLevel(aCopies[k].first,
                        [&]
                        {
                            // Without this refill the destination would still hold the right bytes
                            // from the previous run, and a copy that wrote nothing would pass.
                            std::fill_n(pDst.get(), 1024 + 64, nGuardByte);
                            aCopies[k].second(pDst.get(), pSrc.get());
                            ASSERT_TRUE(std::equal(aBytes.begin(), aBytes.begin() + nBytes, pDst.get()));
                            ASSERT_TRUE(bGuardIntact(pDst.get(), nBytes, 1024 + 64));
                        });
    }
    const auto aOther = aRandomBytes(512, 2);
    RunAtEveryLevel("Swap512",
                    [&]
                    {
                        // Swapping changes both buffers, so both are loaded again on each run.
                        // Otherwise a second run would start from exchanged contents and end with
                        // the blocks on the wrong sides.
                        std::copy(aBytes.begin(), aBytes.begin() + 512, pSrc.get());
                        std::copy(aOther.begin(), aOther.end(), pDst.get());
                        pDst[512] = nGuardByte;
                        YSimd::Swap512(pDst.get(), pSrc.get());
                        ASSERT_TRUE(std::equal(aBytes.begin(), aBytes.begin() + 512, pDst.get()));
                        ASSERT_TRUE(std::equal(aOther.begin(), aOther.end(), pSrc.get()));
                        ASSERT_EQ(pDst[512], nGuardByte);
                    });
    std::copy(aBytes.begin(), aBytes.end(), pSrc.get());
}

TEST(BlockKernels, FillsAndUnions)
{
    auto p = paAligned<uint8_t>(1024 + 64);
    RunAtEveryLevel("FillU8x256",
                    [&]
                    {
                        // None of these values equals the guard byte 0xA5, so a byte the kernel
                        // leaves out cannot pass as filled.
                        for (uint8_t u : {uint8_t(0), uint8_t(0x80), uint8_t(0xFF), uint8_t(0x3C)})
                        {
                            std::fill_n(p.get(), 1024, nGuardByte);
                            YSimd::FillU8x256(p.get(), u);
                            ASSERT_TRUE(
                                std::all_of(p.get(), p.get() + 256, [&](uint8_t x) { return x == u; }));
                            ASSERT_TRUE(bGuardIntact(p.get(), 256, 1024));
                        }
                    });
    // A second view of the same memory: 256 elements of 16 bits take 512 bytes, which is why the
    // guard check below starts at byte 512 rather than 256.
    auto p16 = reinterpret_cast<unsigned short*>(p.get());
    RunAtEveryLevel(
        "FillU16x256",
        [&]
        {
            // In 0x8001 the two bytes differ, so a fill that repeats one byte or swaps the pair is
            // caught; 0 and 0xFFFF would hide both mistakes.
            for (unsigned short u : {static_cast<unsigned short>(0), static_cast<unsigned short>(0x8001),
                                     static_cast<unsigned short>(0xFFFF)})
            {
                std::fill_n(p.get(), 1024, nGuardByte);
                YSimd::FillU16x256(p.get(), u);
                ASSERT_TRUE(std::all_of(p16, p16 + 256, [&](unsigned short x) { return x == u; }));
                ASSERT_TRUE(bGuardIntact(p.get(), 512, 1024));
            }
        });
    auto p32 = reinterpret_cast<uint32_t*>(p.get());
    RunAtEveryLevel("FillU32x256",
                    [&]
                    {
                        for (uint32_t u : {0u, 0x80000001u, 0xFFFFFFFFu})
                        {
                            // Here the block fills all 1024 bytes, so the guard has to cover the
                            // extra 64 bytes as well.
                            std::fill_n(p.get(), 1024 + 64, nGuardByte);
                            YSimd::FillU32x256(p.get(), u);
                            ASSERT_TRUE(std::all_of(p32, p32 + 256, [&](uint32_t x) { return x == u; }));
                            ASSERT_TRUE(bGuardIntact(p.get(), 1024, 1024 + 64));
                        }
                    });
    const auto aD = aTile16(3), aS = aTile16(4);
    auto pS = paAligned<unsigned short>(256);
    std::copy(aS.begin(), aS.end(), pS.get());
    RunAtEveryLevel("UnionU16x256",
                    [&]
                    {
                        // The union overwrites its first operand, and taking the maximum twice
                        // changes nothing. If the old result stayed in place, a kernel that did
                        // nothing would pass on the next run.
                        std::copy(aD.begin(), aD.end(), p16);
                        YSimd::UnionU16x256(p16, pS.get());
                        // The maximum is unsigned. With a signed comparison 0x8000 would count as
                        // negative and lose to 0x7FFF.
                        for (size_t i = 0; i < 256; ++i)
                            ASSERT_EQ(p16[i], std::max(aD[i], aS[i])) << "at " << i;
                    });
    RunAtEveryLevel("UnionU16x256Const",
                    [&]
                    {
                        // 0 must leave the tile as it is and 0xFFFF must flood it, while 0x7FFF
                        // and 0x8000 lie on either side of the sign bit, where signed and unsigned
                        // order disagree.
                        for (unsigned short v :
                             {static_cast<unsigned short>(0), static_cast<unsigned short>(0x7FFF),
                              static_cast<unsigned short>(0x8000), static_cast<unsigned short>(0xFFFF)})
                        {
                            // After the 0xFFFF pass every element is 0xFFFF, so a further run of
                            // the lambda needs the original tile back before it starts with 0.
                            std::copy(aD.begin(), aD.end(), p16);
                            YSimd::UnionU16x256Const(p16, v);
                            for (size_t i = 0; i < 256; ++i)
                                ASSERT_EQ(p16[i], std::max(aD[i], v)) << "at " << i;
                        }
                    });
}

TEST(BlockKernels, EmptinessAndUniformityTests)
{
    auto p = paAligned<uint8_t>(1024 + 64);
    for (const char* pszName : {"bAnyNonZero512", "bAnyNonZero1K"})
    {
        // The block size comes from the end of the name, which also selects the function below. A
        // name that does not end in "1K" is treated as a 512-byte test.
        const size_t nBytes = std::string(pszName).ends_with("1K") ? 1024 : 512;
        auto pfn = nBytes == 1024 ? YSimd::bAnyNonZero1K : YSimd::bAnyNonZero512;
        RunAtEveryLevel(pszName,
                        [&]
                        {
                            std::fill_n(p.get(), 1024 + 64, 0);
                            // This byte must not influence the answer: a kernel that reads too far
                            // sees it and reports true for an all-zero block.
                            p[nBytes] = 1; // just past the block
                            ASSERT_FALSE(pfn(p.get()));
                            // The step is 1 from a multiple of 64 and 61 otherwise, so the offsets
                            // run 0, 1, 62, 123, 184 and so on. Their position within a 64-byte
                            // group keeps shifting, which reaches different vector lanes without
                            // trying every byte. The last byte of the block is not among them and
                            // gets its own check after the loop.
                            for (size_t i = 0; i < nBytes; i += (i % 64 == 0 ? 1 : 61))
                                for (uint8_t u : {uint8_t(1), uint8_t(0x80)})
                                {
                                    p[i] = u;
                                    ASSERT_TRUE(pfn(p.get())) << "byte " << i;
                                    // Clearing the byte again keeps a single nonzero byte in the
                                    // block, so each position has to be found by itself.
                                    p[i] = 0;
                                }
                            p[nBytes - 1] = 0x10;
                            ASSERT_TRUE(pfn(p.get()));
                        });
    }
    auto p32 = reinterpret_cast<uint32_t*>(p.get());
    RunAtEveryLevel("bAnyNotEqualFirstU32x256",
                    [&]
                    {
                        for (uint32_t u : {0u, 0x12345678u, 0xFFFFFFFFu})
                        {
                            std::fill_n(p32, 256 + 16, u);
                            // The value behind the block is the complement of u and therefore
                            // always different, so comparing more than 256 values would give a
                            // false alarm.
                            p32[256] = ~u;
                            ASSERT_FALSE(YSimd::bAnyNotEqualFirstU32x256(p32));
                            // Covers the neighbour of the reference value, both sides of the
                            // middle at 127 and 128, one value inside the upper half and the last
                            // one.
                            for (size_t i : {size_t(1), size_t(127), size_t(128), size_t(200), size_t(255)})
                                for (uint32_t uFlip : {1u, 0x100u, 0x80000000u})
                                {
                                    // Flipping one bit makes the smallest possible difference, and
                                    // the same XOR after the check restores u.
                                    p32[i] ^= uFlip;
                                    ASSERT_TRUE(YSimd::bAnyNotEqualFirstU32x256(p32)) << "value " << i;
                                    p32[i] ^= uFlip;
                                }
                            p32[0] ^= 1; // only the first differs from the rest
                            ASSERT_TRUE(YSimd::bAnyNotEqualFirstU32x256(p32));
                        }
                    });
}

namespace
{

// Checks a strided transfer of element type T over an array with room for 16 rows of iStride
// elements either way: the tile's rows land where they belong and nothing else changes.
template <class T>
void CheckStrided(const char* pszName, void (*pfnOut)(T*, const T*, int64_t),
                  void (*pfnIn)(T*, const T*, int64_t), std::initializer_list<int64_t> aiStrides)
{
    std::mt19937 oRandom(7);
    auto pTile = paAligned<T>(256);
    auto pBack = paAligned<T>(256 + 64 / sizeof(T));
    for (int i = 0; i < 256; ++i)
        pTile[i] = T(oRandom());
    const size_t nArray = 32 * 1024;
    auto pArray = paAligned<T>(nArray);
    RunAtEveryLevel(pszName,
                    [&]
                    {
                        for (int64_t iStride : aiStrides)
                        {
                            SCOPED_TRACE("stride " + std::to_string(iStride));
                            std::memset(pArray.get(), nGuardByte, nArray * sizeof(T));
                            // With a negative stride row 0 lies highest in memory, so it starts
                            // far enough in for row 15 to land on element 0: for -256 that is
                            // 3840, and 3840 - 15 * 256 = 0. Positive strides start 64 bytes in,
                            // at element 32 for 16-bit or 16 for 32-bit data, leaving guard space
                            // in front.
                            const int64_t iFirst = iStride < 0 ? -15 * iStride : 64 / int64_t(sizeof(T));
                            T* pFirst = pArray.get() + iFirst;
                            if (pfnOut)
                                pfnOut(pFirst, pTile.get(), iStride);
                            else
                            {
                                // Gather from an array laid out by hand.
                                for (int r = 0; r < 16; ++r)
                                    std::copy_n(pTile.get() + 16 * r, 16, pFirst + r * iStride);
                            }
                            // Marks the elements that belong to a row. Random tile data could
                            // happen to equal the guard pattern, so values alone cannot tell
                            // written from untouched.
                            std::vector<bool> abWritten(nArray);
                            for (int r = 0; r < 16; ++r)
                                for (int c = 0; c < 16; ++c)
                                {
                                    ASSERT_EQ(pFirst[r * iStride + c], pTile[16 * r + c])
                                        << "row " << r << " column " << c;
                                    abWritten[size_t(iFirst + r * iStride + c)] = true;
                                }
                            // The whole array is scanned, including the gaps between rows, because
                            // a store wider than 16 elements would spill there first.
                            for (size_t i = 0; i < nArray; ++i)
                            {
                                const bool bIntact =
                                    abWritten[i] ||
                                    bGuardIntact(reinterpret_cast<uint8_t*>(pArray.get() + i), 0, sizeof(T));
                                ASSERT_TRUE(bIntact) << "element " << i << " outside the rows changed";
                            }
                            if (pfnIn)
                            {
                                // The gathered tile goes to a buffer of its own with 64 guard
                                // bytes behind it, so neither leftovers nor the source tile can
                                // satisfy the comparison.
                                std::memset(pBack.get(), nGuardByte, (256 + 64 / sizeof(T)) * sizeof(T));
                                pfnIn(pBack.get(), pFirst, iStride);
                                ASSERT_EQ(0, std::memcmp(pBack.get(), pTile.get(), 256 * sizeof(T)));
                                ASSERT_TRUE(
                                    bGuardIntact(reinterpret_cast<uint8_t*>(pBack.get() + 256), 0, 64));
                            }
                        }
                    });
}

} // namespace

TEST(BlockKernels, StridedTransfers)
{
    // The element type is spelled out because it cannot be deduced from a nullptr argument.
    CheckStrided<unsigned short>("CopyTileOutU16Strided", YSimd::CopyTileOutU16Strided, nullptr,
                                 {16, 48, 256, -256});
    CheckStrided<unsigned short>("CopyTileInU16Strided", nullptr, YSimd::CopyTileInU16Strided,
                                 {16, 32, 256, -256});
    // Scatter and gather run as a pair here; the next call repeats the gather from rows laid out
    // by hand, so an error shared by both kernels cannot cancel out.
    CheckStrided<uint32_t>("CopyTileOutU32Strided", YSimd::CopyTileOutU32Strided, YSimd::CopyTileInU32Strided,
                           {16, 48, -32});
    CheckStrided<uint32_t>("CopyTileInU32Strided", nullptr, YSimd::CopyTileInU32Strided, {16, 256, -256});

    // The 8-bit copy-out has a single variant.
    std::vector<uint8_t> aArray(16 * 48 + 64, nGuardByte);
    auto pTile = paAligned<uint8_t>(256);
    const auto aBytes = aRandomBytes(256, 9);
    std::copy(aBytes.begin(), aBytes.end(), pTile.get());
    // Rounds the address up to a multiple of 16, for example 0x1009 + 15 = 0x1018, masked to
    // 0x1010, and then moves 15 rows up. With stride -48 row 0 is at offset 720 and row 15 at
    // offset 0. The 64 spare bytes absorb the shift of at most 15.
    uint8_t* pFirst = reinterpret_cast<uint8_t*>((uintptr_t(aArray.data()) + 15) & ~uintptr_t(15)) + 15 * 48;
    YSimd::CopyTileOutU8Strided(pFirst, pTile.get(), -48);
    for (int r = 0; r < 16; ++r)
    {
        EXPECT_TRUE(std::equal(aBytes.begin() + 16 * r, aBytes.begin() + 16 * r + 16, pFirst - 48 * r));
        // Each row occupies 16 of its 48 bytes, so the other 32 must still hold the guard.
        EXPECT_TRUE(bGuardIntact(pFirst - 48 * r, 16, 48)) << "row " << r;
    }
}

TEST(BlockKernels, WidenAndNarrow)
{
    std::vector<unsigned short> a16 = aTile16(11);
    // Puts known edge values at the front, which the literal checks further down rely on. The
    // temporary vector lives until the end of this statement, long enough for the copy.
    std::copy_n(std::vector<unsigned short>{0, 1, 0x8000, 0xFFFF}.begin(), 4, a16.begin());
    // The 16-bit value moves to the upper half, and its lowest bit decides whether the lower half
    // is all ones or all zeros: 2 becomes 0x00020000 and 3 becomes 0x0003FFFF.
    auto Widen = [](unsigned short v) { return (uint32_t(v) << 16) | (v & 1 ? 0xFFFFu : 0u); };
    auto pBuffer = paAligned<uint32_t>(256 + 16);
    auto pSrc = paAligned<unsigned short>(256);
    std::copy(a16.begin(), a16.end(), pSrc.get());
    RunAtEveryLevel(
        "WidenTileU16ToU32",
        [&]
        {
            std::memset(pBuffer.get(), nGuardByte, 1088);
            YSimd::WidenTileU16ToU32(pBuffer.get(), pSrc.get());
            for (size_t i = 0; i < 256; ++i)
                ASSERT_EQ(pBuffer[i], Widen(a16[i])) << "at " << i;
            ASSERT_TRUE(bGuardIntact(reinterpret_cast<uint8_t*>(pBuffer.get()), 1024, 1088));
            // Literal results hold the kernel to fixed numbers, independent of the helper lambda,
            // which could share a mistake with it.
            EXPECT_EQ(pBuffer[1], 0x1FFFFu);
            EXPECT_EQ(pBuffer[2], 0x80000000u);
            EXPECT_EQ(pBuffer[3], 0xFFFFFFFFu);
            // In one buffer: the source in the upper half.
            std::copy(a16.begin(), a16.end(), reinterpret_cast<unsigned short*>(pBuffer.get()) + 256);
            // The source fills bytes 512 to 1023 and the result bytes 0 to 1023. Going front to
            // back works: result i ends at byte 4 * i + 3, and the next unread source starts at
            // 514 + 2 * i, which is higher for every i up to 255. A kernel going backwards, or
            // storing before it has loaded what it covers, would destroy its input.
            YSimd::WidenTileU16ToU32(pBuffer.get(), reinterpret_cast<unsigned short*>(pBuffer.get()) + 256);
            for (size_t i = 0; i < 256; ++i)
                ASSERT_EQ(pBuffer[i], Widen(a16[i])) << "in one buffer, at " << i;
        });
    std::mt19937 oRandom(12);
    std::vector<uint32_t> a32(256);
    for (auto& u : a32)
        u = oRandom();
    // Only the upper half may count: 0xFFFF0000 narrows to 0xFFFF and 0x0000FFFF to 0. Rounding
    // would turn the second into 1.
    a32[0] = 0xFFFF0000u;
    a32[1] = 0x0000FFFFu;
    auto pOut = paAligned<unsigned short>(256 + 32);
    auto pIn = paAligned<uint32_t>(256);
    std::copy(a32.begin(), a32.end(), pIn.get());
    RunAtEveryLevel("NarrowTileU32ToU16",
                    [&]
                    {
                        std::memset(pOut.get(), nGuardByte, 576);
                        YSimd::NarrowTileU32ToU16(pOut.get(), pIn.get());
                        for (size_t i = 0; i < 256; ++i)
                            ASSERT_EQ(pOut[i], static_cast<unsigned short>(a32[i] >> 16)) << "at " << i;
                        ASSERT_TRUE(bGuardIntact(reinterpret_cast<uint8_t*>(pOut.get()), 512, 576));
                        // In place, into the lower half.
                        std::copy(a32.begin(), a32.end(), pBuffer.get());
                        // Result i is written at byte 2 * i and read from byte 4 * i, so a forward
                        // pass never overtakes its input. The call destroys the 32-bit data, hence
                        // the fresh copy just before it.
                        YSimd::NarrowTileU32ToU16(reinterpret_cast<unsigned short*>(pBuffer.get()),
                                                  pBuffer.get());
                        for (size_t i = 0; i < 256; ++i)
                            ASSERT_EQ(reinterpret_cast<unsigned short*>(pBuffer.get())[i],
                                      static_cast<unsigned short>(a32[i] >> 16))
                                << "in place, at " << i;
                        // Narrowing undoes widening.
                        YSimd::WidenTileU16ToU32(pBuffer.get(), pSrc.get());
                        YSimd::NarrowTileU32ToU16(pOut.get(), pBuffer.get());
                        ASSERT_TRUE(std::equal(a16.begin(), a16.end(), pOut.get()));
                    });
}

namespace
{

struct SPermutation
{
    const char* pszName;
    void (*pfn)(unsigned short*, const unsigned short*);
    // Takes a position in the result and returns a flat index from 0 to 255 into the source, so
    // the test can check any permutation with the same loop.
    int (*pfnSource)(int r, int c); // the source element of dst[r][c]
};

// For the first entry dst[0][15] takes source element 0, so the top left corner moves to the top
// right, a clockwise quarter turn. The second sends it to dst[15][0], a turn the other way. The
// names also become test names, so they must be unique and limited to letters, digits and
// underscores.
const SPermutation s_aPermutations[] = {
    {"PermuteTileU16A", YSimd::PermuteTileU16A, [](int r, int c) { return 16 * (15 - c) + r; }},
    {"PermuteTileU16B", YSimd::PermuteTileU16B, [](int r, int c) { return 16 * c + 15 - r; }},
    {"TransposeTileU16", YSimd::TransposeTileU16, [](int r, int c) { return 16 * c + r; }},
    {"FlipTileU16", YSimd::FlipTileU16, [](int r, int c) { return 16 * (15 - r) + 15 - c; }},
    {"MirrorTileU16Rows", YSimd::MirrorTileU16Rows, [](int r, int c) { return 16 * r + 15 - c; }},
    {"FlipTileU16RowOrder", YSimd::FlipTileU16RowOrder, [](int r, int c) { return 16 * (15 - r) + c; }},
};

class TilePermutation : public ::testing::TestWithParam<SPermutation>
{
};

} // namespace

TEST_P(TilePermutation, EveryLevelMatchesScalarInAndOutOfPlace)
{
    const SPermutation& o = GetParam();
    std::vector<unsigned short> aSrc(256);
    // Each element gets a distinct value that never equals the 0xA5A5 guard: i = 5 gives 0x0505 ^
    // 0x8000 = 0x8505. A wrong or unwritten element therefore cannot match by chance.
    for (int i = 0; i < 256; ++i)
        aSrc[i] = static_cast<unsigned short>(i * 0x0101 ^ 0x8000);
    auto pSrc = paAligned<unsigned short>(256);
    auto pDst = paAligned<unsigned short>(256 + 32);
    RunAtEveryLevel(o.pszName,
                    [&]
                    {
                        std::copy(aSrc.begin(), aSrc.end(), pSrc.get());
                        std::fill_n(pDst.get(), 256 + 32, 0xA5A5);
                        o.pfn(pDst.get(), pSrc.get());
                        // Expected values come from aSrc, not from the buffer given to the kernel,
                        // so a kernel that damages its source cannot shift the expectation along
                        // with it.
                        for (int r = 0; r < 16; ++r)
                            for (int c = 0; c < 16; ++c)
                                ASSERT_EQ(pDst[16 * r + c], aSrc[o.pfnSource(r, c)])
                                    << "row " << r << " column " << c;
                        ASSERT_TRUE(std::equal(aSrc.begin(), aSrc.end(), pSrc.get())) << "the source changed";
                        ASSERT_EQ(pDst[256], 0xA5A5);
                        // In place: the same tile as out of place.
                        o.pfn(pSrc.get(), pSrc.get());
                        ASSERT_TRUE(std::equal(pSrc.get(), pSrc.get() + 256, pDst.get())) << "in place";
                    });
}

INSTANTIATE_TEST_SUITE_P(Simd, TilePermutation, ::testing::ValuesIn(s_aPermutations),
                         [](const auto& o) { return std::string(o.param.pszName); });

TEST(BlockKernels, QuarterTurnsUndoEachOther)
{
    auto p = paAligned<unsigned short>(256);
    // 7919 is odd, so the products stay distinct after being cut to 16 bits; i = 9 gives 71271,
    // stored as 5735.
    for (int i = 0; i < 256; ++i)
        p[i] = static_cast<unsigned short>(i * 7919);
    std::vector<unsigned short> a(p.get(), p.get() + 256);
    // The first call puts a[15 - c][r] at [r][c]. The second reads that at [c][15 - r], which
    // leads back to a[r][c].
    YSimd::PermuteTileU16A(p.get(), p.get());
    YSimd::PermuteTileU16B(p.get(), p.get());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), p.get()));
    // Four quarter turns in one direction make a full turn and must restore the tile.
    for (int k = 0; k < 4; ++k)
        YSimd::PermuteTileU16B(p.get(), p.get());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), p.get()));
}

TEST(BlockKernels, TransposeU32)
{
    auto pSrc = paAligned<uint32_t>(256);
    auto pDst = paAligned<uint32_t>(256 + 16);
    // All 256 values differ and repeat the index in each byte apart from the flipped top bit: i =
    // 3 gives 0x83030303. A mix-up of single bytes within an element stays invisible, one between
    // elements does not.
    for (uint32_t i = 0; i < 256; ++i)
        pSrc[i] = i * 0x01010101u ^ 0x80000000u;
    RunAtEveryLevel("TransposeTileU32",
                    [&]
                    {
                        std::fill_n(pDst.get(), 256 + 16, 0xA5A5A5A5u);
                        YSimd::TransposeTileU32(pDst.get(), pSrc.get());
                        for (int r = 0; r < 16; ++r)
                            for (int c = 0; c < 16; ++c)
                                ASSERT_EQ(pDst[16 * r + c], pSrc[16 * c + r])
                                    << "row " << r << " column " << c;
                        ASSERT_EQ(pDst[256], 0xA5A5A5A5u);
                    });
}
