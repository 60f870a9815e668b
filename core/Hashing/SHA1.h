#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>

// SHA-1 content hashes: an incremental hasher, one-shot digests (of a buffer, or of one
// 64-byte block repeated), and digests of many equally long buffers in parallel lanes.
// Runs on the engine's SHA-1 block kernels, whose lane plan decides how many buffers go
// together. Digests are 20 bytes in the standard order.
class YSHA1
{
public:
    // Digests of data made of one 16-bit sample value (little-endian) repeated, per value,
    // computed on first use. Shared between threads without a lock: a digest is written
    // once, before its mark is published.
    struct SUniformDigestCache
    {
        explicit SUniformDigestCache(uint32_t nBlocksIn) : nBlocks(nBlocksIn) {}

        const uint32_t nBlocks; // length of the uniform data in 64-byte blocks
        uint8_t aDigests[65536][20] = {};
        // 0 unknown, 1 being stored, 2 known (stored with release, read with acquire).
        std::atomic<uint8_t> abKnown[65536] = {};
    };

    YSHA1();
    ~YSHA1();
    YSHA1(const YSHA1&) = delete;
    YSHA1& operator=(const YSHA1&) = delete;

    void AddData(const char* pBytes, int nLength);
    // The digest of everything added so far; more data may follow.
    QByteArray oResult() const;

    // The standard initial state, which Digest and the kernels start from.
    static const uint8_t s_aInitialState[20];

    // pState holds the initial state on entry and the digest on return. With bRepeat the
    // message is the first 64 bytes of pData taken nLength / 64 times (nLength a multiple
    // of 64).
    static void Digest(const void* pData, uint64_t nLength, uint8_t* pState, bool bRepeat = false);
    // Digests nBuffers buffers of nBlocks x 64 bytes each into 32-byte slots of pDigests
    // (the digest in the first 20 bytes). Buffers and slots on 64-byte boundaries.
    static void DigestMulti(const uint8_t* const* ppBuffers, uint32_t nBlocks, uint8_t* pDigests,
                            uint32_t nBuffers);
    // How many buffers DigestMulti hashes together: batch that many.
    static uint32_t nLanes();

    static void StoreCachedDigest(SUniformDigestCache& oCache, uint16_t usValue, const uint8_t* pDigest);
    static bool bCachedDigest(const SUniformDigestCache& oCache, uint16_t usValue, uint8_t* pDigest);
    // Copies the value's digest into pDigest: true when it was cached, false when it had to
    // be computed (and is cached now).
    static bool UniformBlockDigest(SUniformDigestCache& oCache, uint16_t usValue, uint8_t* pDigest);

    // The process-wide caches: one grain of 16-bit samples (128 blocks), and the 4096 grain
    // digests of one brick (1280 blocks).
    static SUniformDigestCache& oGrainDigestCache();
    static SUniformDigestCache& oBrickDigestCache();

private:
    alignas(64) uint8_t m_aBlock[64];
    uint32_t m_nBuffered = 0;
    uint64_t m_nHashed = 0;
    uint8_t m_aState[20];
};
