// The content hash: a digest of the voxel values that does not depend on how they are
// stored. Grain digests cover 4096 little-endian values, brick digests the 4096 grain
// digests, the field digest the brick digests in brick order.

#include "DensityField/DensityField.h"

#include "Concurrency/ThreadPool.h"
#include "Hashing/SHA1.h"
#include "Runtime/LogFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Kv
{

namespace
{
constexpr uint32_t nDigest = 20;
constexpr uint32_t nSlot = 64; // one brick digest per cache line: tasks never share a line
constexpr uint32_t nGrainList = CDensityField::nBrickGrains * nDigest; // 81920 bytes

// A brick of one value: 4096 copies of the digest of a grain of that value.
void ConstantBrickDigest(TDensity tValue, uint8_t* pDigest, uint8_t* pScratch)
{
    YSHA1::SUniformDigestCache& oBricks = YSHA1::oBrickDigestCache();
    if (YSHA1::bCachedDigest(oBricks, tValue, pDigest))
        return;
    uint8_t aGrain[nDigest];
    YSHA1::UniformBlockDigest(YSHA1::oGrainDigestCache(), tValue, aGrain);
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        std::memcpy(pScratch + g * nDigest, aGrain, nDigest);
    std::memcpy(pDigest, YSHA1::s_aInitialState, nDigest);
    YSHA1::Digest(pScratch, nGrainList, pDigest);
    YSHA1::StoreCachedDigest(oBricks, tValue, pDigest);
}

// The grain digest list of an allocated brick: grains with data in batches of the
// hasher's lanes, constant (and fresh, which hold 0) grains from the cache.
void GrainDigestList(const CDensityField::CBrick& oBrick, uint8_t* pList, uint32_t nLanes,
                     const uint8_t** apBuffers, uint32_t* anGrains, uint8_t* pDigests)
{
    YSHA1::SUniformDigestCache& oGrains = YSHA1::oGrainDigestCache();
    uint32_t nBatch = 0;
    auto Flush = [&]()
    {
        YSHA1::DigestMulti(apBuffers, 128, pDigests, nBatch);
        for (uint32_t i = 0; i < nBatch; ++i)
            std::memcpy(pList + anGrains[i] * nDigest, pDigests + 32 * i, nDigest);
        nBatch = 0;
    };
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        const CDensityField::CGrain& oGrain = oBrick.oGrain(g);
        if (!oGrain.bHasData())
        {
            YSHA1::UniformBlockDigest(oGrains, oGrain.bFresh() ? 0 : oGrain.tConstant(), pList + g * nDigest);
            continue;
        }
        apBuffers[nBatch] = reinterpret_cast<const uint8_t*>(oGrain.pData());
        anGrains[nBatch++] = g;
        if (nBatch == nLanes)
            Flush();
    }
    if (nBatch)
        Flush();
}

// The digests of bricks [nFirst, nFirst + nCount) into their slots.
void HashBricksTask(const CDensityField* poField, uint32_t nFirst, uint32_t nCount, uint8_t* pSlots)
{
    const uint32_t nLanes = std::max(1u, YSHA1::nLanes());
    // Grain digest lists of up to nLanes allocated bricks, hashed together.
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> pLists(
        static_cast<uint8_t*>(::operator new[](size_t(nLanes) * nGrainList, std::align_val_t(64))),
        [](uint8_t* p) { ::operator delete[](p, std::align_val_t(64)); });
    std::vector<const uint8_t*> apBuffers(nLanes);
    std::vector<uint32_t> anGrains(nLanes);
    std::vector<uint32_t> anBricks(nLanes);
    alignas(64) uint8_t aDigests[16 * 32];
    std::vector<uint8_t> aMulti(size_t(nLanes) * 32 + 64);
    uint8_t* pMulti = reinterpret_cast<uint8_t*>((uintptr_t(aMulti.data()) + 63) & ~uintptr_t(63));

    uint32_t nBatch = 0;
    auto Flush = [&]()
    {
        std::vector<const uint8_t*> apLists(nBatch);
        for (uint32_t i = 0; i < nBatch; ++i)
            apLists[i] = pLists.get() + size_t(i) * nGrainList;
        YSHA1::DigestMulti(apLists.data(), nGrainList / 64, pMulti, nBatch);
        for (uint32_t i = 0; i < nBatch; ++i)
            std::memcpy(pSlots + size_t(anBricks[i]) * nSlot, pMulti + 32 * i, nDigest);
        nBatch = 0;
    };
    for (uint32_t n = nFirst; n < nFirst + nCount; ++n)
    {
        const CDensityField::CBrick& oBrick = poField->oBrick(n);
        if (!oBrick.bHasGrains())
        {
            // The list buffer of the next batch slot serves as scratch.
            ConstantBrickDigest(oBrick.bFresh() ? 0 : oBrick.tConstant(), pSlots + size_t(n) * nSlot,
                                pLists.get() + size_t(nBatch) * nGrainList);
            continue;
        }
        GrainDigestList(oBrick, pLists.get() + size_t(nBatch) * nGrainList, std::min(nLanes, 16u),
                        apBuffers.data(), anGrains.data(), aDigests);
        anBricks[nBatch++] = n;
        if (nBatch == nLanes)
            Flush();
    }
    if (nBatch)
        Flush();
}

QString strHex(const uint8_t* pDigest)
{
    static const char s_acHex[] = "0123456789abcdef";
    QString str(int(2 * nDigest), QLatin1Char('0'));
    for (uint32_t i = 0; i < nDigest; ++i)
    {
        str[int(2 * i)] = QLatin1Char(s_acHex[pDigest[i] >> 4]);
        str[int(2 * i + 1)] = QLatin1Char(s_acHex[pDigest[i] & 15]);
    }
    return str;
}
} // namespace

QString CDensityField::strContentHash()
{
    Simplify(nullptr, true);

    YThreadPool* poPool = YThreadPool::poGlobal();
    const uint32_t nRanges = std::max(1u, std::min(poPool->nThreadCount(), m_nBricks));
    std::vector<uint8_t> aSlots(size_t(m_nBricks) * nSlot + 64);
    uint8_t* pSlots = reinterpret_cast<uint8_t*>((uintptr_t(aSlots.data()) + 63) & ~uintptr_t(63));
    const uint32_t nPerRange = m_nBricks / nRanges;
    uint32_t nFirst = 0;
    for (uint32_t r = 0; r < nRanges && m_nBricks; ++r)
    {
        const uint32_t nCount = r + 1 == nRanges ? m_nBricks - nFirst : nPerRange;
        poPool->AddWork(HashBricksTask, this, nFirst, nCount, pSlots);
        nFirst += nCount;
    }
    poPool->WaitForWork(false);

    std::vector<uint8_t> aPacked(size_t(m_nBricks) * nDigest);
    for (uint32_t n = 0; n < m_nBricks; ++n)
        std::memcpy(aPacked.data() + size_t(n) * nDigest, pSlots + size_t(n) * nSlot, nDigest);
    uint8_t aField[nDigest];
    std::memcpy(aField, YSHA1::s_aInitialState, nDigest);
    YSHA1::Digest(aPacked.data(), aPacked.size(), aField);
    const QString strHash = strHex(aField);
    YLogFile::poGlobal()->LogText("Hashing", QStringLiteral("Hash: ") + strHash);
    return strHash;
}

} // namespace Kv
