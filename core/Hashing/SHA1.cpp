/*
 * Computes SHA-1 digests by feeding whole 64-byte blocks to the kernels and closing each message
 * with padding blocks built here. An object hashes a stream: AddData holds back the bytes short of
 * a block, and oResult pads a copy of the state. Digest works on a state the caller has set up,
 * while DigestMulti sets up its own and runs equally long buffers side by side. The cache
 * functions keep digests of uniform data by sample value, with an atomic mark per value deciding
 * who writes an entry and when it may be read.
 */
#include "Hashing/SHA1.h"

#include "Simd/Sha1Kernels.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t nWorkPerLane = 320;

// The one or two padding blocks after the whole blocks of a message: its last bytes, 0x80,
// zeros, and the length in bits (big-endian) at the end of the first block that has room.
// Returns the number of blocks.
uint64_t nPadding(uint8_t (&aPad)[128], const uint8_t* pTail, uint32_t nTail, uint64_t nTotalBytes)
{
    std::memset(aPad, 0, sizeof aPad);
    std::memcpy(aPad, pTail, nTail);
    aPad[nTail] = 0x80;
    // The 0x80 byte and the length take 9 bytes: a tail of 55 still fits one block (55 + 1 + 8 =
    // 64), a tail of 56 needs a second.
    const uint64_t nBlocks = nTail < 56 ? 1 : 2;
    const uint64_t nBits = nTotalBytes * 8;
    for (int j = 0; j < 8; ++j)
        aPad[64 * nBlocks - 1 - j] = uint8_t(nBits >> (8 * j));
    return nBlocks;
}
} // namespace

const uint8_t YSHA1::s_aInitialState[20] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89, 0x98, 0xBA,
                                            0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76, 0xC3, 0xD2, 0xE1, 0xF0};

YSHA1::YSHA1()
{
    std::memcpy(m_aState, s_aInitialState, sizeof m_aState);
}

YSHA1::~YSHA1() = default;

void YSHA1::AddData(const char* pBytes, int nLength)
{
    if (nLength <= 0)
        return;
    alignas(64) uint8_t aWork[nWorkPerLane];
    const auto* p = reinterpret_cast<const uint8_t*>(pBytes);
    uint32_t nLeft = static_cast<uint32_t>(nLength);
    // Fewer than 64 bytes stay buffered between calls, so a flush always has room to fill. With 60
    // bytes buffered, 10 more complete one block with 4 of them and leave 6 in the buffer.
    if (m_nBuffered + nLeft < 64)
    {
        std::memcpy(m_aBlock + m_nBuffered, p, nLeft);
        m_nBuffered += nLeft;
        return;
    }
    if (m_nBuffered > 0)
    {
        const uint32_t nFill = 64 - m_nBuffered;
        std::memcpy(m_aBlock + m_nBuffered, p, nFill);
        YSimd::Sha1Blocks(m_aState, m_aBlock, 1, aWork, 64);
        m_nHashed += 64;
        p += nFill;
        nLeft -= nFill;
    }
    // Whole blocks straight from the caller's memory.
    const uint64_t nBlocks = nLeft / 64;
    if (nBlocks > 0)
        YSimd::Sha1Blocks(m_aState, p, nBlocks, aWork, 64);
    // Counts hashed bytes only, so it stays a multiple of 64; the total length is this plus the
    // buffered bytes.
    m_nHashed += 64 * nBlocks;
    m_nBuffered = nLeft % 64;
    std::memcpy(m_aBlock, p + 64 * nBlocks, m_nBuffered);
}

QByteArray YSHA1::oResult() const
{
    alignas(64) uint8_t aWork[nWorkPerLane];
    alignas(64) uint8_t aPad[128];
    uint8_t aState[20];
    // Padding goes into a copy: run through m_aState it would become part of the message and spoil
    // later AddData calls.
    std::memcpy(aState, m_aState, sizeof aState);
    const uint64_t nBlocks = nPadding(aPad, m_aBlock, m_nBuffered, m_nHashed + m_nBuffered);
    YSimd::Sha1Blocks(aState, aPad, nBlocks, aWork, 64);
    return QByteArray(reinterpret_cast<const char*>(aState), sizeof aState);
}

void YSHA1::Digest(const void* pData, uint64_t nLength, uint8_t* pState, bool bRepeat)
{
    const auto* p = static_cast<const uint8_t*>(pData);
    alignas(64) uint8_t aWork[nWorkPerLane];
    alignas(64) uint8_t aPad[128];
    const uint64_t nBlocks = nLength / 64;
    // The last argument is the step between blocks: 0 makes the kernel read the same 64 bytes each
    // time.
    YSimd::Sha1Blocks(pState, p, nBlocks, aWork, bRepeat ? 0 : 64);
    // With repeat a length that is no multiple of 64 ends in the block's first bytes.
    const uint8_t* pTail = bRepeat ? p : p + 64 * nBlocks;
    const uint64_t nPad = nPadding(aPad, pTail, static_cast<uint32_t>(nLength % 64), nLength);
    YSimd::Sha1Blocks(pState, aPad, nPad, aWork, 64);
}

uint32_t YSHA1::nLanes()
{
    return YSimd::oSha1LanePlan().nLanes;
}

void YSHA1::DigestMulti(const uint8_t* const* ppBuffers, uint32_t nBlocks, uint8_t* pDigests,
                        uint32_t nBuffers)
{
    const YSimd::SSha1LanePlan oPlan = YSimd::oSha1LanePlan();
    const uint32_t nMaxLanes = oPlan.nLanes;
    const uint64_t nLength = uint64_t(nBlocks) * 64;
    if (nMaxLanes == 1)
    {
        for (uint32_t i = 0; i < nBuffers; ++i)
        {
            uint8_t* pDigest = pDigests + 32 * size_t(i);
            std::memcpy(pDigest, s_aInitialState, 20);
            Digest(ppBuffers[i], nLength, pDigest);
        }
        return;
    }

    // Every buffer has the same length, so one padding block serves all lanes.
    alignas(64) uint8_t aPad[64] = {0x80};
    // The messages are whole blocks, so the padding holds no data, only 0x80 and the length. For
    // 128 blocks that is 65536 bits, which puts a 1 in aPad[61].
    for (int j = 0; j < 8; ++j)
        aPad[63 - j] = uint8_t((nLength * 8) >> (8 * j));
    const uint8_t* apPad[16];
    std::fill(std::begin(apPad), std::end(apPad), aPad);
    alignas(64) uint8_t aWork[16 * nWorkPerLane];
    alignas(64) uint8_t aStates[16 * 32];
    const uint8_t* apLanes[16];

    for (uint32_t i = 0; i < nBuffers;)
    {
        const uint32_t nLeft = nBuffers - i;
        // The tests run from the widest kernel down, and four lanes are the fallback. With 16
        // lanes and 21 buffers, the first 16 go together; the remaining 5 then take the 8-lane
        // kernel with three lanes as filler.
        uint32_t nGroup = 4;
        auto pfnKernel = YSimd::Sha1MultiBufferC;
        if (nLeft >= 8 && nMaxLanes == 16)
            nGroup = 16, pfnKernel = YSimd::Sha1MultiBufferA;
        else if (nLeft >= 4 && nMaxLanes >= 8)
            nGroup = 8, pfnKernel = YSimd::Sha1MultiBufferB;
        else if (nLeft <= oPlan.nAloneUpTo)
        {
            // A partly empty multi-lane call would cost more than one message alone.
            uint8_t* pDigest = pDigests + 32 * size_t(i);
            std::memcpy(pDigest, s_aInitialState, 20);
            YSimd::Sha1Blocks(pDigest, ppBuffers[i], nBlocks, aWork, 64);
            YSimd::Sha1Blocks(pDigest, aPad, 1, aWork, 64);
            ++i;
            continue;
        }
        const uint32_t nReal = std::min(nLeft, nGroup);
        for (uint32_t j = 0; j < nGroup; ++j)
        {
            // Missing lanes repeat the group's first buffer; their digests are dropped.
            apLanes[j] = ppBuffers[i + (j < nReal ? j : 0)];
            std::memcpy(aStates + 32 * j, s_aInitialState, 20);
        }
        pfnKernel(aStates, apLanes, nBlocks, aWork);
        // Continues from the states the data pass left, so it must come second and use the same
        // kernel and lane order.
        pfnKernel(aStates, apPad, 1, aWork);
        for (uint32_t j = 0; j < nReal; ++j)
            std::memcpy(pDigests + 32 * size_t(i + j), aStates + 32 * j, 20);
        i += nReal;
    }
}

void YSHA1::StoreCachedDigest(SUniformDigestCache& oCache, uint16_t usValue, const uint8_t* pDigest)
{
    // Only the thread that claims the entry writes it, so a reader never sees bytes being
    // written; a thread that loses the claim had computed the same digest anyway.
    uint8_t uUnknown = 0;
    // The claim can be relaxed because it publishes no data; the release store of 2, made after
    // the copy, does that.
    if (!oCache.abKnown[usValue].compare_exchange_strong(uUnknown, 1, std::memory_order_relaxed))
        return;
    std::memcpy(oCache.aDigests[usValue], pDigest, 20);
    oCache.abKnown[usValue].store(2, std::memory_order_release);
}

bool YSHA1::bCachedDigest(const SUniformDigestCache& oCache, uint16_t usValue, uint8_t* pDigest)
{
    // Mark 1 counts as unknown too, since the bytes may be half written. On false pDigest is left
    // untouched.
    if (oCache.abKnown[usValue].load(std::memory_order_acquire) != 2)
        return false;
    std::memcpy(pDigest, oCache.aDigests[usValue], 20);
    return true;
}

bool YSHA1::UniformBlockDigest(SUniformDigestCache& oCache, uint16_t usValue, uint8_t* pDigest)
{
    if (bCachedDigest(oCache, usValue, pDigest))
        return true;
    alignas(64) uint8_t aBlock[64];
    for (int i = 0; i < 32; ++i)
    {
        aBlock[2 * i] = uint8_t(usValue);
        aBlock[2 * i + 1] = uint8_t(usValue >> 8);
    }
    std::memcpy(pDigest, s_aInitialState, 20);
    // Concurrent callers may both get here for one value; each fills its own pDigest, and one of
    // them stores it.
    Digest(aBlock, uint64_t(oCache.nBlocks) * 64, pDigest, true);
    StoreCachedDigest(oCache, usValue, pDigest);
    return false;
}

YSHA1::SUniformDigestCache& YSHA1::oGrainDigestCache()
{
    // Allocated once and never deleted, so references stay valid even while static objects are
    // destroyed at exit.
    static SUniformDigestCache* s_po = new SUniformDigestCache(128);
    return *s_po;
}

YSHA1::SUniformDigestCache& YSHA1::oBrickDigestCache()
{
    // 1280 blocks are 81920 bytes, which is 4096 digests of 20 bytes.
    static SUniformDigestCache* s_po = new SUniformDigestCache(1280);
    return *s_po;
}
