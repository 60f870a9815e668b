// The content hash: a digest of the voxel values that does not depend on how they are
// stored. Grain digests cover 4096 little-endian values, brick digests the 4096 grain
// digests, the field digest the brick digests in brick order.

#include "DensityField/DensityField.h"

#include "Concurrency/ThreadPool.h"
#include "Hashing/SHA1.h"
#include "Runtime/LogFile.h"
#include "SparseGrid/GridWalk.h"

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

// The digests of a run of bricks into their slots: allocated bricks are hashed up to the
// hasher's lanes at once.
class CHashRun
{
public:
    explicit CHashRun(uint8_t* pSlots)
        : m_pSlots(pSlots), m_nLanes(std::max(1u, YSHA1::nLanes())),
          m_pLists(
              static_cast<uint8_t*>(::operator new[](size_t(m_nLanes) * nGrainList, std::align_val_t(64))),
              [](uint8_t* p) { ::operator delete[](p, std::align_val_t(64)); }),
          m_apBuffers(m_nLanes), m_anGrains(m_nLanes), m_anBricks(m_nLanes),
          m_aMulti(size_t(m_nLanes) * 32 + 64),
          m_pMulti(reinterpret_cast<uint8_t*>((uintptr_t(m_aMulti.data()) + 63) & ~uintptr_t(63)))
    {
    }

    void Brick(const CDensityField::CBrick& oBrick, uint32_t n)
    {
        if (!oBrick.bHasGrains())
        {
            // The list buffer of the next batch slot serves as scratch.
            ConstantBrickDigest(oBrick.bFresh() ? 0 : oBrick.tConstant(), m_pSlots + size_t(n) * nSlot,
                                m_pLists.get() + size_t(m_nBatch) * nGrainList);
            return;
        }
        GrainDigestList(oBrick, m_pLists.get() + size_t(m_nBatch) * nGrainList, std::min(m_nLanes, 16u),
                        m_apBuffers.data(), m_anGrains.data(), m_aDigests);
        m_anBricks[m_nBatch++] = n;
        if (m_nBatch == m_nLanes)
            Flush();
    }
    void Flush()
    {
        if (m_nBatch == 0)
            return;
        std::vector<const uint8_t*> apLists(m_nBatch);
        for (uint32_t i = 0; i < m_nBatch; ++i)
            apLists[i] = m_pLists.get() + size_t(i) * nGrainList;
        YSHA1::DigestMulti(apLists.data(), nGrainList / 64, m_pMulti, m_nBatch);
        for (uint32_t i = 0; i < m_nBatch; ++i)
            std::memcpy(m_pSlots + size_t(m_anBricks[i]) * nSlot, m_pMulti + 32 * i, nDigest);
        m_nBatch = 0;
    }

private:
    uint8_t* m_pSlots;
    uint32_t m_nLanes;
    // Grain digest lists of up to m_nLanes allocated bricks, hashed together.
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> m_pLists;
    std::vector<const uint8_t*> m_apBuffers;
    std::vector<uint32_t> m_anGrains;
    std::vector<uint32_t> m_anBricks;
    alignas(64) uint8_t m_aDigests[16 * 32];
    std::vector<uint8_t> m_aMulti;
    uint8_t* m_pMulti;
    uint32_t m_nBatch = 0;
};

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

    // A run of bricks per thread, each with its own batches.
    YThreadPool* poPool = YThreadPool::poGlobal();
    const uint32_t nRuns = std::max(1u, std::min(poPool->nThreadCount(), m_nBricks));
    std::vector<uint8_t> aSlots(size_t(m_nBricks) * nSlot + 64);
    uint8_t* pSlots = reinterpret_cast<uint8_t*>((uintptr_t(aSlots.data()) + 63) & ~uintptr_t(63));
    std::vector<std::unique_ptr<CHashRun>> apRuns(nRuns);
    GridWalk::bForEachBrickInRuns(
        *this, nRuns, GridWalk::ERun::ePool,
        [&](const GridWalk::SBrick& o, uint32_t r)
        {
            if (!apRuns[r])
                apRuns[r] = std::make_unique<CHashRun>(pSlots);
            apRuns[r]->Brick(m_paBricks[o.nBrick], o.nBrick);
        },
        [&](uint32_t r)
        {
            if (apRuns[r])
                apRuns[r]->Flush();
            apRuns[r].reset();
        });

    std::vector<uint8_t> aPacked(size_t(m_nBricks) * nDigest);
    GridWalk::bForEachBrick(*this, GridWalk::ERun::eHere,
                            [&](const GridWalk::SBrick& o) {
                                std::memcpy(aPacked.data() + size_t(o.nBrick) * nDigest,
                                            pSlots + size_t(o.nBrick) * nSlot, nDigest);
                            });
    uint8_t aField[nDigest];
    std::memcpy(aField, YSHA1::s_aInitialState, nDigest);
    YSHA1::Digest(aPacked.data(), aPacked.size(), aField);
    const QString strHash = strHex(aField);
    YLogFile::poGlobal()->LogText("Hashing", QStringLiteral("Hash: ") + strHash);
    return strHash;
}

} // namespace Kv
