// Filling the block atlas, the dense conversion and the packing into 4 or 5 bits.

#include "Concurrency/ThreadPool.h"
#include "Simd/FastLine.h"
#include "Simd/GrainKernels.h"
#include "Simd/GrainTests.h"
#include "VolumeTexture/3DTexture.h"
#include "VolumeTexture/LowBitLayout.h"
#include "VolumeTexture/TextureTasks.h"

#include <algorithm>
#include <cstring>

namespace Kv
{

namespace
{

// The 8-bit form of a grain, kept while consecutive blocks lie in it; a constant grain is
// filled again only when its value changes.
struct SWorkGrain
{
    alignas(64) uint8_t ab[4096];
    // Identifies the grain now converted in ab by its address alone, so grain data must not change
    // while this object is in use.
    const void* pSource = nullptr;
    // -1 lies outside 0 to 255 and means that ab holds no constant, so the next constant is always
    // filled in.
    int iConstant = -1;

    // The result may point into ab and is then valid only until the next load.
    const uint8_t* pbLoad(const C3DTexture::TGrainRecord<TDensity>& o)
    {
        if (o.pData)
        {
            if (pSource != o.pData)
                YSimd::ConvertGrainU16ToU8(ab, o.pData);
            pSource = o.pData;
            iConstant = -1;
        }
        else
            FillConstant(o.tConstant >> 8);
        return ab;
    }
    const uint8_t* pbLoad(const C3DTexture::TGrainRecord<uint8_t>& o)
    {
        // Data that is already 8 bits wide is handed out directly; ab keeps its contents, so
        // iConstant remains true.
        if (o.pData)
            return o.pData;
        FillConstant(o.tConstant);
        return ab;
    }
    void FillConstant(int iValue)
    {
        if (iConstant != iValue)
            YSimd::FillGrainU8(ab, uint32_t(iValue));
        iConstant = iValue;
        // ab no longer holds the converted grain, so its address is forgotten; otherwise loading
        // that grain again would return the constant.
        pSource = nullptr;
    }
};

// Keeps the upper 8 bits, so apron voxels taken from the neighbourhood are reduced like constant
// grains in SWorkGrain.
inline uint8_t nByte(TDensity t)
{
    return uint8_t(t >> 8);
}
inline uint8_t nByte(uint8_t t)
{
    return t;
}

// Everything FillBlocks needs to find a slot and its source grain, which lets density and colour
// share one routine. The atlas strides are in bytes, one per texel.
struct SFillTarget
{
    const uint32_t* pnMap;
    TY3IntVector<int> vecMap;
    TY3IntVector<int> vecBlock;
    TY3IntVector<int> vecGrains;
    uint8_t* pbAtlas;
    uint64_t nAtlasRow, nAtlasSlice;
};

// Copies every block of map layers [nFirst, nFirst + nLayers) whose entry has its top bit set
// into its slot, with the one-voxel apron from the neighbourhood.
template <typename T, typename FRecord, typename FNeighborhood>
void FillBlocks(const SFillTarget& o, uint32_t nFirst, uint32_t nLayers, FRecord fnRecord, FNeighborhood fnNeighborhood)
{
    const uint32_t nDepth = uint32_t(o.vecMap.z);
    // Leaving here first keeps nDepth - nFirst from wrapping; the clamp then lets a caller ask for
    // more layers than remain.
    if (nFirst >= nDepth)
        return;
    nLayers = std::min(nLayers, nDepth - nFirst);
    const int bx = o.vecBlock.x, by = o.vecBlock.y, bz = o.vecBlock.z;
    const uint32_t sx = bx == 8, sy = by == 8, sz = bz == 8;
    SWorkGrain oWork;
    C3DTexture::TGrainNeighborhood<T> oNeighborhood;
    int64_t iLoaded = -1;
    const uint8_t* pbGrain = nullptr;
    for (uint32_t mz = nFirst; mz < nFirst + nLayers; ++mz)
        for (uint32_t my = 0; my < uint32_t(o.vecMap.y); ++my)
            for (uint32_t mx = 0; mx < uint32_t(o.vecMap.x); ++mx)
            {
                const uint32_t e = o.pnMap[mx + uint64_t(o.vecMap.x) * (my + uint64_t(o.vecMap.y) * mz)];
                if (!(e & 0x80000000u))
                    continue;
                const uint32_t g =
                    (mx >> sx) + uint32_t(o.vecGrains.x) * ((my >> sy) + uint32_t(o.vecGrains.y) * (mz >> sz));
                // With 8-wide blocks two neighbouring entries lie in one grain, so grain and
                // neighbourhood are loaded again only when g changes. The start value -1 matches
                // no grain.
                if (int64_t(g) != iLoaded)
                {
                    pbGrain = oWork.pbLoad(fnRecord(g));
                    fnNeighborhood(g, oNeighborhood);
                    iLoaded = g;
                }
                const int ox = int(mx & sx) * 8, oy = int(my & sy) * 8, oz = int(mz & sz) * 8;
                // The low three bytes of the entry are the slot position in x, y and z. For 8^3
                // blocks, 0x80020103 means slot (3, 1, 2), whose apron begins at texel (30, 10,
                // 20).
                uint8_t* pbSlot = o.pbAtlas + uint64_t((bx + 2) * int(e & 255)) +
                                  uint64_t((by + 2) * int((e >> 8) & 255)) * o.nAtlasRow +
                                  uint64_t((bz + 2) * int((e >> 16) & 255)) * o.nAtlasSlice;
                for (int z = -1; z <= bz; ++z)
                    for (int y = -1; y <= by; ++y)
                    {
                        // The extra 1 steps over the left apron texel, so pbRow[-1] is still
                        // inside the slot.
                        uint8_t* pbRow = pbSlot + uint64_t(z + 1) * o.nAtlasSlice + uint64_t(y + 1) * o.nAtlasRow + 1;
                        const bool bInner = z >= 0 && z < bz && y >= 0 && y < by;
                        if (bInner)
                            std::memcpy(pbRow, pbGrain + ((oz + z) * 16 + oy + y) * 16 + ox, size_t(bx));
                        // For inner rows the step of bx + 1 visits only the two apron texels, as
                        // the copy has set the rest. Other rows are pure apron, and each texel
                        // comes from the neighbourhood, where the grain starts at 16.
                        for (int x = -1; x <= bx; x += (bInner ? bx + 1 : 1))
                            pbRow[x] = nByte(oNeighborhood.tAt(uint32_t(16 + ox + x), uint32_t(16 + oy + y),
                                                               uint32_t(16 + oz + z)));
                    }
            }
}

// Copies grain layers of the active area into a dense texture starting at vecOrigin.
template <typename T>
void ConvertGrains(const std::vector<C3DTexture::TGrainRecord<T>>& aoTable, const TY3IntVector<int>& vecGrains,
                   const TY3IntVector<int>& vecOrigin, const TY3IntVector<int>& vecSize, uint8_t* pbTexels,
                   uint32_t nFirst, uint32_t nLayers)
{
    SWorkGrain oWork;
    const uint64_t nRow = uint64_t(vecSize.x), nSlice = nRow * uint64_t(vecSize.y);
    // The grain table has a border of one grain on every side, hence the + 2 here and the + 1 in
    // each index.
    const int64_t nTableRow = vecGrains.x + 2, nTableLayer = nTableRow * (vecGrains.y + 2);
    for (uint32_t gz = nFirst; gz < nFirst + nLayers && gz < uint32_t(vecGrains.z); ++gz)
        for (int gy = 0; gy < vecGrains.y; ++gy)
            for (int gx = 0; gx < vecGrains.x; ++gx)
            {
                const int64_t nIndex = (gx + 1) + nTableRow * (gy + 1) + nTableLayer * (int64_t(gz) + 1);
                const auto& oRecord = aoTable[size_t(nIndex)];
                if (oRecord.pData && gx + 1 < vecGrains.x)
                {
                    const T* pNext = aoTable[size_t(nIndex + 1)].pData;
                    if (pNext && sizeof(T) == 2)
                        YSimd::PrefetchGrainU16(pNext);
                    else if (pNext)
                        YSimd::PrefetchGrainU8(pNext);
                }
                const uint8_t* pbGrain = oWork.pbLoad(oRecord);
                // Texture position of the grain's first voxel, negative if the grain begins before
                // the origin. With origin 5 and width 20, grain 0 copies voxels 5 to 15 to texels
                // 0 to 10, and grain 1 copies voxels 0 to 8 to texels 11 to 19.
                const int px = 16 * gx - vecOrigin.x, py = 16 * gy - vecOrigin.y, pz = 16 * int(gz) - vecOrigin.z;
                const int x0 = std::max(0, -px), x1 = std::min(16, vecSize.x - px);
                // A grain wholly outside in x would give a negative length, which becomes huge as
                // size_t.
                if (x1 <= x0)
                    continue;
                for (int z = std::max(0, -pz); z < std::min(16, vecSize.z - pz); ++z)
                    for (int y = std::max(0, -py); y < std::min(16, vecSize.y - py); ++y)
                        std::memcpy(pbTexels + uint64_t(pz + z) * nSlice + uint64_t(py + y) * nRow + uint64_t(px + x0),
                                    pbGrain + (z * 16 + y) * 16 + x0, size_t(x1 - x0));
            }
}

} // namespace

// Layers here are map layers, 8 or 16 voxels deep depending on the block size, whereas
// ConvertDensityGrains counts layers of whole grains.
void C3DTexture::FillDensityBlocks(uint32_t nFirstLayer, uint32_t nLayers)
{
    const SFillTarget o{m_pnDensityMap,
                        m_vecDensityMapSize,
                        m_vecDensityBlockSize,
                        m_vecDensityGrains,
                        m_pbDensityTexels,
                        uint64_t(m_vecDensityTexSize.x),
                        m_nDensityTexSlice};
    FillBlocks<TDensity>(
        o, nFirstLayer, nLayers, [this](uint32_t g) -> const auto& { return m_aoDensityGrains[nDensityGrainTableIndex(g)]; },
        [this](uint32_t g, SGrainNeighborhood& oN) { GetDensityGrainNeighborhood(g, oN); });
}

void C3DTexture::FillColorBlocks(uint32_t nFirstLayer, uint32_t nLayers)
{
    const SFillTarget o{m_pnColorMap,
                        m_vecColorMapSize,
                        m_vecColorBlockSize,
                        m_vecColorGrains,
                        m_pbColorTexels,
                        uint64_t(m_vecColorTexSize.x),
                        m_nColorTexSlice};
    FillBlocks<uint8_t>(
        o, nFirstLayer, nLayers, [this](uint32_t g) -> const auto& { return m_aoColorGrains[nColorGrainTableIndex(g)]; },
        [this](uint32_t g, SColorGrainNeighborhood& oN) { GetColorGrainNeighborhood(g, oN); });
}

void C3DTexture::ConvertDensityGrains(uint32_t nFirstLayer, uint32_t nLayers)
{
    ConvertGrains(m_aoDensityGrains, m_vecDensityGrains, m_vecDensityTexOrigin, m_vecDensityTexSize,
                  m_pbDensityTexels, nFirstLayer, nLayers);
}

void C3DTexture::ConvertColorGrains(uint32_t nFirstLayer, uint32_t nLayers)
{
    ConvertGrains(m_aoColorGrains, m_vecColorGrains, m_vecColorTexOrigin, m_vecColorTexSize, m_pbColorTexels,
                  nFirstLayer, nLayers);
}

// Packs slices nFirst to nEnd - 1 row by row into po->pbDestination. The two line buffers belong
// to this call, so calls on separate slice ranges share no scratch memory; false means that a
// buffer could not be allocated.
bool C3DTexture::ConvertSlicesToLowBit(uint32_t nFirst, uint32_t nEnd, const SSharedLowBitConvConsts* po)
{
    YFastLine oSource, oInterleaved;
    if (!oSource.bAllocate(po->nLineSize, 0, 0) || !oInterleaved.bAllocate(po->nLineSize, 0, 0))
        return false;
    const uint32_t nWidth = uint32_t(m_vecDensityTexSize.x), nHeight = uint32_t(m_vecDensityTexSize.y);
    const uint32_t c = po->nSegment;
    const uint32_t nSegments = LowBitLayout::nSegments(po->nPrecision);
    uint8_t* pbLine = oSource.pbData();
    uint8_t* pbWords = oInterleaved.pbData();
    // The byte of segment k inside an interleaved 32-bit position.
    auto nByteOf = [&](uint32_t k) -> uint32_t { return po->nPrecision == 4 ? 3 - k : (k == 2 ? 0 : k + 1); };
    for (uint32_t z = nFirst; z < nEnd; ++z)
        for (uint32_t y = 0; y < nHeight; ++y)
        {
            std::memcpy(pbLine, m_pbDensityTexels + z * po->lnSourceLayer + uint64_t(y) * nWidth, nWidth);
            // The row is cleared beyond its width so that the last segments do not pick up bytes
            // left by the previous row's packing.
            std::memset(pbLine + nWidth, 0, po->nLineSize - nWidth);
            if (po->nPrecision == 4)
                oSource.InterleavePlanes4(oInterleaved, c);
            else
                oSource.InterleavePlanes3(oInterleaved, c);
            // Position c already holds voxel (k + 1) c of every segment; position c + 1 takes the
            // last voxel of the previous segment (segment 0 keeps voxel c + 1).
            uint8_t* pbEdge = pbWords + po->nEdgeOffset + 4;
            // With c = 10 at 4 bits, segment 1 puts voxel 9 into byte 2 of position 11, and
            // segment 2 puts voxel 19 into byte 1.
            for (uint32_t k = 1; k < nSegments; ++k)
                pbEdge[nByteOf(k)] = pbLine[k * c - 1];
            // Packing writes its result back into oSource, so the edge bytes have to be read from
            // pbLine before this step.
            if (po->nPrecision == 4)
                oInterleaved.Pack4444(oSource);
            else
                oInterleaved.Pack5551(oSource);
            std::memcpy(po->pbDestination + z * po->lnDestinationLayer + uint64_t(y) * po->nPackedRow, pbLine,
                        po->nPackedRow);
        }
    return true;
}

// Replaces the 8-bit density texels by packed 16-bit ones. On failure it returns through
// bOutOfMemory with the old texels still in place.
bool C3DTexture::ConvertToLowBit()
{
    const uint32_t nWidth = uint32_t(m_vecDensityTexSize.x), nHeight = uint32_t(m_vecDensityTexSize.y),
                   nDepth = uint32_t(m_vecDensityTexSize.z);
    const uint32_t nBits = uint32_t(m_nPrecision);
    SSharedLowBitConvConsts oConsts;
    oConsts.nSegment = LowBitLayout::nSegmentLength(nWidth, nBits);
    oConsts.nPackedRow = 2 * LowBitLayout::nRowTexels(nWidth, nBits);
    // A packed row has 2 bytes per texel and an interleaved one 4, so the line is twice the packed
    // row, rounded up to a multiple of 256: 200 packed bytes need 400, giving 512.
    oConsts.nLineSize = (2 * oConsts.nPackedRow + 255) / 256 * 256;
    oConsts.nEdgeOffset = 4 * oConsts.nSegment;
    oConsts.lnSourceLayer = uint64_t(nWidth) * nHeight;
    oConsts.lnDestinationLayer = uint64_t(oConsts.nPackedRow) * nHeight;
    oConsts.nPrecision = nBits;
    const uint64_t lnBytes = oConsts.lnDestinationLayer * nDepth;
    uint8_t* pbPacked = static_cast<uint8_t*>(VolumeTextureTasks::pAllocate(lnBytes + 64));
    if (!pbPacked)
        return bOutOfMemory("ConvertToLowBit: Out of memory", "Error: Not enough memory for conversion to low precision");
    oConsts.pbDestination = pbPacked;
    const uint32_t nTasks =
        m_bMultiThreaded ? std::max(1u, std::min(nDepth, YThreadPool::poGlobal()->nThreadCount())) : 1u;
    std::vector<uint32_t> anStart(nTasks + 1, 0);
    for (uint32_t t = 0, nDone = 0; t < nTasks; ++t)
    {
        // Shares out the remaining slices among the remaining tasks: 10 slices for 4 tasks give
        // starts 0, 2, 4, 7, 10. The last division is by 1, so no slice is left over.
        nDone += (nDepth - nDone) / (nTasks - t);
        anStart[t + 1] = nDone;
    }
    std::atomic<bool> bFailed{false};
    // The tasks refer to locals of this method, so it relies on all of them having ended when
    // RunTasks returns.
    VolumeTextureTasks::RunTasks(m_bMultiThreaded, nTasks, true,
             [&](uint32_t t)
             {
                 if (!ConvertSlicesToLowBit(anStart[t], anStart[t + 1], &oConsts))
                     bFailed.store(true);
             });
    if (bFailed.load())
    {
        VolumeTextureTasks::Free(pbPacked);
        return bOutOfMemory("ConvertToLowBit: Out of memory", "Error: Not enough memory for conversion to low precision");
    }
    // The old texels are the source of the tasks, so they can be released only after every slice
    // has been converted.
    VolumeTextureTasks::Free(m_pbDensityAlloc);
    m_pbDensityAlloc = m_pbDensityTexels = pbPacked;
    // Counts the packed data only, without the 64 extra bytes of the allocation.
    m_lnDensityBytes = lnBytes;
    // The stored width counts 16-bit texels, while m_vecDensityTexSize keeps the unpacked size in
    // voxels.
    m_vecDensityStorageSize = {int(oConsts.nPackedRow / 2), int(nHeight), int(nDepth)};
    // Ratio of the full width to one segment; a width of 96 with segments of 32 would give 3.
    m_fLowBitXScale = float(nWidth) / float(oConsts.nSegment);
    return true;
}

} // namespace Kv
