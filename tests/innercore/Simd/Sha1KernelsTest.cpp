/*
 * Checks the SHA-1 block kernels, one for a single message and three that hash 16, 8 or 4 messages
 * side by side. Kernels take whole 64-byte blocks and update a 20-byte big-endian state in place,
 * so padding and the initial state are supplied here. Results are held against published digests,
 * which do not depend on the reference code, and against ReferenceBlocks on random data, which
 * also covers other block counts and starting states. CheckLanes does this for the multi-lane
 * kernels through a function pointer, while the single-message test also covers the stride between
 * blocks.
 */
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/Sha1Kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

using namespace SimdTest;

namespace
{

using TState = std::array<uint8_t, 20>;

const TState s_oInitial = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89, 0x98, 0xBA,
                           0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76, 0xC3, 0xD2, 0xE1, 0xF0};

// Rotates left. n must lie between 1 and 31, since a shift by 32 would be undefined; the callers
// use 1, 5 and 30.
uint32_t uRol(uint32_t u, int n)
{
    return (u << n) | (u >> (32 - n));
}

// The compression function written out as the standard gives it.
void ReferenceBlocks(TState& oState, const uint8_t* pData, uint64_t nBlocks, uint64_t nStride)
{
    // The state bytes are big-endian, so they are assembled by shifts, which gives the same words
    // on any host byte order.
    uint32_t h[5];
    for (int i = 0; i < 5; ++i)
        h[i] = uint32_t(oState[4 * i]) << 24 | uint32_t(oState[4 * i + 1]) << 16 |
               uint32_t(oState[4 * i + 2]) << 8 | oState[4 * i + 3];
    // nStride is the distance between block starts: 64 for adjoining blocks, 0 to hash the same
    // block again. With nBlocks = 0 the loop is skipped and the state is written back unchanged.
    for (uint64_t n = 0; n < nBlocks; ++n, pData += nStride)
    {
        uint32_t w[80];
        for (int t = 0; t < 16; ++t)
            w[t] = uint32_t(pData[4 * t]) << 24 | uint32_t(pData[4 * t + 1]) << 16 |
                   uint32_t(pData[4 * t + 2]) << 8 | pData[4 * t + 3];
        for (int t = 16; t < 80; ++t)
            w[t] = uRol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t)
        {
            uint32_t f, k;
            if (t < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (t < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (t < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            const uint32_t tmp = uRol(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = uRol(b, 30);
            b = a;
            a = tmp;
        }
        // Each block's result is added to the state it started from, and the sum is the input of
        // the next block, so block order matters.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            oState[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

// Reads exactly 20 bytes, high nibble first and in lower case, to match the way the digests in
// s_aPublished are written.
std::string strHex(const uint8_t* p)
{
    static const char s_ac[] = "0123456789abcdef";
    std::string str;
    for (int i = 0; i < 20; ++i)
        str += {s_ac[p[i] >> 4], s_ac[p[i] & 15]};
    return str;
}

// The message padded by hand: published digests come out of the kernels alone.
struct SPadded
{
    const char* pszMessage;
    const char* pszDigest;
};
// The lengths 0, 3 and 56 cover an empty message, a short one, and one whose padding spills into a
// second block.
const SPadded s_aPublished[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
};

std::vector<uint8_t> vecPadded(const char* pszMessage)
{
    const size_t n = std::strlen(pszMessage);
    // Room for the message, the 80h byte and the 8-byte length, rounded up to whole blocks. 55
    // bytes still fit in one block, (55 + 8) / 64 = 0 and so 64 bytes; 56 bytes need two, (56 + 8)
    // / 64 = 1 and so 128.
    std::vector<uint8_t> vec((n + 8) / 64 * 64 + 64, 0);
    std::memcpy(vec.data(), pszMessage, n);
    vec[n] = 0x80;
    // The length in bits goes in big-endian, written from the last byte backwards. For 56 bytes it
    // is 448 = 1C0h, so the last byte is C0h and the one before it 01h.
    for (int j = 0; j < 8; ++j)
        vec[vec.size() - 1 - j] = uint8_t(uint64_t(n) * 8 >> (8 * j));
    return vec;
}

std::unique_ptr<uint8_t[], SFree> paRandomBlocks(size_t nBlocks, unsigned nSeed)
{
    auto pa = paAligned<uint8_t>(64 * nBlocks);
    FillRandomBytes(pa.get(), 64 * nBlocks, nSeed);
    return pa;
}

// A multi-lane kernel against the reference: lanes on different data and some on the same,
// block counts 0 to 5, a state that does not start at the initial value.
void CheckLanes(void (*pfnKernel)(uint8_t*, const uint8_t* const*, uint64_t, void*), size_t nLanes)
{
    const size_t nBlocks = 5;
    // Twenty messages of five blocks each, laid end to end.
    const auto paData = paRandomBlocks(nBlocks * 20, 11);
    // 320 bytes of work space per lane, the size of 80 words of 32 bits. States sit 32 bytes
    // apart, of which the first 20 hold the state and are compared.
    auto paWork = paAligned<uint8_t>(320 * nLanes);
    auto paStates = paAligned<uint8_t>(32 * nLanes);
    std::vector<const uint8_t*> vecLanes(nLanes);
    // Every third lane from lane 2 on reads message 0, the others message (i * 7) % 20, so lane 1
    // reads message 7 and lane 3 message 1. Lanes that mix up their data pointers then give wrong
    // states.
    for (size_t i = 0; i < nLanes; ++i)
        vecLanes[i] = paData.get() + 64 * nBlocks * (i % 3 == 2 ? 0 : (i * 7) % 20);
    for (uint64_t n : {0, 1, 2, 5})
    {
        // The kernel overwrites the states, so they are set up afresh for each block count.
        for (size_t i = 0; i < nLanes; ++i)
        {
            std::memcpy(paStates.get() + 32 * i, s_oInitial.data(), 20);
            paStates[32 * i] ^= uint8_t(i); // each lane its own start
        }
        pfnKernel(paStates.get(), vecLanes.data(), n, paWork.get());
        for (size_t i = 0; i < nLanes; ++i)
        {
            TState oExpected = s_oInitial;
            oExpected[0] ^= uint8_t(i);
            // The same start and data go through the reference one lane at a time. For n = 0 this
            // demands that the kernel leaves the state alone.
            ReferenceBlocks(oExpected, vecLanes[i], n, 64);
            ASSERT_EQ(std::memcmp(paStates.get() + 32 * i, oExpected.data(), 20), 0)
                << "lane " << i << " of " << nLanes << ", " << n << " blocks";
        }
    }
    // The published digests in every lane at once.
    for (const SPadded& o : s_aPublished)
    {
        const std::vector<uint8_t> vec = vecPadded(o.pszMessage);
        // All lanes point into one buffer, which has to stay alive until the kernel returns.
        std::vector<const uint8_t*> vecSame(nLanes, vec.data());
        for (size_t i = 0; i < nLanes; ++i)
            std::memcpy(paStates.get() + 32 * i, s_oInitial.data(), 20);
        pfnKernel(paStates.get(), vecSame.data(), vec.size() / 64, paWork.get());
        for (size_t i = 0; i < nLanes; ++i)
            ASSERT_EQ(strHex(paStates.get() + 32 * i), o.pszDigest) << "lane " << i;
    }
}

} // namespace

TEST(Sha1Kernels, SingleMessageAtEveryLevel)
{
    const auto paData = paRandomBlocks(9, 5);
    auto paWork = paAligned<uint8_t>(320);
    RunAtEveryLevel("Sha1Blocks",
                    [&]
                    {
                        for (const SPadded& o : s_aPublished)
                        {
                            const std::vector<uint8_t> vec = vecPadded(o.pszMessage);
                            TState oState = s_oInitial;
                            YSimd::Sha1Blocks(oState.data(), vec.data(), vec.size() / 64, paWork.get(), 64);
                            ASSERT_EQ(strHex(oState.data()), o.pszDigest);
                        }
                        for (uint64_t n : {0, 1, 2, 9})
                        {
                            TState oState = s_oInitial, oExpected = s_oInitial;
                            // This replaces the low byte of the first state word; for n = 9 that
                            // word becomes 67452309h.
                            oState[3] = oExpected[3] = uint8_t(n); // any state, not only the initial one
                            YSimd::Sha1Blocks(oState.data(), paData.get(), n, paWork.get(), 64);
                            ReferenceBlocks(oExpected, paData.get(), n, 64);
                            ASSERT_EQ(oState, oExpected) << n << " blocks";
                        }
                        // Stride 0 repeats one block: the same as the block written out n times.
                        std::vector<uint8_t> vecRepeated(64 * 7);
                        for (int i = 0; i < 7; ++i)
                            std::memcpy(vecRepeated.data() + 64 * i, paData.get() + 64, 64);
                        // Both sides run the kernel here, so this compares its two strides with
                        // each other; the checks above tie stride 64 to the reference.
                        TState oRepeated = s_oInitial, oWritten = s_oInitial;
                        YSimd::Sha1Blocks(oRepeated.data(), paData.get() + 64, 7, paWork.get(), 0);
                        YSimd::Sha1Blocks(oWritten.data(), vecRepeated.data(), 7, paWork.get(), 64);
                        ASSERT_EQ(oRepeated, oWritten);
                        // Blocks further apart than 64 bytes.
                        TState oStrided = s_oInitial, oExpected = s_oInitial;
                        // Four blocks 128 bytes apart are blocks 0, 2, 4 and 6, which stay within
                        // the nine allocated.
                        YSimd::Sha1Blocks(oStrided.data(), paData.get(), 4, paWork.get(), 128);
                        ReferenceBlocks(oExpected, paData.get(), 4, 128);
                        ASSERT_EQ(oStrided, oExpected);
                    });
}

// Each multi-lane kernel directly: the lane count a processor gets may never select some.
TEST(Sha1Kernels, SixteenLanesAtEveryLevel)
{
    RunAtEveryLevel("Sha1MultiBufferA", [] { CheckLanes(YSimd::Sha1MultiBufferA, 16); });
}

TEST(Sha1Kernels, EightLanesAtEveryLevel)
{
    // With eight lanes, lanes 0, 2 and 5 share message 0 and differ only in their starting state.
    RunAtEveryLevel("Sha1MultiBufferB", [] { CheckLanes(YSimd::Sha1MultiBufferB, 8); });
}

TEST(Sha1Kernels, FourLanesAtEveryLevel)
{
    // With four lanes the messages are 0, 7, 0 and 1. Lanes 0 and 2 read the same data but start
    // from first bytes 67h and 65h, so their results must still differ.
    RunAtEveryLevel("Sha1MultiBufferC", [] { CheckLanes(YSimd::Sha1MultiBufferC, 4); });
}
