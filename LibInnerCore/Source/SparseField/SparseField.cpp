#include "SparseField/SparseField.h"

#include "Concurrency/BrickLock.h"
#include "Runtime/Error.h"
#include "Simd/FastCopy.h"
#include "SparseGrid/GridLayout.h"
#include "SparseGrid/Neighborhood.h"
#include "SparseGrid/WriteRule.h"

#include <algorithm>
#include <new>

namespace Kv
{

namespace
{

const TYIntegerBox<unsigned char> s_oFullGrainBox({0, 0, 0}, {16, 16, 16});
const TYIntegerBox<unsigned short int> s_oFullBrickBox({0, 0, 0}, {256, 256, 256});

inline uint32_t nGrainNumber(uint32_t x, uint32_t y, uint32_t z)
{
    return Grid::nGrainNumber(x, y, z);
}

inline uint32_t nVoxelNumber(uint32_t x, uint32_t y, uint32_t z)
{
    return Grid::nVoxelNumber(x, y, z);
}

using Grid::nBrickGrains;
using Grid::nGrainVoxels;

} // namespace

template <typename T, typename TSum> TSparseGrain<T, TSum>::~TSparseGrain()
{
    if (m_pData)
        m_poAllocator->Free(this);
}

template <typename T, typename TSum> void TSparseGrain<T, TSum>::SetToConstantValue(const T& tValue)
{
    m_tConstant = tValue;
    m_bStatisticsValid = true;
    m_bFresh = false;
    if (tValue != T{})
        m_oOccupiedBox = s_oFullGrainBox;
    else
        m_oOccupiedBox.SetEmpty();
    if (m_pData)
        m_poAllocator->Free(this);
}

template <typename T, typename TSum> bool TSparseGrain<T, TSum>::bAllocate(bool bFill)
{
    if (m_pData)
        return true;
    if (!m_poAllocator || !m_poAllocator->bAllocate(this))
        return false;
    if (bFill)
    {
        if constexpr (sizeof(T) == 1)
            YFastFill8(m_pData, uint8_t(m_tConstant), nGrainVoxels);
        else
            std::fill_n(pData(), nGrainVoxels, m_tConstant);
    }
    m_bFresh = false;
    return true;
}

template <typename T, typename TSum> TSparseBrick<T, TSum>::~TSparseBrick()
{
    delete[] m_paGrains;
}

template <typename T, typename TSum> void TSparseBrick<T, TSum>::SetToConstantValue(const T& tValue)
{
    CScopedWriteLock oLock(m_oLock);
    SetConstantUnlocked(tValue);
}

template <typename T, typename TSum> void TSparseBrick<T, TSum>::SetConstantUnlocked(const T& tValue)
{
    delete[] m_paGrains;
    m_paGrains = nullptr;
    m_bChanged = tValue != m_oConstantGrain.tConstant();
    m_bStatisticsValid = true;
    m_bFresh = false;
    m_oConstantGrain.SetToConstantValue(tValue);
    if (tValue != T{})
        m_oOccupiedBox = s_oFullBrickBox;
    else
        m_oOccupiedBox.SetEmpty();
}

template <typename T, typename TSum> bool TSparseBrick<T, TSum>::bAllocate()
{
    if (m_paGrains)
        return true;
    CGrain* paGrains = new (std::nothrow) CGrain[nBrickGrains];
    if (!paGrains)
        return false;
    const T tValue = m_oConstantGrain.tConstant();
    for (uint32_t g = 0; g < nBrickGrains; ++g)
    {
        CGrain& oGrain = paGrains[g];
        oGrain.m_poAllocator = m_poAllocator;
        oGrain.SetToConstantValue(tValue);
    }
    m_paGrains = paGrains;
    m_bFresh = false;
    return true;
}

template <typename T, typename TSum>
bool TSparseBrick<T, TSum>::bSetValue(const TY3IntVector<unsigned int>& vecLocal, T tValue)
{
    CScopedWriteLock oLock(m_oLock);
    if (const EWrite e = eBrickWrite(*this, tValue, fnDiffersFrom(tValue)); e != EWrite::eWrite)
        return e == EWrite::eSkip;
    CGrain& oGrain = m_paGrains[nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
    switch (eGrainWrite(oGrain, tValue, fnDiffersFrom(tValue)))
    {
    case EWrite::eOutOfMemory:
        return false;
    case EWrite::eWrite:
        oGrain.pData()[nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z)] = tValue;
        oGrain.InvalidateStatistics();
        break;
    case EWrite::eSkip:
        break;
    }
    // Also when nothing was stored: the brick counts as written.
    m_bChanged = true;
    m_bStatisticsValid = false;
    return true;
}

template <typename T, typename TSum>
TSparseField<T, TSum>::TSparseField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize)
    : m_oVoxelSize(oVoxelSize)
{
    m_oDataWindow = CVoxelSize::oExpandToBricks(oBox);
    uint64_t anCounts[3];
    uint64_t nTotal = 1;
    for (int a = 0; a < 3; ++a)
    {
        const int64_t nExtent = int64_t(m_oDataWindow.vecMax[a]) - m_oDataWindow.vecMin[a];
        anCounts[a] = nExtent > 0 ? uint64_t(nExtent) / Grid::nBrickEdge : 0;
        nTotal *= anCounts[a];
        if (nTotal > 0xFFFFFFFFu)
            throw std::bad_alloc();
    }
    m_poAllocator = new CGrainAllocator(sizeof(T));
    try
    {
        m_paBricks = new CBrick[nTotal];
    }
    catch (...)
    {
        delete m_poAllocator;
        throw;
    }
    m_rcDataWindowXY = TYIntegerRect<int>({m_oDataWindow.vecMin.x, m_oDataWindow.vecMin.y},
                                          {m_oDataWindow.vecMax.x, m_oDataWindow.vecMax.y});
    m_nBricksX = uint32_t(anCounts[0]);
    m_nBricksY = uint32_t(anCounts[1]);
    m_nBricksZ = uint32_t(anCounts[2]);
    m_nBricks = uint32_t(nTotal);
    m_oBoundingBox.SetEmpty();
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].m_poAllocator = m_poAllocator;
}

template <typename T, typename TSum> TSparseField<T, TSum>::~TSparseField()
{
    delete[] m_paBricks;
    delete m_poAllocator;
}

template <typename T, typename TSum> void TSparseField<T, TSum>::Clear(const T& tValue)
{
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].SetToConstantValue(tValue);
    m_oBorderBrick.SetToConstantValue(tValue);
}

template <typename T, typename TSum> T TSparseField<T, TSum>::tGetValue(const TY3IntVector<int>& vecPos) const
{
    const uint32_t rx = uint32_t(vecPos.x) - uint32_t(m_oDataWindow.vecMin.x);
    const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
    const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
    const CBrick* poBrick = poBrickAtCell(rx >> 8, ry >> 8, rz >> 8);
    if (poBrick == &m_oBorderBrick)
        return m_oBorderBrick.tConstant();
    CScopedReadLock oLock(poBrick->m_oLock);
    const CGrain& oGrain = poBrick->oGrain(nGrainNumber(rx, ry, rz));
    return oGrain.bHasData() ? oGrain.pData()[nVoxelNumber(rx, ry, rz)] : oGrain.tConstant();
}

namespace
{
bool (*s_pfnBrickArrayGate)() = nullptr;
} // namespace

template <typename T, typename TSum>
typename TSparseField<T, TSum>::FBrickArrayGate TSparseField<T, TSum>::pfnSetBrickArrayGate(FBrickArrayGate pfnGate)
{
    const FBrickArrayGate pfnOld = s_pfnBrickArrayGate;
    s_pfnBrickArrayGate = pfnGate;
    return pfnOld;
}

template <typename T, typename TSum> bool TSparseField<T, TSum>::bSetBrickBox(const TYIntegerBox<int>& oBox)
{
    const TYIntegerBox<int> oWindow = CVoxelSize::oExpandToBricks(oBox);
    if (oWindow.vecMin == m_oDataWindow.vecMin && oWindow.vecMax == m_oDataWindow.vecMax)
        return true;
    uint32_t an[3];
    uint64_t nTotal = 1;
    for (int a = 0; a < 3; ++a)
    {
        const int64_t nExtent = int64_t(oWindow.vecMax[a]) - oWindow.vecMin[a];
        an[a] = nExtent > 0 ? uint32_t(nExtent / Grid::nBrickEdge) : 0;
        nTotal *= an[a];
    }
    CBrick* paNew = nullptr;
    if (nTotal <= 0xFFFFFFFFu && (!s_pfnBrickArrayGate || s_pfnBrickArrayGate()))
        paNew = new (std::nothrow) CBrick[nTotal];
    if (!paNew)
    {
        YSetError(QStringLiteral("bSetBrickBox: Out of memory"));
        return false;
    }
    const T tBorder = m_oBorderBrick.tConstant();
    for (uint64_t i = 0; i < nTotal; ++i)
    {
        paNew[i].m_poAllocator = m_poAllocator;
        paNew[i].SetConstantUnlocked(tBorder);
    }
    // Moving a brick exchanges its grain array and state with a new one of the same
    // allocator: nothing is allocated, nothing can fail.
    for (uint32_t n = 0; n < m_nBricks; ++n)
    {
        const TY3IntVector<int> vecMin(m_oDataWindow.vecMin.x + int(n % m_nBricksX) * 256,
                                       m_oDataWindow.vecMin.y + int(n / m_nBricksX % m_nBricksY) * 256,
                                       m_oDataWindow.vecMin.z + int(n / (m_nBricksX * m_nBricksY)) * 256);
        if (!oWindow.bContains(vecMin))
            continue;
        CBrick& oOld = m_paBricks[n];
        CBrick& oNew = paNew[uint32_t((vecMin.x - oWindow.vecMin.x) / 256) +
                             an[0] * (uint32_t((vecMin.y - oWindow.vecMin.y) / 256) +
                                      an[1] * uint32_t((vecMin.z - oWindow.vecMin.z) / 256))];
        std::swap(oOld.m_paGrains, oNew.m_paGrains);
        std::swap(oOld.m_oConstantGrain.m_tConstant, oNew.m_oConstantGrain.m_tConstant);
        std::swap(oOld.m_oConstantGrain.m_oOccupiedBox, oNew.m_oConstantGrain.m_oOccupiedBox);
        std::swap(oOld.m_oConstantGrain.m_bFresh, oNew.m_oConstantGrain.m_bFresh);
        std::swap(oOld.m_oOccupiedBox, oNew.m_oOccupiedBox);
        std::swap(oOld.m_nMemoryBytes, oNew.m_nMemoryBytes);
        std::swap(oOld.m_bChanged, oNew.m_bChanged);
        std::swap(oOld.m_bStatisticsValid, oNew.m_bStatisticsValid);
        std::swap(oOld.m_bFresh, oNew.m_bFresh);
    }
    delete[] m_paBricks;
    m_paBricks = paNew;
    m_oDataWindow = oWindow;
    m_rcDataWindowXY = TYIntegerRect<int>({oWindow.vecMin.x, oWindow.vecMin.y}, {oWindow.vecMax.x, oWindow.vecMax.y});
    m_nBricksX = an[0];
    m_nBricksY = an[1];
    m_nBricksZ = an[2];
    m_nBricks = uint32_t(nTotal);
    return true;
}

template <typename T, typename TSum>
const typename TSparseField<T, TSum>::CGrain& TSparseField<T, TSum>::oGrainAt(const TY3IntVector<int>& vecPos) const
{
    const uint32_t rx = uint32_t(vecPos.x) - uint32_t(m_oDataWindow.vecMin.x);
    const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
    const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
    return poBrickAtCell(rx >> 8, ry >> 8, rz >> 8)->oGrain(nGrainNumber(rx, ry, rz));
}

template <typename T, typename TSum>
bool TSparseField<T, TSum>::bSetValue(const TY3IntVector<int>& vecPos, T tValue)
{
    const uint32_t rx = uint32_t(vecPos.x) - uint32_t(m_oDataWindow.vecMin.x);
    const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
    const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
    CBrick* poBrick = poBrickAtCell(rx >> 8, ry >> 8, rz >> 8);
    if (poBrick == &m_oBorderBrick)
        return false;
    return poBrick->bSetValue(TY3IntVector<unsigned int>(rx & 255, ry & 255, rz & 255), tValue);
}

template <typename T, typename TSum>
void TSparseField<T, TSum>::GetRowUnlocked(const TY3IntVector<int>& vecPos, int n, T* atValues) const
{
    const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
    const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
    // x relative to the window in 64 bits, so that rows far outside it cannot wrap in.
    int64_t rx = int64_t(vecPos.x) - m_oDataWindow.vecMin.x;
    const int64_t nWindowX = int64_t(m_nBricksX) * Grid::nBrickEdge;
    const bool bRowInside = ry < m_nBricksY * Grid::nBrickEdge && rz < m_nBricksZ * Grid::nBrickEdge;
    for (int i = 0; i < n;)
    {
        if (!bRowInside || rx < 0 || rx >= nWindowX)
        {
            // Up to the window's start, or to the row's end.
            const int64_t nRun = (bRowInside && rx < 0) ? std::min<int64_t>(-rx, n - i) : n - i;
            std::fill_n(atValues + i, nRun, m_oBorderBrick.tConstant());
            i += int(nRun);
            rx += nRun;
            continue;
        }
        const uint32_t x = uint32_t(rx);
        const int nRun = int(std::min<int64_t>(16 - (x & 15), n - i));
        const CBrick& oBrick = m_paBricks[nBrickNumber(x >> 8, ry >> 8, rz >> 8)];
        const CGrain& oGrain = oBrick.oGrain(nGrainNumber(x, ry, rz));
        if (oGrain.bHasData())
            std::copy_n(oGrain.pData() + nVoxelNumber(x, ry, rz), nRun, atValues + i);
        else
            std::fill_n(atValues + i, nRun, oGrain.tConstant());
        i += nRun;
        rx += nRun;
    }
}

template <typename T, typename TSum>
void TSparseField<T, TSum>::GetBrickNeighborhood(const TY3IntVector<unsigned int>& vecBrick,
                                                 CBrick** apoBricks, unsigned int nCount)
{
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
        apoBricks[d] = poBrickAtCell(vecBrick.x + uint32_t(aiNeighborOffsets[d][0]),
                                     vecBrick.y + uint32_t(aiNeighborOffsets[d][1]),
                                     vecBrick.z + uint32_t(aiNeighborOffsets[d][2]));
}

template <typename T, typename TSum>
void TSparseField<T, TSum>::GetGrainNeighborhood(const TY3IntVector<unsigned int>& vecBrick,
                                                 const TY3IntVector<unsigned int>& vecGrain,
                                                 CGrain** apoGrains, unsigned int nCount)
{
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
    {
        uint32_t an[3];
        for (int a = 0; a < 3; ++a)
            an[a] = vecBrick[a] * 16 + vecGrain[a] + uint32_t(aiNeighborOffsets[d][a]);
        CBrick* poBrick = poBrickAtCell(an[0] >> 4, an[1] >> 4, an[2] >> 4);
        apoGrains[d] = &poBrick->oGrain((an[0] & 15) | ((an[1] & 15) << 4) | ((an[2] & 15) << 8));
    }
}

template <typename T, typename TSum>
void TSparseField<T, TSum>::GetVoxelNeighborhood(const TY3IntVector<unsigned int>& vecBrick,
                                                 const TY3IntVector<unsigned int>& vecGrain,
                                                 const TY3IntVector<unsigned int>& vecVoxel, T* atValues,
                                                 unsigned int nCount) const
{
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
    {
        uint32_t an[3];
        for (int a = 0; a < 3; ++a)
            an[a] = vecBrick[a] * 256 + vecGrain[a] * 16 + vecVoxel[a] + uint32_t(aiNeighborOffsets[d][a]);
        const CBrick* poBrick = poBrickAtCell(an[0] >> 8, an[1] >> 8, an[2] >> 8);
        const CGrain& oGrain = poBrick->oGrain(nGrainNumber(an[0], an[1], an[2]));
        atValues[d] =
            oGrain.bHasData() ? oGrain.pData()[nVoxelNumber(an[0], an[1], an[2])] : oGrain.tConstant();
    }
}

#define PLEXA_SPARSE_FIELD(T, TSum)                                                                          \
    template class TSparseGrain<T, TSum>;                                                                    \
    template class TSparseBrick<T, TSum>;                                                                    \
    template class TSparseField<T, TSum>;
PLEXA_SPARSE_FIELD(unsigned char, unsigned int)
PLEXA_SPARSE_FIELD(S32BitColor, TColorSum)
PLEXA_SPARSE_FIELD(unsigned int, unsigned long long)
PLEXA_SPARSE_FIELD(int, long long)
#undef PLEXA_SPARSE_FIELD

} // namespace Kv
