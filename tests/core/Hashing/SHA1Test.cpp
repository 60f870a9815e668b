#include "Hashing/SHA1.h"

#include "Simd/CPUInfo.h"
#include "Simd/Dispatch.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

QByteArray Library(const QByteArray& ba)
{
    return QCryptographicHash::hash(ba, QCryptographicHash::Sha1);
}

QByteArray Random(int nSize, unsigned nSeed)
{
    std::mt19937 oGen(nSeed);
    QByteArray ba(nSize, Qt::Uninitialized);
    for (char& c : ba)
        c = static_cast<char>(oGen());
    return ba;
}

QByteArray DigestOf(const QByteArray& ba)
{
    uint8_t aState[20];
    std::memcpy(aState, YSHA1::s_aInitialState, 20);
    YSHA1::Digest(ba.constData(), static_cast<uint64_t>(ba.size()), aState);
    return QByteArray(reinterpret_cast<const char*>(aState), 20);
}

// Runs the check with the processor limited so that every SHA-1 path is taken where the
// processor has it: SHA extensions, the vector kernels with 16, 8 and 4 lanes, and the base
// kernels without SSSE3. Operations resolve afresh at every limit. A processor
// whose preferred width stays below 512 bits despite AVX-512 (some AMD ones) never selects
// 16 lanes by itself; a last pass forces the width so that the grouping is checked too.
void AtEveryLevel(const std::function<void()>& fnCheck)
{
    YCPUInfo& oCPU = YCPUInfo::oGlobal();
    const int32_t iWidth = oCPU.iSIMDWidth;
    const bool bForce512 = oCPU.bDetected(YCPUInfo::avx512bw) && iWidth < 512;
    for (unsigned uLimit : {0u, 11u, 10u, 7u, 5u, 2u, 1u, 100u})
    {
        if (uLimit == 100)
        {
            if (!bForce512)
                break;
            uLimit = 0;
            oCPU.iSIMDWidth = 512;
        }
        oCPU.LimitToLevel(uLimit);
        YSimd::ResetOperationsForTest();
        SCOPED_TRACE("limited to level " + std::to_string(uLimit) + ", " + std::to_string(YSHA1::nLanes()) +
                     " lanes");
        fnCheck();
        if (::testing::Test::HasFailure())
            break;
    }
    oCPU.iSIMDWidth = iWidth;
    oCPU.LimitToLevel(0);
    YSimd::ResetOperationsForTest();
}

struct SPublished
{
    QByteArray baMessage;
    const char* pszDigest;
};

} // namespace

TEST(SHA1, PublishedVectorsAtEveryLevel)
{
    const SPublished aPublished[] = {
        {QByteArray(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {QByteArray("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {QByteArray("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
                    "lmnopqrsmnopqrs"
                    "tnopqrstu"),
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {QByteArray(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // 64 bytes: the padding needs a block of its own.
        {QByteArray(64, 'x'), nullptr},
    };
    AtEveryLevel(
        [&]
        {
            for (const SPublished& o : aPublished)
            {
                const QByteArray baExpected =
                    o.pszDigest ? QByteArray::fromHex(o.pszDigest) : Library(o.baMessage);
                YSHA1 oHash;
                oHash.AddData(o.baMessage.constData(), o.baMessage.size());
                EXPECT_EQ(oHash.oResult().toHex(), baExpected.toHex())
                    << o.baMessage.size() << " bytes added";
                EXPECT_EQ(DigestOf(o.baMessage).toHex(), baExpected.toHex())
                    << o.baMessage.size() << " bytes digested";
            }
        });
}

// A message added in pieces of 1, 63, 64 and 65 bytes (and mixed) gives the digest of the
// whole; a result taken midway changes nothing.
TEST(SHA1, PiecesAndIntermediateResultsAtEveryLevel)
{
    const QByteArray baMessage = Random(3000, 1);
    const QByteArray baExpected = Library(baMessage);
    AtEveryLevel(
        [&]
        {
            for (const std::vector<int>& vecPieces :
                 {std::vector<int>{1}, {63}, {64}, {65}, {1, 63, 64, 65, 200, 3}, {0, 127, 1}})
            {
                YSHA1 oHash;
                int iPos = 0;
                for (size_t k = 0; iPos < baMessage.size(); ++k)
                {
                    const int n = std::min(vecPieces[k % vecPieces.size()], int(baMessage.size()) - iPos);
                    oHash.AddData(baMessage.constData() + iPos, n);
                    iPos += n;
                    if (k == 5)
                    {
                        const QByteArray baPrefix = Library(baMessage.left(iPos));
                        ASSERT_EQ(oHash.oResult(), baPrefix);
                        ASSERT_EQ(oHash.oResult(), baPrefix); // twice in a row: the same
                    }
                }
                EXPECT_EQ(oHash.oResult(), baExpected) << "pieces of " << vecPieces[0];
            }
            YSHA1 oEmpty;
            oEmpty.AddData("ignored", 0);
            oEmpty.AddData("ignored", -4);
            EXPECT_EQ(oEmpty.oResult(), Library(QByteArray()));
        });
}

TEST(SHA1, RepeatedBlockAtEveryLevel)
{
    const QByteArray baBlock = Random(64, 2);
    const QByteArray baWritten = baBlock.repeated(8192 / 64);
    AtEveryLevel(
        [&]
        {
            for (uint64_t nLength : {0, 64, 128, 8192})
            {
                uint8_t aState[20];
                std::memcpy(aState, YSHA1::s_aInitialState, 20);
                YSHA1::Digest(baBlock.constData(), nLength, aState, true);
                EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(aState), 20),
                          Library(baWritten.left(static_cast<int>(nLength))))
                    << nLength;
            }
        });
}

// Multi-buffer digests equal single digests for every count of buffers from 1 to 17, so
// every grouping (16, 8, 4 lanes, one alone, partly filled groups) meets every lane count.
TEST(SHA1, MultiBufferEqualsSingleAtEveryLevel)
{
    constexpr uint32_t nMaxBuffers = 17;
    struct SFree
    {
        void operator()(void* p) const { std::free(p); }
    };
    for (uint32_t nBlocks : {1u, 3u})
    {
        const size_t nBytes = 64 * size_t(nBlocks);
        std::unique_ptr<uint8_t, SFree> poData(
            static_cast<uint8_t*>(std::aligned_alloc(64, nBytes * nMaxBuffers)));
        // aligned_alloc takes only whole multiples of the alignment.
        std::unique_ptr<uint8_t, SFree> poDigests(
            static_cast<uint8_t*>(std::aligned_alloc(64, (32 * nMaxBuffers + 63) / 64 * 64)));
        std::mt19937 oGen(nBlocks);
        for (size_t i = 0; i < nBytes * nMaxBuffers; ++i)
            poData.get()[i] = uint8_t(oGen());
        std::vector<const uint8_t*> vecBuffers;
        std::vector<QByteArray> vecExpected;
        for (uint32_t i = 0; i < nMaxBuffers; ++i)
        {
            vecBuffers.push_back(poData.get() + nBytes * i);
            vecExpected.push_back(
                Library(QByteArray(reinterpret_cast<const char*>(vecBuffers.back()), int(nBytes))));
        }
        AtEveryLevel(
            [&]
            {
                for (uint32_t nBuffers = 1; nBuffers <= nMaxBuffers; ++nBuffers)
                {
                    std::memset(poDigests.get(), 0xEE, 32 * nMaxBuffers);
                    YSHA1::DigestMulti(vecBuffers.data(), nBlocks, poDigests.get(), nBuffers);
                    for (uint32_t i = 0; i < nBuffers; ++i)
                        ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(poDigests.get() + 32 * i), 20),
                                  vecExpected[i])
                            << "buffer " << i << " of " << nBuffers << ", " << nBlocks << " blocks";
                    // Slots of buffers not asked for stay untouched.
                    for (uint32_t i = nBuffers; i < nMaxBuffers; ++i)
                        ASSERT_EQ(poDigests.get()[32 * i], 0xEE);
                }
            });
    }
}

TEST(SHA1, LaneCountFollowsActiveFeatures)
{
    YCPUInfo& oCPU = YCPUInfo::oGlobal();
    struct SRestore
    {
        ~SRestore() { YCPUInfo::oGlobal().LimitToLevel(0); }
    } oRestore;
    for (unsigned uLimit : {0u, 11u, 10u, 7u, 1u})
    {
        oCPU.LimitToLevel(uLimit);
        uint32_t nExpected = 1;
        if (oCPU.bActive(YCPUInfo::avx512bw) && oCPU.iSIMDWidth >= 512)
            nExpected = 16;
        else if (oCPU.bActive(YCPUInfo::avx2) && oCPU.iSIMDWidth >= 256)
            nExpected = 8;
        else if (oCPU.bActive(YCPUInfo::ssse3) && !oCPU.bActive(YCPUInfo::sha))
            nExpected = 4;
        EXPECT_EQ(YSHA1::nLanes(), nExpected) << uLimit;
    }
    oCPU.LimitToLevel(1);
    EXPECT_EQ(YSHA1::nLanes(), 1u); // no SSSE3: one buffer at a time
}

// The uniform caches: computed once, then found; equal to hashing the samples written out;
// consistent when many threads ask for the same values at once.
TEST(SHA1, UniformDigestCaches)
{
    auto poCache = std::make_unique<YSHA1::SUniformDigestCache>(128);
    auto Written = [](uint16_t usValue, int nBlocks)
    {
        QByteArray ba;
        for (int i = 0; i < 32 * nBlocks; ++i)
            ba.append(char(usValue & 0xFF)).append(char(usValue >> 8));
        return Library(ba);
    };
    uint8_t aDigest[20], aAgain[20];
    EXPECT_FALSE(YSHA1::bCachedDigest(*poCache, 0x1234, aDigest));
    EXPECT_FALSE(YSHA1::UniformBlockDigest(*poCache, 0x1234, aDigest));
    EXPECT_TRUE(YSHA1::UniformBlockDigest(*poCache, 0x1234, aAgain));
    EXPECT_EQ(std::memcmp(aDigest, aAgain, 20), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(aDigest), 20), Written(0x1234, 128));
    EXPECT_TRUE(YSHA1::bCachedDigest(*poCache, 0x1234, aAgain));
    EXPECT_FALSE(YSHA1::bCachedDigest(*poCache, 0x1235, aAgain));

    // A stored digest is found as stored, and a second store does not replace it.
    const uint8_t aMade[20] = {1, 2, 3};
    const uint8_t aOther[20] = {9};
    YSHA1::StoreCachedDigest(*poCache, 7, aMade);
    YSHA1::StoreCachedDigest(*poCache, 7, aOther);
    ASSERT_TRUE(YSHA1::bCachedDigest(*poCache, 7, aDigest));
    EXPECT_EQ(std::memcmp(aDigest, aMade, 20), 0);

    // Many threads on the same values.
    std::vector<QByteArray> vecExpected;
    for (uint16_t us = 0; us < 64; ++us)
        vecExpected.push_back(Written(uint16_t(us * 1021), 128));
    auto poShared = std::make_unique<YSHA1::SUniformDigestCache>(128);
    std::atomic<int> nWrong{0};
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < 4; ++t)
        vecThreads.emplace_back(
            [&]
            {
                for (uint16_t us = 0; us < 64; ++us)
                {
                    uint8_t aOut[20];
                    YSHA1::UniformBlockDigest(*poShared, uint16_t(us * 1021), aOut);
                    if (QByteArray(reinterpret_cast<const char*>(aOut), 20) != vecExpected[us])
                        ++nWrong;
                }
            });
    for (std::thread& oThread : vecThreads)
        oThread.join();
    EXPECT_EQ(nWrong, 0);

    // The engine's two caches: one grain, and the grain digests of one brick.
    EXPECT_EQ(YSHA1::oGrainDigestCache().nBlocks, 128u);
    EXPECT_EQ(YSHA1::oBrickDigestCache().nBlocks, 1280u);
    YSHA1::UniformBlockDigest(YSHA1::oBrickDigestCache(), 0xFFFF, aDigest);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(aDigest), 20), Written(0xFFFF, 1280));
}
