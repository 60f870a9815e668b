#include "DensityField/DensityField.h"

#include "FieldKernels.h"
#include "Simd/FastCopy.h"

namespace Kv
{

namespace
{
const TYIntegerBox<unsigned char> s_oFullGrainBox({0, 0, 0}, {16, 16, 16});
}

CDensityGrain::~CDensityGrain()
{
    if (m_pData)
        m_poAllocator->Free(this);
}

void CDensityField::CGrain::SetToConstantValue(TDensity tValue)
{
    m_tConstant = tValue;
    m_bStatisticsValid = true;
    m_bFresh = false;
    const bool bInside = tValue >= tHalfDensity;
    m_iInsideCount = bInside ? int32_t(nGrainVoxels) : 0;
    if (tValue != 0)
        m_oOccupiedBox = s_oFullGrainBox;
    else
        m_oOccupiedBox.SetEmpty();
    if (bInside)
        m_oInsideBox = s_oFullGrainBox;
    else
        m_oInsideBox.SetEmpty();
    if (m_pData)
        m_poAllocator->Free(this);
}

bool CDensityField::CGrain::bAllocate(bool bFill)
{
    if (m_pData)
        return true;
    if (!m_poAllocator || !m_poAllocator->bAllocate(this))
        return false;
    if (bFill)
        YSimd::FillGrainU16(pData(), m_tConstant);
    m_bFresh = false;
    return true;
}

void CDensityField::CGrain::CopyStatisticsFrom(const CGrain& oSource)
{
    m_tConstant = oSource.tConstant();
    m_oOccupiedBox = oSource.oOccupiedBox();
    m_oInsideBox = oSource.oInsideBox();
    m_bStatisticsValid = oSource.m_bStatisticsValid;
    m_bFresh = oSource.bFresh();
    m_iInsideCount = oSource.iInsideCount();
}

bool CDensityField::CGrain::bCopyContentsFrom(const CGrain& oSource)
{
    if (!oSource.m_pData)
    {
        SetToConstantValue(oSource.tConstant());
        return true;
    }
    if (m_poAllocator && m_poAllocator->bIsCloneInProgressOf(oSource.m_poAllocator))
    {
        // The clone already holds the values at the same page and slot.
        if (m_pData)
            m_poAllocator->Free(this);
        m_poAllocator->AdoptBlock(this, oSource.m_nPage, oSource.m_nSlot);
    }
    else
    {
        if (!m_pData && (!m_poAllocator || !m_poAllocator->bAllocate(this)))
            return false;
        YSimd::CopyGrainU16(pData(), oSource.pData());
    }
    CopyStatisticsFrom(oSource);
    return true;
}

void CDensityField::CGrain::CopyCurrentGrainStreaming(const CGrain& oSource)
{
    YFastCopyStreaming(pData(), oSource.pData(), nGrainVoxels * sizeof(TDensity));
    CopyStatisticsFrom(oSource);
    m_bFresh = false;
}

bool CDensityField::CGrain::bSwapContents(CGrain& oOther)
{
    if (m_poAllocator == oOther.m_poAllocator)
        CGrainAllocator::ExchangeBlocks(m_poAllocator, this, &oOther);
    else if (m_pData && oOther.m_pData)
    {
        YSimd::SwapGrainU16(pData(), oOther.pData());
    }
    else if (oOther.m_pData)
    {
        if (!m_poAllocator || !m_poAllocator->bAllocate(this))
            return false;
        YSimd::CopyGrainU16(pData(), oOther.pData());
        oOther.m_poAllocator->Free(&oOther);
    }
    else if (m_pData)
    {
        if (!oOther.m_poAllocator || !oOther.m_poAllocator->bAllocate(&oOther))
            return false;
        YSimd::CopyGrainU16(oOther.pData(), pData());
        m_poAllocator->Free(this);
    }
    std::swap(m_tConstant, oOther.m_tConstant);
    std::swap(m_iInsideCount, oOther.m_iInsideCount);
    std::swap(m_oOccupiedBox, oOther.m_oOccupiedBox);
    std::swap(m_oInsideBox, oOther.m_oInsideBox);
    std::swap(m_bStatisticsValid, oOther.m_bStatisticsValid);
    std::swap(m_bFresh, oOther.m_bFresh);
    return true;
}

} // namespace Kv
