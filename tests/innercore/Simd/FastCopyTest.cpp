/*
 * Checks the copy and fill routines byte by byte, with guard bytes on both sides of the
 * destination. A test hands RunAtEveryLevel a routine name and a callback; the callback uses
 * CheckWrites, which walks sizes and destination offsets, calls the routine and compares each byte
 * with a formula for the expected value. The copies share one test driven by a table, the fills
 * one that loops over plain and streaming forms. A read outside the source would not show in the
 * output, so the copies also run next to inaccessible pages.
 */
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/FastCopy.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

using namespace SimdTest;

namespace
{

constexpr uint8_t nCopyGuardByte = 0xA5;
constexpr size_t nGuardMargin = 128;
// Counts of units, not bytes, mostly one below, at and one above a block size, as in 15, 16, 17.
// The largest, 4099, also sets the buffer size in CheckWrites, so the two must change together.
const uint64_t s_anSizes[] = {0,   1,   2,   3,   7,   15,  16,  17,  31,  33,  63,  64,  65,   127,
                              128, 129, 143, 144, 145, 191, 255, 256, 303, 304, 305, 511, 1000, 4099};
const size_t s_anOffsets[] = {0, 1, 2, 3, 5, 8, 15, 16, 17, 31, 32, 33, 47, 48, 63};

// Runs fnWrite(dst, size) for every size and destination offset, and compares the written
// window (with a margin either side) with what fnExpected(byte index) says the bytes must be.
template <class FWrite, class FExpected>
void CheckWrites(uint64_t nUnit, FWrite fnWrite, FExpected fnExpected)
{
    // Room for 4099 units of at most 4 bytes, both margins and the shift of up to 63 bytes. Being
    // static, it is kept between calls, so each round must set the guard again.
    static auto s_pBuffer = paAligned<uint8_t>(4 * 4099 + 2 * nGuardMargin + 128);
    uint8_t* pBase = s_pBuffer.get() + nGuardMargin;
    for (uint64_t nCount : s_anSizes)
        for (size_t nOffset : s_anOffsets)
        {
            const uint64_t nBytes = nCount * nUnit;
            // The extra 64 bytes cover the largest offset: at offset 63 the last byte checked is
            // pBase + nBytes + 190, and the guard runs to pBase + nBytes + 191.
            std::memset(pBase - nGuardMargin, nCopyGuardByte, nBytes + 2 * nGuardMargin + 64);
            uint8_t* pDst = pBase + nOffset;
            fnWrite(pDst, nCount);
            for (size_t i = 0; i < nBytes + 2 * nGuardMargin; ++i)
            {
                const int64_t iAt = int64_t(i) - int64_t(nGuardMargin);
                const uint8_t uExpected =
                    iAt < 0 || uint64_t(iAt) >= nBytes ? nCopyGuardByte : fnExpected(uint64_t(iAt));
                // A failed ASSERT leaves only this function, so a caller that goes on afterwards
                // has to test HasFailure itself.
                ASSERT_EQ(pDst[iAt], uExpected)
                    << "count " << nCount << ", destination offset " << nOffset << ", byte " << iAt;
            }
        }
}

struct SCopyCase
{
    const char* pszName;
    void (*pfn)(void*, const void*, uint64_t);
    bool bInverted;
};

const SCopyCase s_aCopies[] = {{"YFastCopy", YFastCopy, false},
                               {"YFastCopyNarrow", YFastCopyNarrow, false},
                               {"YFastCopyStreaming", YFastCopyStreaming, false},
                               {"YFastCopyInverted", YFastCopyInverted, true}};

class FastCopy : public ::testing::TestWithParam<SCopyCase>
{
};

// Two pages, the second inaccessible, and the one before the first too: reading a byte outside
// [start of page, end of page) faults.
class CGuardedPage
{
public:
    // Maps three pages and closes the outer two, so only the middle one can be read or written.
    // The destructor unmaps all three in one call.
    CGuardedPage()
    {
        m_nPage = size_t(sysconf(_SC_PAGESIZE));
        m_p = static_cast<uint8_t*>(
            mmap(nullptr, 3 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_p, m_nPage, PROT_NONE);
        mprotect(m_p + 2 * m_nPage, m_nPage, PROT_NONE);
    }
    ~CGuardedPage() { munmap(m_p, 3 * m_nPage); }
    uint8_t* pBegin() const { return m_p + m_nPage; }
    // One past the last usable byte: a block starting at pEnd() - n has the closed page right
    // behind it.
    uint8_t* pEnd() const { return m_p + 2 * m_nPage; }

private:
    size_t m_nPage;
    uint8_t* m_p;
};

} // namespace

TEST_P(FastCopy, EveryLevelMatchesBytewiseCopy)
{
    const SCopyCase& o = GetParam();
    auto pSrcBuffer = paAligned<uint8_t>(8192 + 128);
    FillRandomBytes(pSrcBuffer.get(), 8192 + 128, 163);
    // Set after the random fill, which would overwrite them. They give the inverted copy two known
    // answers, FFh and 00h, checked at the end.
    pSrcBuffer[0] = 0;
    pSrcBuffer[1] = 0xFF;
    CGuardedPage oPage;
    RunAtEveryLevel(o.pszName,
                    [&]
                    {
                        for (size_t nSrcOffset : {size_t(0), size_t(9), size_t(40)})
                        {
                            const uint8_t* pSrc = pSrcBuffer.get() + nSrcOffset;
                            CheckWrites(
                                1, [&](uint8_t* pDst, uint64_t n) { o.pfn(pDst, pSrc, n); },
                                [&](uint64_t i) { return o.bInverted ? uint8_t(~pSrc[i]) : pSrc[i]; });
                            ASSERT_FALSE(::testing::Test::HasFailure()) << "source offset " << nSrcOffset;
                        }
                        // Sources that end at, or start at, an inaccessible page: nothing outside is read.
                        std::vector<uint8_t> aDst(512 + 64);
                        for (uint64_t n : {uint64_t(1), uint64_t(17), uint64_t(100), uint64_t(257)})
                        {
                            // For n = 17 the source is the last 17 bytes of the page, so reading
                            // one more faults; the second call starts at the first byte and
                            // catches reads before it. The copied bytes are not compared here.
                            std::memcpy(oPage.pEnd() - n, pSrcBuffer.get(), n);
                            o.pfn(aDst.data() + 3, oPage.pEnd() - n, n);
                            o.pfn(aDst.data() + 1, oPage.pBegin(), n);
                        }
                        if (o.bInverted)
                        {
                            // Twice inverted is the input.
                            auto pOnce = paAligned<uint8_t>(1000), pTwice = paAligned<uint8_t>(1000);
                            o.pfn(pOnce.get(), pSrcBuffer.get(), 1000);
                            o.pfn(pTwice.get(), pOnce.get(), 1000);
                            ASSERT_EQ(0, std::memcmp(pTwice.get(), pSrcBuffer.get(), 1000));
                            ASSERT_EQ(pOnce[0], 0xFF);
                            ASSERT_EQ(pOnce[1], 0x00);
                        }
                    });
}

INSTANTIATE_TEST_SUITE_P(Simd, FastCopy, ::testing::ValuesIn(s_aCopies),
                         [](const auto& o) { return std::string(o.param.pszName); });

TEST(FastFill, EveryLevelWritesInPhase)
{
    for (bool bStreaming : {false, true})
    {
        RunAtEveryLevel(bStreaming ? "YFastFill8Streaming" : "YFastFill8",
                        [&]
                        {
                            for (uint8_t u : {uint8_t(0x80), uint8_t(0), uint8_t(0x5C)})
                                CheckWrites(
                                    1,
                                    [&](uint8_t* p, uint64_t n)
                                    { (bStreaming ? YFastFill8Streaming : YFastFill8)(p, u, n); },
                                    [&](uint64_t) { return u; });
                        });
        // The count is in 16-bit units, hence the unit of 2. The phase counts from the
        // destination, low byte first, even at an odd address: 1234h is written as 34h, 12h, 34h
        // and so on.
        RunAtEveryLevel(bStreaming ? "YFastFill16Streaming" : "YFastFill16",
                        [&]
                        {
                            for (unsigned short u :
                                 {static_cast<unsigned short>(0x1234), static_cast<unsigned short>(0xFF00)})
                                CheckWrites(
                                    2,
                                    [&](uint8_t* p, uint64_t n)
                                    { (bStreaming ? YFastFill16Streaming : YFastFill16)(p, u, n); },
                                    [&](uint64_t i) { return uint8_t(u >> (8 * (i & 1))); });
                        });
        // 12345678h must repeat as 78h, 56h, 34h, 12h from the first destination byte, whatever
        // its alignment.
        RunAtEveryLevel(bStreaming ? "YFastFill32Streaming" : "YFastFill32",
                        [&]
                        {
                            for (uint32_t u : {0x12345678u, 0xFF0080A5u})
                                CheckWrites(
                                    4,
                                    [&](uint8_t* p, uint64_t n)
                                    { (bStreaming ? YFastFill32Streaming : YFastFill32)(p, u, n); },
                                    [&](uint64_t i) { return uint8_t(u >> (8 * (i & 3))); });
                        });
    }
}
