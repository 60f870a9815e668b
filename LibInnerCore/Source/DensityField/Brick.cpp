/*
 * Switches a brick between its two forms, one constant value or an array of grains, and keeps its
 * boxes, inside count and flags in step. bAllocate leads from constant to grains and
 * SetConstantUnlocked leads back. Methods that alter a brick's contents hold a CChange on it
 * meanwhile. Only SetToConstantValue takes the write lock itself; the methods named Unlocked leave
 * locking to their caller.
 */
#include "Concurrency/BrickLock.h"
#include "DensityField/DensityField.h"

#include "SparseGrid/WriteRule.h"

#include <memory>
#include <new>

namespace Kv
{

namespace
{
const TYIntegerBox<unsigned short int> s_oFullBrickBox({0, 0, 0}, {256, 256, 256});
}

CDensityBrick::CDensityBrick() = default;

CDensityBrick::~CDensityBrick()
{
    DeleteGrains();
}

void CDensityField::CBrick::DeleteGrains()
{
    if (!m_paGrains)
        return;
    CGrain* paGrains = m_paGrains;
    // Cleared before the grains are destroyed, so code that loads the pointer afterwards finds no
    // array. The relaxed store keeps the pointer whole but orders no other memory access.
    __atomic_store_n(&m_paGrains, nullptr, __ATOMIC_RELAXED);
    std::destroy_n(paGrains, nBrickGrains);
    // The array must go back to where bAllocate got it, so m_poAllocator may not change while
    // grains exist.
    if (m_poAllocator)
        m_poAllocator->RetireArray(paGrains, nGrainArrayBytes);
    else
        ::operator delete(paGrains);
}

void CDensityField::CBrick::SetToConstantValue(TDensity tValue)
{
    CScopedWriteLock oLock(m_oLock);
    SetConstantUnlocked(tValue);
}

void CDensityField::CBrick::SetConstantUnlocked(TDensity tValue)
{
    CChange oChange(*this);
    DeleteGrains();
    // Has to be compared before the new constant is stored below.
    m_bChanged = tValue != m_oConstantGrain.tConstant();
    m_bStatisticsValid = true;
    m_bFresh = false;
    const bool bInside = tValue >= tHalfDensity;
    m_iInsideCount = bInside ? int32_t(nBrickVoxels) : 0;
    m_oConstantGrain.SetToConstantValue(tValue);
    // Occupied means not zero, inside means at least half density: a value of 1 fills the first
    // box and leaves the second empty.
    if (tValue != 0)
        m_oOccupiedBox = s_oFullBrickBox;
    else
        m_oOccupiedBox.SetEmpty();
    if (bInside)
        m_oInsideBox = s_oFullBrickBox;
    else
        m_oInsideBox.SetEmpty();
}

bool CDensityField::CBrick::bAllocate()
{
    if (m_paGrains)
        return true;
    void* pRaw = m_poAllocator ? m_poAllocator->pTakeArray(nGrainArrayBytes)
                               : ::operator new(nGrainArrayBytes, std::nothrow);
    if (!pRaw)
        throw std::bad_alloc();
    CGrain* paGrains = static_cast<CGrain*>(pRaw);
    std::uninitialized_default_construct_n(paGrains, nBrickGrains);
    // The statistics of a constant grain are worked out once and copied to each grain, so the
    // opened brick holds the same densities as before.
    CGrain oTemplate;
    oTemplate.SetToConstantValue(m_oConstantGrain.tConstant());
    for (uint32_t g = 0; g < nBrickGrains; ++g)
    {
        CGrain& oGrain = paGrains[g];
        oGrain.m_poAllocator = m_poAllocator;
        oGrain.m_tConstant = oTemplate.tConstant();
        oGrain.m_iInsideCount = oTemplate.iInsideCount();
        oGrain.m_oOccupiedBox = oTemplate.oOccupiedBox();
        oGrain.m_oInsideBox = oTemplate.oInsideBox();
        oGrain.m_bStatisticsValid = true;
        oGrain.m_bFresh = false;
    }
    CChange oChange(*this);
    // Stored only after the grains are filled in; if memory runs out earlier, the brick is still
    // constant.
    __atomic_store_n(&m_paGrains, paGrains, __ATOMIC_RELAXED);
    m_bFresh = false;
    return true;
}

bool CDensityField::CBrick::bTryAllocate()
{
    try
    {
        return bAllocate();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool CDensityField::CBrick::bOpenGrainsUnlocked()
{
    // A fresh brick is first set to 0, so that its grains start from that value.
    if (m_bFresh)
        SetConstantUnlocked(0);
    if (!bTryAllocate())
        return false;
    m_bChanged = true;
    // The caller is about to write into the grains, which makes the stored counts and boxes stale.
    m_bStatisticsValid = false;
    return true;
}

bool CDensityField::CBrick::bCopyContentsFrom(const CBrick& oSource)
{
    // This path takes the brick's write lock through SetToConstantValue; the grain path below
    // takes none.
    if (!oSource.paGrains())
    {
        SetToConstantValue(oSource.tConstant());
        return true;
    }
    CChange oChange(*this);
    bAllocate();
    for (uint32_t g = 0; g < nBrickGrains; ++g)
        if (!m_paGrains[g].bCopyContentsFrom(oSource.paGrains()[g]))
            return false;
    m_oConstantGrain.m_tConstant = oSource.m_oConstantGrain.tConstant();
    m_oOccupiedBox = oSource.oOccupiedBox();
    m_oInsideBox = oSource.oInsideBox();
    m_bChanged = oSource.m_bChanged;
    m_bStatisticsValid = oSource.m_bStatisticsValid;
    m_bFresh = oSource.bFresh();
    m_iInsideCount = oSource.iInsideCount();
    return true;
}

bool CDensityField::CBrick::bSwapContents(CBrick& oOther)
{
    // Both bricks change, so both are announced. The grain arrays trade places by pointer, without
    // copying voxels.
    CChange oChange(*this), oOtherChange(oOther);
    std::swap(m_paGrains, oOther.m_paGrains);
    m_oConstantGrain.bSwapContents(oOther.m_oConstantGrain);
    std::swap(m_oOccupiedBox, oOther.m_oOccupiedBox);
    std::swap(m_oInsideBox, oOther.m_oInsideBox);
    std::swap(m_bChanged, oOther.m_bChanged);
    std::swap(m_bStatisticsValid, oOther.m_bStatisticsValid);
    std::swap(m_bFresh, oOther.m_bFresh);
    std::swap(m_iInsideCount, oOther.m_iInsideCount);
    return true;
}

} // namespace Kv
