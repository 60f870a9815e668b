/*
 * Turns a density voxel field, and a colour field if there is one, into 3D texture data, stored
 * either densely or as an atlas of bordered blocks with a map that points into it. bBuild() drives
 * the work: it picks a resolution level, rounds the occupied box out to grains of 16 voxels,
 * tabulates the grains, compares the cost of eight block sizes with dense storage, and then fills
 * the cheapest layout. Density is prepared before colour, because the colour area is cut to the
 * density box, yet the colour level field has to exist before density is analysed. The parallel
 * steps mostly split the work by layers in z, while atlas slots are handed out by one thread in
 * map order. When texture memory runs out, everything is cleared, including the references to the
 * source fields.
 */
#include "VolumeTexture/3DTexture.h"

#include "Concurrency/ThreadPool.h"
#include "Platform/HeapReuse.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "VolumeTexture/TextureTasks.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace Kv
{

namespace
{
// One gate serves all textures of the process. While it is set, pAllocate() asks it first, and an
// answer of false makes the allocation fail as if memory had run out.
C3DTexture::FAllocationGate s_pfnAllocationGate = nullptr;

// Integer division cuts towards zero, which would round negative values up, so they take their own
// branch. With n = 16, -1 gives -((1 + 15) / 16 * 16) = -16, -16 stays -16 and -17 gives -32. The
// step n must be positive.
int iFloorTo(int v, int n)
{
    return v >= 0 ? v / n * n : -((-v + n - 1) / n * n);
}
// Rounding up is rounding down with the sign turned: 17 with n = 16 becomes -iFloorTo(-17, 16) =
// 32.
int iCeilTo(int v, int n)
{
    return -iFloorTo(-v, n);
}

// Index of a grain in a table that holds a ring of grains around the area.
uint32_t nRingTableIndex(uint32_t nGrain, const TY3IntVector<int>& vecGrains)
{
    const uint32_t nx = uint32_t(vecGrains.x), ny = uint32_t(vecGrains.y);
    const uint32_t x = nGrain % nx, y = nGrain / nx % ny, z = nGrain / (nx * ny);
    // The +1 on each axis steps over the ring, the +2 widens the strides by its two sides. In an
    // area of 2x2x2 grains, grain 3 is at (1, 1, 0) and lands at 2 + 4 * (2 + 4 * 1) = 26.
    return (x + 1) + (nx + 2) * ((y + 1) + (ny + 2) * (z + 1));
}

// Fills the grain table with its ring, a layer of grains per task (the field is only read).
// fnGrainAt(position of the grain's first voxel) answers the grain's data and constant.
template <typename T, typename FGrainAt>
void FillRingTable(bool bMultiThreaded, std::vector<C3DTexture::TGrainRecord<T>>& aoTable,
                   const TY3IntVector<int>& vecGrains, const TY3IntVector<int>& vecOrigin, FGrainAt fnGrainAt)
{
    const int nx = vecGrains.x + 2, ny = vecGrains.y + 2, nz = vecGrains.z + 2;
    // The table gets its full size before the tasks start, so it never moves while they run and
    // each task writes only the records of its own layer.
    aoTable.resize(size_t(nx) * ny * nz);
    VolumeTextureTasks::RunTasks(
        bMultiThreaded, uint32_t(nz), false,
        [&](uint32_t z)
        {
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                {
                    // Table position 0 is the ring, one grain before the area, hence the -1. With
                    // an origin of -16, x = 0 stands for the grain that starts at voxel -32, and x
                    // = 1 for the first grain of the area.
                    const TY3IntVector<int> vecPos(vecOrigin.x + 16 * (x - 1), vecOrigin.y + 16 * (y - 1),
                                                   vecOrigin.z + 16 * (int(z) - 1));
                    auto& oRecord = aoTable[size_t(x) + size_t(nx) * (y + size_t(ny) * z)];
                    fnGrainAt(vecPos, oRecord);
                }
        });
}

// The 16-aligned area of grains that covers [iLow, iHigh) along one axis.
void SetActiveArea(int iLow, int iHigh, int a, TY3IntVector<int>& vecOrigin, TY3IntVector<int>& vecSize,
                   TY3IntVector<int>& vecGrains)
{
    // For [-3, 20) the origin is -16, the rounded end 32, the size 48 and the count 3 grains.
    // Voxel fields may have negative coordinates, so both ends go through the rounding helpers and
    // not through a plain division.
    vecOrigin[a] = iFloorTo(iLow, 16);
    vecSize[a] = iCeilTo(iHigh, 16) - vecOrigin[a];
    vecGrains[a] = vecSize[a] / 16;
}

// Sizes of a compressed texture: blocks of configuration eConfig laid out as the atlas says,
// each with a one-texel border, and one map entry per block.
void SizeAtlas(uint32_t eConfig, const TY3IntVector<uint32_t>& vecAtlas, const TY3IntVector<int>& vecGrains,
               TY3IntVector<int>& vecBlockSize, TY3IntVector<int>& vecTexSize, TY3IntVector<int>& vecMapSize)
{
    vecBlockSize = C3DTexture::vecBlockSize(eConfig);
    for (int a = 0; a < 3; ++a)
    {
        // The +2 is the border on both sides: blocks 16 texels wide, four of them in a row, need
        // (16 + 2) * 4 = 72 texels. The map doesn't count borders: a grain takes one entry along
        // an axis with 16-voxel blocks and two with 8-voxel blocks.
        vecTexSize[a] = (vecBlockSize[a] + 2) * int(vecAtlas[a]);
        vecMapSize[a] = vecGrains[a] * (16 / vecBlockSize[a]);
    }
}

// Hands out atlas slots in block order: x fastest, then y, then z.
class CAtlasCursor
{
public:
    explicit CAtlasCursor(const TY3IntVector<uint32_t>& vecAtlas) : m_vecAtlas(vecAtlas) {}
    // x and y take 8 bits each and z starts at bit 16, so x and y must stay below 256 for the
    // parts not to overlap. Slot (1, 2, 0) is 1 + 2 * 256 = 513.
    uint32_t nSlot() const { return m_vecPos.x | (m_vecPos.y << 8) | (m_vecPos.z << 16); }
    // Carries like an odometer: in an atlas 2 wide and 2 high, (1, 1, 0) is followed by (0, 0, 1).
    // z has no upper check, so the atlas must have been sized for the number of slots the caller
    // takes.
    void Advance()
    {
        if (++m_vecPos.x < m_vecAtlas.x)
            return;
        m_vecPos.x = 0;
        if (++m_vecPos.y < m_vecAtlas.y)
            return;
        m_vecPos.y = 0;
        ++m_vecPos.z;
    }

private:
    TY3IntVector<uint32_t> m_vecAtlas;
    TY3IntVector<uint32_t> m_vecPos{0, 0, 0};
};
} // namespace

// Reports failure by null and never throws, so callers must test the result. The memory is
// uninitialised, which is why the compressing methods clear their atlas themselves.
void* VolumeTextureTasks::pAllocate(uint64_t lnBytes)
{
    if (s_pfnAllocationGate && !s_pfnAllocationGate())
        return nullptr;
    void* p = ::operator new(size_t(lnBytes), std::align_val_t(64), std::nothrow);
    // Textures are written once by several threads; one fault per 2 MiB instead of one per
    // 4 KiB lets them do so at memory speed.
    if (p)
        Platform::AdviseLargePages(p, size_t(lnBytes));
    return p;
}

// Memory from an aligned operator new must go back through the delete with the same alignment, so
// blocks from pAllocate() belong here and not in a plain delete.
void VolumeTextureTasks::Free(void* p)
{
    if (p)
        ::operator delete(p, std::align_val_t(64));
}

// Hands back the previous gate so that a caller can put it back later.
C3DTexture::FAllocationGate C3DTexture::pfnSetAllocationGate(FAllocationGate pfnGate)
{
    const FAllocationGate pfnOld = s_pfnAllocationGate;
    s_pfnAllocationGate = pfnGate;
    return pfnOld;
}

// The palette is zeroed here because the resets in Clear() don't include it.
C3DTexture::C3DTexture()
{
    std::memset(m_abPalette, 0, sizeof(m_abPalette));
    Clear();
}

C3DTexture::~C3DTexture()
{
    Clear();
}

// A message is dropped before any formatting when its level is above m_iLogLevel. Errors use level
// 1 and progress notes go up to 5. Text longer than 511 bytes is cut by vsnprintf(), which keeps
// the terminating zero.
void C3DTexture::Log(int iLevel, const char* szFormat, ...) const
{
    if (m_iLogLevel < iLevel)
        return;
    char acText[512];
    va_list ap;
    va_start(ap, szFormat);
    std::vsnprintf(acText, sizeof(acText), szFormat, ap);
    va_end(ap);
    YLogFile::poGlobal()->LogText("VoxelRender", QString::fromUtf8(acText));
}

// The texel pointer is a second name for the allocation, so just the allocation is freed and both
// are reset. Can be called repeatedly, as Free() accepts null. Resetting the map size matters too:
// bConvertDensity() relies on it to get a texture without a map.
void C3DTexture::FreeDensityTexture()
{
    VolumeTextureTasks::Free(m_pbDensityAlloc);
    VolumeTextureTasks::Free(m_pnDensityMap);
    m_pbDensityAlloc = m_pbDensityTexels = nullptr;
    m_pnDensityMap = nullptr;
    m_lnDensityBytes = 0;
    m_vecDensityTexSize = m_vecDensityStorageSize = m_vecDensityMapSize = {0, 0, 0};
    m_vecRcpDensityTexSize = {};
    m_nDensityTexSlice = m_nDensityMapSlice = m_nDensityMapCount = 0;
}

void C3DTexture::FreeColorTexture()
{
    VolumeTextureTasks::Free(m_pbColorTexels);
    VolumeTextureTasks::Free(m_pnColorMap);
    m_pbColorTexels = nullptr;
    m_pnColorMap = nullptr;
    m_lnColorBytes = 0;
    m_vecColorTexSize = m_vecColorMapSize = {0, 0, 0};
    m_vecRcpColorTexSize = {};
    m_nColorTexSlice = m_nColorMapSlice = m_nColorMapCount = 0;
}

// Returns the object to its unbuilt state. With m_iState at 0, bBuild() refuses to run until a
// field has been supplied again.
void C3DTexture::Clear()
{
    Log(5, "Clearing 3D texture(s)");
    DestroyGLObjects();
    FreeDensityTexture();
    FreeColorTexture();
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity. The grain records hold pointers into the work fields, so they go before the fields
    // are released.
    std::vector<TGrainRecord<TDensity>>().swap(m_aoDensityGrains);
    std::vector<TGrainRecord<uint8_t>>().swap(m_aoColorGrains);
    std::vector<uint32_t>().swap(m_anDensityClass);
    std::vector<uint8_t>().swap(m_abDensityFaceMask);
    std::vector<uint16_t>().swap(m_awColorClass);
    m_poWorkDensityField.reset();
    m_poDensityField.reset();
    m_poWorkColorField.reset();
    m_poColorField.reset();

    m_iState = 0;
    m_nDensityLevels = m_nColorLevels = 0;
    m_bDiscardMode = false;
    m_fSplitFraction = 1.0f;
    m_iSplitMode = 2;
    m_nPrecision = 8;
    m_bDensityCompressed = m_bColorCompressed = false;
    m_eDensityConfig = m_eColorConfig = 0;
    m_eBestDensityConfig = m_eBestColorConfig = 0;
    m_fDensityVoxelsPerUnit = m_fColorVoxelsPerUnit = 10.0f;
    m_fLowBitXScale = 4.0f;
    m_vecDensityBlockSize = m_vecColorBlockSize = {0, 0, 0};
    m_vecDensityBoxMin = m_vecDensitySize = m_vecDensityOffset = {0, 0, 0};
    m_nDensityGrainCount = m_nColorGrainCount = 0;
    m_vecDensityActiveOrigin = m_vecDensityActiveSize = m_vecDensityGrains = {0, 0, 0};
    m_nDensityGrainsPerLayer = m_nColorGrainsPerLayer = 0;
    m_vecDensityTexOrigin = m_vecDensityTexArea = {0, 0, 0};
    m_boxColorData.SetEmpty();
    m_boxColorSample.SetEmpty();
    m_vecColorLow = m_vecColorSize = m_vecColorOffset = {0, 0, 0};
    m_vecColorMarginLow = m_vecColorMarginHigh = {};
    m_dDensityToColorRatio = 0;
    m_vecColorActiveOrigin = m_vecColorActiveSize = m_vecColorGrains = {0, 0, 0};
    m_vecColorTexOrigin = m_vecColorTexArea = {0, 0, 0};
    for (int k = 0; k < 9; ++k)
    {
        m_avecDensityAtlasBlocks[k] = m_avecColorAtlasBlocks[k] = {0, 0, 0};
        m_alnDensityCost[k] = m_alnColorCost[k] = 0;
    }
    std::fill(std::begin(m_anDensityBlocks), std::end(m_anDensityBlocks), 0u);
    std::fill(std::begin(m_anColorBlocks), std::end(m_anColorBlocks), 0u);
    m_oConstants = SShaderConstants();
}

// Sets the error, logs, and clears the half-made texture. It returns false in every case so that
// callers can write "return bOutOfMemory(...)". Since Clear() also drops the source fields, a new
// build needs them to be set again.
bool C3DTexture::bOutOfMemory(const char* szError, const char* szLog)
{
    YSetError(QString::fromUtf8(szError));
    Log(1, "%s", szLog);
    const int iLogLevel = m_iLogLevel;
    Clear();
    m_iLogLevel = iLogLevel;
    return false;
}

// Grain numbers run over the active area alone, x fastest; the table also has the ring, so a grain
// number can't index it directly.
uint32_t C3DTexture::nDensityGrainTableIndex(uint32_t nGrain) const
{
    return nRingTableIndex(nGrain, m_vecDensityGrains);
}

uint32_t C3DTexture::nColorGrainTableIndex(uint32_t nGrain) const
{
    return nRingTableIndex(nGrain, m_vecColorGrains);
}

namespace
{
// The neighbourhood of a grain from a table that holds a ring of grains around the area.
template <typename T>
void FillNeighborhood(const std::vector<C3DTexture::TGrainRecord<T>>& aoTable, uint32_t nIndex,
                      const TY3IntVector<int>& vecGrains, C3DTexture::TGrainNeighborhood<T>& o)
{
    // Strides include the ring. Thanks to it, all 26 neighbours of a grain in the area are inside
    // the table, even at its corners, and no bounds test is needed. The arithmetic is signed
    // because the offsets can be negative.
    const int64_t nRow = vecGrains.x + 2, nLayer = nRow * (vecGrains.y + 2);
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto& oRecord = aoTable[size_t(int64_t(nIndex) + dx + dy * nRow + dz * nLayer)];
                // Rows are 4 entries apart and layers 16, so the grain itself is at 16 + 4 + 1 =
                // 21 and the last neighbour at 32 + 8 + 2 = 42. The fourth place of each row is
                // left untouched.
                const int e = (dz + 1) * 16 + (dy + 1) * 4 + (dx + 1);
                o.apData[e] = oRecord.pData;
                o.atConstant[e] = oRecord.tConstant;
            }
}
} // namespace

void C3DTexture::GetDensityGrainNeighborhood(uint32_t nGrain, SGrainNeighborhood& o) const
{
    FillNeighborhood(m_aoDensityGrains, nDensityGrainTableIndex(nGrain), m_vecDensityGrains, o);
}

void C3DTexture::GetColorGrainNeighborhood(uint32_t nGrain, SColorGrainNeighborhood& o) const
{
    FillNeighborhood(m_aoColorGrains, nColorGrainTableIndex(nGrain), m_vecColorGrains, o);
}

// Configurations count from 1, and the bits of eConfig - 1 choose 16 over 8 for x, y and z.
// Configuration 1 is 8x8x8, 4 has the bits 011 and is 16x16x8, and 8 is 16x16x16. Other values, 0
// for dense storage among them, give a zero size.
TY3IntVector<int> C3DTexture::vecBlockSize(uint32_t eConfig)
{
    if (eConfig < 1 || eConfig > 8)
        return {0, 0, 0};
    const uint32_t k = eConfig - 1;
    return {(k & 1) ? 16 : 8, (k & 2) ? 16 : 8, (k & 4) ? 16 : 8};
}

// Needs m_iState of at least 1 and a precision of 4, 5 or 8 bits. The state becomes 2 only after
// all steps have succeeded. Without a density field the steps are skipped, and the build still
// counts as done.
bool C3DTexture::bBuild(uint32_t nMax3DTextureSize, uint32_t nPrecision, uint32_t nDensityLevel,
                        uint32_t nColorLevel)
{
    Log(3, "Building 3D texture");
    m_nMax3DTextureSize = nMax3DTextureSize;
    if (m_iState < 1)
    {
        Log(1, "Error building texture");
        return false;
    }
    if (nPrecision != 4 && nPrecision != 5 && nPrecision != 8)
    {
        Log(1, "Error building texture - invalid precision");
        return false;
    }
    QElapsedTimer oTimer;
    oTimer.start();
    m_nPrecision = int(nPrecision);
    try
    {
        if (m_poDensityField)
        {
            // The level field must exist first, since bPrepareDensity() reads its box and grains.
            if (!bPrepareDensityLevel(nDensityLevel) || !bPrepareDensity())
                return false;
            // The density classes and the dense density layout depend on whether a colour
            // field is shown, so its level field is made first.
            m_poWorkColorField.reset();
            if (m_poColorField && !bPrepareColorLevel(nColorLevel))
                return false;
            m_bDensityCompressed = false;
            // A true result means that a block configuration was chosen over dense storage, by
            // cost or because it was forced.
            if (bAnalyzeDensity())
            {
                if (!bCompressDensity())
                    return false;
                m_bDensityCompressed = true;
            }
            if (!m_bDensityCompressed && !bConvertDensity())
                return false;
            // Both layouts are filled with one byte per voxel, so the lower precisions are made
            // from the finished texels.
            if (m_nPrecision < 8 && !ConvertToLowBit())
                return false;
            if (m_poColorField)
            {
                // Uses the density box and resolution found by bPrepareDensity(), so it can't move
                // ahead of it.
                if (!bPrepareColor())
                    return false;
                m_bColorCompressed = false;
                if (bAnalyzeColor())
                {
                    if (!bCompressColor())
                        return false;
                    m_bColorCompressed = true;
                }
                if (!m_bColorCompressed && !bConvertColor())
                    return false;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        // Catches what the vectors and field copies throw. Texture memory is allocated without
        // exceptions and reports its failure where it happens.
        return bOutOfMemory("bBuild: Out of memory", "Error: Not enough memory for the 3D texture");
    }
    // The constants depend on the final sizes and offsets, so they come after both textures.
    UpdateShaderConstants();
    m_iState = 2;
    Log(5, "Build OK");
    Log(4, "Build time: %d ms", int(oTimer.elapsed()));
    return true;
}

// Level 0 shares the caller's field; level n is a copy halved n times, so level 2 has a quarter of
// the resolution along each axis. Failure of a halving leaves no work field and returns false.
bool C3DTexture::bPrepareDensityLevel(uint32_t nLevel)
{
    if (nLevel == 0)
    {
        m_poWorkDensityField = m_poDensityField;
        m_nDensityLevels = 0;
        return true;
    }
    // A level that is already there is reused, which saves the repeated halving when only other
    // build settings change.
    if (int(nLevel) == m_nDensityLevels && m_poWorkDensityField)
        return true;
    // Starts from the full field each time, not from a cached level. Simplify() then works on the
    // new copy and leaves the caller's field alone.
    std::shared_ptr<CDensityField> poLevel = m_poDensityField;
    for (uint32_t i = 0; i < nLevel && poLevel; ++i)
    {
        poLevel = poLevel->poHalfResolutionCopy();
        if (poLevel)
            poLevel->Simplify(nullptr, false);
    }
    if (!poLevel)
    {
        m_nDensityLevels = 0;
        m_poWorkDensityField.reset();
        return false;
    }
    m_poWorkDensityField = poLevel;
    m_nDensityLevels = int(nLevel);
    return true;
}

// Works like the density version, but a colour field can carry a second box inside its bounding
// box, and this box has to be carried along through the halvings.
bool C3DTexture::bPrepareColorLevel(uint32_t nLevel)
{
    if (nLevel == 0)
    {
        m_poWorkColorField = m_poColorField;
        m_nColorLevels = 0;
        return true;
    }
    if (int(nLevel) == m_nColorLevels && m_poWorkColorField)
        return true;
    std::shared_ptr<C8BitColorField> poLevel = m_poColorField;
    for (uint32_t i = 0; i < nLevel && poLevel; ++i)
    {
        const TYIntegerBox<int> oPre = poLevel->m_oSecondBox;
        const TYIntegerBox<int> oBox = poLevel->oBoundingBox();
        bool bOdd = false;
        // Halving joins voxels in pairs, so the distance between the two boxes should be even at
        // both ends of each axis. With an inner minimum of 4 and an outer minimum of 3 the
        // distance is 1, and the field is dilated first. One odd side is enough.
        if (!oPre.bIsEmpty() && !oBox.bIsEmpty())
            for (int a = 0; a < 3; ++a)
                bOdd = bOdd || ((oPre.vecMin[a] - oBox.vecMin[a]) & 1) ||
                       ((oBox.vecMax[a] - oPre.vecMax[a]) & 1);
        if (bOdd)
        {
            // Dilate a copy: the caller's field stays as it was.
            poLevel = poLevel->poDilated();
            if (!poLevel)
                break;
            // The copy is given the old inner box, so the added shell doesn't count as part of it.
            poLevel->m_oSecondBox = oPre;
        }
        std::shared_ptr<C8BitColorField> poHalf = poLevel->poHalved();
        if (poHalf && !oPre.bIsEmpty())
        {
            TYIntegerBox<int> oHalfPre;
            for (int a = 0; a < 3; ++a)
            {
                // The minimum rounds down and the maximum up, so the half box still covers the
                // whole old one: [3, 7) becomes [1, 4). The shift also rounds negative values
                // down, -3 to -2, where a division by 2 would give -1.
                oHalfPre.vecMin[a] = oPre.vecMin[a] >> 1;
                oHalfPre.vecMax[a] = (oPre.vecMax[a] + 1) >> 1;
            }
            poHalf->m_oSecondBox = oHalfPre;
        }
        poLevel = poHalf;
    }
    if (!poLevel)
    {
        m_nColorLevels = 0;
        m_poWorkColorField.reset();
        return false;
    }
    m_poWorkColorField = poLevel;
    m_nColorLevels = int(nLevel);
    return true;
}

// Measures the occupied box of the work field and fills the grain table for it. The box, the size
// and the resolution stored here are also input to bPrepareColor(). An empty field makes the build
// fail.
bool C3DTexture::bPrepareDensity()
{
    Log(5, "Preparing density voxelfield for conversion to 3D texture");
    std::vector<TGrainRecord<TDensity>>().swap(m_aoDensityGrains);
    const CDensityField& oField = *m_poWorkDensityField;
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    if (oBox.bIsEmpty())
    {
        m_vecDensityActiveSize = {0, 0, 0};
        return false;
    }
    m_vecDensityBoxMin = oBox.vecMin;
    m_vecDensitySize = oBox.vecSize();
    for (int a = 0; a < 3; ++a)
    {
        SetActiveArea(oBox.vecMin[a], oBox.vecMax[a], a, m_vecDensityActiveOrigin, m_vecDensityActiveSize,
                      m_vecDensityGrains);
        // The distance from the rounded origin to the first occupied voxel, 0 to 15.
        // bConvertDensity() replaces it when it cuts the texture smaller.
        m_vecDensityOffset[a] = oBox.vecMin[a] - m_vecDensityActiveOrigin[a];
    }
    // Each level halves the resolution: 10 voxels per unit at level 2 become 10 / 4 = 2.5.
    m_fDensityVoxelsPerUnit = oField.oVoxelSize().m_fVoxelsPerUnit / float(1 << m_nDensityLevels);
    for (int a = 0; a < 3; ++a)
        if (m_nMax3DTextureSize < uint32_t(m_vecDensityGrains[a]))
        {
            Log(1, "Error: Maximum supported 3D texture size is too low");
            return false;
        }
    m_nDensityGrainsPerLayer = uint32_t(m_vecDensityGrains.x * m_vecDensityGrains.y);
    m_nDensityGrainCount = m_nDensityGrainsPerLayer * uint32_t(m_vecDensityGrains.z);
    if (m_nDensityGrainCount == 0)
    {
        Log(1, "Error creating empty density texture");
        return false;
    }
    Log(3, "Density active area: %ux%ux%u", unsigned(m_vecDensityActiveSize.x),
        unsigned(m_vecDensityActiveSize.y), unsigned(m_vecDensityActiveSize.z));
    FillRingTable(m_bMultiThreaded, m_aoDensityGrains, m_vecDensityGrains, m_vecDensityActiveOrigin,
                  [this](const TY3IntVector<int>& vecPos, TGrainRecord<TDensity>& oRecord)
                  {
                      const CDensityField::CGrain* poGrain = nullptr;
                      m_poWorkDensityField->LocateVoxel(vecPos, nullptr, nullptr, &poGrain, nullptr, nullptr,
                                                        nullptr);
                      // The table borrows the grain's data pointer, so the work field must live on
                      // unchanged until the texture has been filled.
                      oRecord.pData = poGrain->pData();
                      oRecord.tConstant = poGrain->tConstant();
                  });
    Log(5, "Density preparation OK");
    return true;
}

// Cuts the colour field to the region of the density and finds two boxes: the data to store and
// the smaller or equal box to sample. Fails when colour and density don't overlap.
bool C3DTexture::bPrepareColor()
{
    Log(5, "Preparing Color voxelfield for conversion to 3D texture");
    std::vector<TGrainRecord<uint8_t>>().swap(m_aoColorGrains);
    const C8BitColorField& oField = *m_poWorkColorField;
    m_fColorVoxelsPerUnit = oField.m_oVoxelSize.m_fVoxelsPerUnit / float(1 << m_nColorLevels);
    const double dRatio = double(m_fColorVoxelsPerUnit) / double(m_fDensityVoxelsPerUnit);
    m_dDensityToColorRatio = dRatio > 0 ? 1.0 / dRatio : 0.0;
    // The density box in colour voxels.
    double adLow[3], adHigh[3];
    TYIntegerBox<int> oScaled;
    for (int a = 0; a < 3; ++a)
    {
        // Example: colour at 5 and density at 10 voxels per unit give a ratio of 0.5. A density
        // box [-3, 20) becomes [-1.5, 10) in colour voxels, and rounding outwards makes it [-2,
        // 10), so voxels covered in part are kept.
        adLow[a] = m_vecDensityBoxMin[a] * dRatio;
        adHigh[a] = (m_vecDensityBoxMin[a] + m_vecDensitySize[a]) * dRatio;
        oScaled.vecMin[a] = int(std::floor(adLow[a]));
        oScaled.vecMax[a] = int(std::ceil(adHigh[a]));
    }
    // A second box means that the field has a shell of voxels around its proper content. The clip
    // box then grows by one voxel per side so that the cut doesn't remove the shell next to the
    // density box.
    const bool bDilated = !oField.m_oSecondBox.bIsEmpty();
    TYIntegerBox<int> oClip = oScaled;
    if (bDilated)
        for (int a = 0; a < 3; ++a)
        {
            oClip.vecMin[a] -= 1;
            oClip.vecMax[a] += 1;
        }
    // Intersects the field's own box with the clip box. Without an overlap a maximum falls to or
    // below its minimum, which the empty test catches.
    TYIntegerBox<int> oData = oField.oBoundingBox();
    for (int a = 0; a < 3; ++a)
    {
        oData.vecMin[a] = std::max(oData.vecMin[a], oClip.vecMin[a]);
        oData.vecMax[a] = std::min(oData.vecMax[a], oClip.vecMax[a]);
    }
    if (oData.bIsEmpty())
    {
        Log(1, "Error creating empty color texture");
        return false;
    }
    TYIntegerBox<int> oInner = oData;
    if (bDilated)
        for (int a = 0; a < 3; ++a)
        {
            // Samples are limited to the content without its shell, cut to the density box without
            // the extra voxel. If nothing is left along an axis, that axis falls back to the full
            // data range so that the box is never empty.
            oInner.vecMin[a] = std::max(oField.m_oSecondBox.vecMin[a], oScaled.vecMin[a]);
            oInner.vecMax[a] = std::min(oField.m_oSecondBox.vecMax[a], oScaled.vecMax[a]);
            if (oInner.vecMax[a] <= oInner.vecMin[a])
            {
                oInner.vecMin[a] = oData.vecMin[a];
                oInner.vecMax[a] = oData.vecMax[a];
            }
        }
    m_boxColorData = oData;
    m_boxColorSample = oInner;
    for (int a = 0; a < 3; ++a)
    {
        SetActiveArea(oData.vecMin[a], oData.vecMax[a], a, m_vecColorActiveOrigin, m_vecColorActiveSize,
                      m_vecColorGrains);
        // The low corner counts from the stored data, the offset from the box to sample. They
        // differ where a shell is present.
        m_vecColorLow[a] = oData.vecMin[a] - m_vecColorActiveOrigin[a];
        m_vecColorOffset[a] = oInner.vecMin[a] - m_vecColorActiveOrigin[a];
        m_vecColorSize[a] = oInner.vecMax[a] - oInner.vecMin[a];
        // The margins tell how far the sample box stays inside the exact density box, in colour
        // voxels. In the example above, a sample box that starts at -2 gives -2 + 1.5 = -0.5:
        // negative values mean that it reaches past the density box.
        m_vecColorMarginLow[a] = float(oInner.vecMin[a] - adLow[a]);
        m_vecColorMarginHigh[a] = float(adHigh[a] - oInner.vecMax[a]);
    }
    for (int a = 0; a < 3; ++a)
        if (m_nMax3DTextureSize < uint32_t(m_vecColorGrains[a]))
        {
            Log(1, "Error: Maximum supported 3D texture size is too low");
            return false;
        }
    m_nColorGrainsPerLayer = uint32_t(m_vecColorGrains.x * m_vecColorGrains.y);
    m_nColorGrainCount = m_nColorGrainsPerLayer * uint32_t(m_vecColorGrains.z);
    Log(3, "Color active area: %ux%ux%u", unsigned(m_vecColorActiveSize.x), unsigned(m_vecColorActiveSize.y),
        unsigned(m_vecColorActiveSize.z));
    FillRingTable(m_bMultiThreaded, m_aoColorGrains, m_vecColorGrains, m_vecColorActiveOrigin,
                  [this](const TY3IntVector<int>& vecPos, TGrainRecord<uint8_t>& oRecord)
                  {
                      const auto& oGrain = m_poWorkColorField->oGrainAt(vecPos);
                      oRecord.pData = oGrain.pData();
                      oRecord.tConstant = oGrain.tConstant();
                  });
    Log(5, "Color preparation OK");
    return true;
}

// Writes a class value for each map entry, not yet a slot; the compressing methods then replace
// the classes in place. The map size must be set beforehand, because it turns a linear index into
// a position.
void C3DTexture::FillMapEntries(uint32_t* pnMap, uint64_t nCount, uint32_t eConfig, bool bColor)
{
    const TY3IntVector<int>& vecMap = bColor ? m_vecColorMapSize : m_vecDensityMapSize;
    auto fnRun = [&](uint64_t nFirst, uint64_t n)
    {
        // Entry 17 of a map 4 wide and 3 high is at x = 17 % 4 = 1, y = 17 / 4 % 3 = 1 and z = 17
        // / 12 = 1, so a run may start in the middle of a row.
        TY3IntVector<unsigned int> vecPos(unsigned(nFirst % uint64_t(vecMap.x)),
                                          unsigned(nFirst / uint64_t(vecMap.x) % uint64_t(vecMap.y)),
                                          unsigned(nFirst / (uint64_t(vecMap.x) * uint64_t(vecMap.y))));
        if (bColor)
            ComputeColorMapEntries(uint32_t(n), pnMap + nFirst, eConfig, vecPos);
        else
            ComputeDensityMapEntries(uint32_t(n), pnMap + nFirst, eConfig, vecPos);
    };
    // At least 8 entries go to a task, so maps with fewer than 16 entries are done in one run on
    // the calling thread.
    const uint64_t nTasks =
        std::min<uint64_t>(nCount / 8, uint64_t(std::max(1, QThread::idealThreadCount())));
    if (!m_bMultiThreaded || nTasks < 2)
    {
        fnRun(0, nCount);
        return;
    }
    const uint64_t nEach = nCount / nTasks;
    VolumeTextureTasks::RunTasks(m_bMultiThreaded, uint32_t(nTasks), false,
                                 [&](uint32_t t) { fnRun(t * nEach, nEach); });
    // The division leaves a rest that belongs to no task: 100 entries on 8 threads are 8 runs of
    // 12, and the last 4 are done here.
    if (nTasks * nEach < nCount)
        fnRun(nTasks * nEach, nCount - nTasks * nEach);
}

// A cost of all ones marks a configuration that can't be used. Forcing such a one gives dense
// storage, and in the free choice it can't win because no cost is above it.
uint32_t C3DTexture::nChosenConfig(const uint64_t* alnCost, uint64_t lnDense, uint32_t eForced) const
{
    if (eForced == nDenseConfig)
        return nDenseConfig;
    if (eForced >= 1 && eForced <= 8)
        return alnCost[eForced] != ~uint64_t(0) ? eForced : nDenseConfig;
    uint32_t eBest = nDenseConfig;
    uint64_t lnBest = lnDense;
    // The comparison is strict, so dense storage wins a tie, and among equal configurations the
    // lowest number does. With 4096 for dense and 4000 for both 1 and 2, the result is 1.
    for (uint32_t k = 1; k <= 8; ++k)
        if (alnCost[k] < lnBest)
        {
            lnBest = alnCost[k];
            eBest = k;
        }
    return eBest;
}

// Classifies all grains, then rates the eight configurations and keeps the best. The order is
// fixed: the marking step looks across grains and needs all classes, and the ratings need the
// marked result.
bool C3DTexture::bAnalyzeDensity()
{
    Log(5, "Analyzing density voxelfield for compression");
    // Eight entries per grain are reset on each build, so nothing from an earlier level or field
    // is left.
    m_anDensityClass.assign(size_t(m_nDensityGrainCount) * 8, 0);
    if (bDensityFaceMasksStored())
        m_abDensityFaceMask.assign(size_t(m_nDensityGrainCount) * 8, 63);
    else
        std::vector<uint8_t>().swap(m_abDensityFaceMask);
    VolumeTextureTasks::RunTasks(
        m_bMultiThreaded, uint32_t(m_vecDensityGrains.z), true,
        [this](uint32_t z)
        { ClassifyDensityGrains(z * m_nDensityGrainsPerLayer, m_nDensityGrainsPerLayer); });
    if (bDensityFaceMasksStored())
        MarkFullNextToOpen();
    // One task per configuration; the +1 is there because configuration 0 is not a block layout.
    VolumeTextureTasks::RunTasks(m_bMultiThreaded, 8, false,
                                 [this](uint32_t k) { EvaluateDensityConfig(k + 1); });
    // Dense storage costs one unit per voxel of the active area. The factors are widened to 64
    // bits before multiplying, as the product can exceed 32 bits.
    const uint64_t lnDense =
        uint64_t(m_vecDensityActiveSize.x) * m_vecDensityActiveSize.y * m_vecDensityActiveSize.z;
    m_eBestDensityConfig = nChosenConfig(m_alnDensityCost, lnDense, m_eForcedDensityConfig);
    Log(5, "Optimal density block configuration: %u", m_eBestDensityConfig);
    return m_eBestDensityConfig != nDenseConfig;
}

// The same steps as for density, without face masks and the marking pass.
bool C3DTexture::bAnalyzeColor()
{
    Log(5, "Analyzing color voxelfield for compression");
    m_awColorClass.assign(size_t(m_nColorGrainCount) * 8, 0);
    VolumeTextureTasks::RunTasks(
        m_bMultiThreaded, uint32_t(m_vecColorGrains.z), true,
        [this](uint32_t z) { ClassifyColorGrains(z * m_nColorGrainsPerLayer, m_nColorGrainsPerLayer); });
    VolumeTextureTasks::RunTasks(m_bMultiThreaded, 8, false,
                                 [this](uint32_t k) { EvaluateColorConfig(k + 1); });
    const uint64_t lnDense =
        uint64_t(m_vecColorActiveSize.x) * m_vecColorActiveSize.y * m_vecColorActiveSize.z;
    m_eBestColorConfig = nChosenConfig(m_alnColorCost, lnDense, m_eForcedColorConfig);
    Log(5, "Optimal color block configuration: %u", m_eBestColorConfig);
    return m_eBestColorConfig != nDenseConfig;
}

// The caller sets the texture size, and for a compressed texture the map size, before the call. A
// map size of zero means dense storage and gets no map.
bool C3DTexture::bAllocateDensity(uint32_t nBytesPerVoxel)
{
    const uint64_t lnBytes =
        uint64_t(m_vecDensityTexSize.x) * m_vecDensityTexSize.y * m_vecDensityTexSize.z * nBytesPerVoxel;
    const uint64_t lnMapCount =
        uint64_t(m_vecDensityMapSize.x) * m_vecDensityMapSize.y * m_vecDensityMapSize.z;
    // The 320 bytes extend the allocation past the last texel. They are not part of
    // m_lnDensityBytes, so clearing by that size doesn't touch them.
    m_pbDensityAlloc = static_cast<uint8_t*>(VolumeTextureTasks::pAllocate(lnBytes + 320));
    if (m_pbDensityAlloc && lnMapCount)
        m_pnDensityMap = static_cast<uint32_t*>(VolumeTextureTasks::pAllocate(lnMapCount * 4));
    // Both pointers are already members, so if just the map failed, the texels are freed by the
    // Clear() inside bOutOfMemory().
    if (!m_pbDensityAlloc || (lnMapCount && !m_pnDensityMap))
        return bOutOfMemory("bAllocateDensity: Out of memory",
                            "Error: Not enough memory for density texture");
    m_pbDensityTexels = m_pbDensityAlloc;
    m_lnDensityBytes = lnBytes;
    m_nDensityTexSlice = uint64_t(m_vecDensityTexSize.x) * m_vecDensityTexSize.y;
    m_nDensityMapSlice = uint64_t(m_vecDensityMapSize.x) * m_vecDensityMapSize.y;
    m_nDensityMapCount = lnMapCount;
    for (int a = 0; a < 3; ++a)
        m_vecRcpDensityTexSize[a] = 1.0f / float(m_vecDensityTexSize[a]);
    m_vecDensityStorageSize = m_vecDensityTexSize;
    return true;
}

// With a colour field the texture covers the whole active area. Without one it is cut to multiples
// of 8 around the occupied box, which saves memory. This is why bBuild() settles the colour work
// field first.
bool C3DTexture::bConvertDensity()
{
    Log(2, "Converting density voxelfield to 3D texture");
    FreeDensityTexture();
    m_eDensityConfig = 0;
    m_vecDensityBlockSize = {0, 0, 0};
    if (m_poWorkColorField)
    {
        m_vecDensityTexOrigin = {0, 0, 0};
        m_vecDensityTexArea = m_vecDensityActiveSize;
    }
    else
        for (int a = 0; a < 3; ++a)
        {
            // A box [9, 20) has an active area from 0 to 32. Rounded to 8 it runs from 8 to 24, so
            // the texture origin is 8 and the extent 16 instead of 32.
            const int iLow = iFloorTo(m_vecDensityBoxMin[a], 8);
            const int iHigh = iCeilTo(m_vecDensityBoxMin[a] + m_vecDensitySize[a], 8);
            m_vecDensityTexOrigin[a] = iLow - m_vecDensityActiveOrigin[a];
            m_vecDensityTexArea[a] = iHigh - iLow;
        }
    // bPrepareDensity() measured the offset from the active origin, but the texture may now start
    // later. In the example it changes from 9 to 9 - 8 = 1.
    for (int a = 0; a < 3; ++a)
        m_vecDensityOffset[a] =
            m_vecDensityBoxMin[a] - (m_vecDensityActiveOrigin[a] + m_vecDensityTexOrigin[a]);
    m_vecDensityTexSize = m_vecDensityTexArea;
    if (!bAllocateDensity(1))
        return false;
    VolumeTextureTasks::RunTasks(m_bMultiThreaded, uint32_t(m_vecDensityGrains.z), true,
                                 [this](uint32_t z) { ConvertDensityGrains(z, 1); });
    Log(5, "Density conversion OK");
    return true;
}

// Stores the active area as it is, without the cut to multiples of 8 that density may get, and
// needs no map.
bool C3DTexture::bConvertColor()
{
    Log(2, "Converting color voxelfield to 3D texture");
    FreeColorTexture();
    m_eColorConfig = 0;
    m_vecColorBlockSize = {0, 0, 0};
    m_vecColorTexOrigin = {0, 0, 0};
    m_vecColorTexArea = m_vecColorActiveSize;
    m_vecColorTexSize = m_vecColorActiveSize;
    const uint64_t lnBytes = uint64_t(m_vecColorTexSize.x) * m_vecColorTexSize.y * m_vecColorTexSize.z;
    m_pbColorTexels = static_cast<uint8_t*>(VolumeTextureTasks::pAllocate(lnBytes));
    if (!m_pbColorTexels)
        return bOutOfMemory("bConvertColor: Out of memory",
                            "Error: Not enough memory for uncompressed color texture");
    m_lnColorBytes = lnBytes;
    m_nColorTexSlice = uint64_t(m_vecColorTexSize.x) * m_vecColorTexSize.y;
    for (int a = 0; a < 3; ++a)
        m_vecRcpColorTexSize[a] = 1.0f / float(m_vecColorTexSize[a]);
    VolumeTextureTasks::RunTasks(m_bMultiThreaded, uint32_t(m_vecColorGrains.z), true,
                                 [this](uint32_t z) { ConvertColorGrains(z, 1); });
    Log(5, "Color conversion OK");
    return true;
}

// Fills the map with classes, turns these into slots, then copies the blocks. The slots must be
// complete before the last step, which reads the map from several threads.
bool C3DTexture::bCompressDensity()
{
    Log(2, "Compressing density voxelfield to 3D textures");
    FreeDensityTexture();
    const uint32_t k = m_eBestDensityConfig;
    m_eDensityConfig = k;
    SizeAtlas(k, m_avecDensityAtlasBlocks[k], m_vecDensityGrains, m_vecDensityBlockSize, m_vecDensityTexSize,
              m_vecDensityMapSize);
    m_vecDensityTexOrigin = {0, 0, 0};
    m_vecDensityTexArea = m_vecDensityActiveSize;
    m_vecDensityOffset = m_vecDensityBoxMin - m_vecDensityActiveOrigin;
    if (!bAllocateDensity(1))
        return false;
    // Slots between the blocks' own texels stay defined: the whole atlas starts at 0.
    std::memset(m_pbDensityTexels, 0, size_t(m_lnDensityBytes));
    // From here to the end of the loop below, an entry holds a class until the loop has passed it
    // and a map entry afterwards.
    FillMapEntries(m_pnDensityMap, m_nDensityMapCount, k, false);
    // Slots in block order.
    CAtlasCursor oCursor(m_avecDensityAtlasBlocks[k]);
    uint32_t nFull = 0;
    // Runs on one thread since the slot of an entry depends on how many earlier blocks took one.
    // The number of slots taken must fit the atlas size worked out for this configuration.
    for (uint64_t i = 0; i < m_nDensityMapCount; ++i)
    {
        const uint32_t c = m_pnDensityMap[i];
        const uint32_t nSlot = oCursor.nSlot();
        bool bAdvance = false;
        // A class with nothing above its three lowest bits needs no texels: the entry becomes 0
        // and the slot stays free for the next block.
        if ((c & ~7u) == 0)
            m_pnDensityMap[i] = 0;
        else if (c & ~(nClassFull | nClassFullNextToOpen))
        {
            // Any bit besides the two full classes means that the block has content of its own, so
            // it gets a slot to itself.
            m_pnDensityMap[i] = nSlot | nEntryOwn;
            bAdvance = true;
        }
        else if (nFull)
            m_pnDensityMap[i] = nFull;
        else
        {
            m_pnDensityMap[i] = nSlot | nEntryFirstShared;
            // Later full blocks point to this slot and take none. If the first one gets slot 5,
            // the rest store 5 with the later-full flag. That flag must not be zero, because nFull
            // also tells whether a full block has been seen, and slot 0 alone would read as
            // "none".
            nFull = nSlot | nEntryLaterFull;
            bAdvance = true;
        }
        if (bAdvance)
            oCursor.Advance();
    }
    // A task takes two map layers, and the count is rounded up: 5 layers give 3 tasks. The last
    // one then also asks for two layers, so the filling method has to stop at the depth of the
    // map.
    const uint32_t nDepth = uint32_t(m_vecDensityMapSize.z);
    VolumeTextureTasks::RunTasks(m_bMultiThreaded, (nDepth + 1) / 2, true,
                                 [this](uint32_t t) { FillDensityBlocks(2 * t, 2); });
    Log(5, "Compression OK");
    return true;
}

// Follows the density path, but blocks of one value are shared per value, so there can be up to
// 256 shared slots instead of one.
bool C3DTexture::bCompressColor()
{
    Log(2, "Compressing color voxelfield to 3D textures");
    FreeColorTexture();
    const uint32_t k = m_eBestColorConfig;
    m_eColorConfig = k;
    SizeAtlas(k, m_avecColorAtlasBlocks[k], m_vecColorGrains, m_vecColorBlockSize, m_vecColorTexSize,
              m_vecColorMapSize);
    m_vecColorTexOrigin = {0, 0, 0};
    m_vecColorTexArea = m_vecColorActiveSize;
    const uint64_t lnBytes = uint64_t(m_vecColorTexSize.x) * m_vecColorTexSize.y * m_vecColorTexSize.z;
    const uint64_t lnMapCount = uint64_t(m_vecColorMapSize.x) * m_vecColorMapSize.y * m_vecColorMapSize.z;
    m_pbColorTexels = static_cast<uint8_t*>(VolumeTextureTasks::pAllocate(lnBytes));
    if (m_pbColorTexels)
        m_pnColorMap = static_cast<uint32_t*>(VolumeTextureTasks::pAllocate(lnMapCount * 4));
    // Whichever allocation failed, the other is held by a member and is freed on the way out.
    if (!m_pbColorTexels || !m_pnColorMap)
        return bOutOfMemory("bCompressColor: Out of memory",
                            "Error: Not enough memory for compressed color texture");
    m_lnColorBytes = lnBytes;
    m_nColorTexSlice = uint64_t(m_vecColorTexSize.x) * m_vecColorTexSize.y;
    m_nColorMapSlice = uint64_t(m_vecColorMapSize.x) * m_vecColorMapSize.y;
    m_nColorMapCount = lnMapCount;
    for (int a = 0; a < 3; ++a)
        m_vecRcpColorTexSize[a] = 1.0f / float(m_vecColorTexSize[a]);
    // The whole atlas starts at 0, so texels that no block writes are defined as well.
    std::memset(m_pbColorTexels, 0, size_t(lnBytes));
    FillMapEntries(m_pnColorMap, m_nColorMapCount, k, true);
    CAtlasCursor oCursor(m_avecColorAtlasBlocks[k]);
    uint32_t anUniform[256];
    // A separate flag per value is needed because slot 0 is a valid slot and can't mean "not seen
    // yet".
    bool abUniformSeen[256] = {};
    for (uint64_t i = 0; i < m_nColorMapCount; ++i)
    {
        const uint32_t c = m_pnColorMap[i];
        const uint32_t nSlot = oCursor.nSlot();
        bool bAdvance = false;
        // This test comes first, so a block marked as having no colour takes no slot whatever its
        // other bits say.
        if (c & nColorNone)
            m_pnColorMap[i] = nColorEntryEmpty;
        else if (c & (nColorMixed | nColorShellMixed))
        {
            m_pnColorMap[i] = nSlot | nEntryOwn;
            bAdvance = true;
        }
        else if (abUniformSeen[c])
            m_pnColorMap[i] = anUniform[c];
        else
        {
            // Reached by the first block of a value. What remains of the class is used as an index
            // here, so it must be below 256 once the flags above are ruled out. Three blocks of
            // value 7 take one slot: the first stores it with the first-shared flag, the other two
            // store the bare slot number.
            m_pnColorMap[i] = nSlot | nEntryFirstShared;
            abUniformSeen[c] = true;
            anUniform[c] = nSlot;
            bAdvance = true;
        }
        if (bAdvance)
            oCursor.Advance();
    }
    // Pairs of layers as for density, started only after the last slot has been assigned.
    const uint32_t nDepth = uint32_t(m_vecColorMapSize.z);
    VolumeTextureTasks::RunTasks(m_bMultiThreaded, (nDepth + 1) / 2, true,
                                 [this](uint32_t t) { FillColorBlocks(2 * t, 2); });
    Log(5, "Compression OK");
    return true;
}

} // namespace Kv
