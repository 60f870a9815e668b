/*
 * Builds and exchanges colour-index fields, in which each voxel holds a byte that selects an entry
 * of m_aucPalette. One constructor computes the palette from fixed levels, the other copies a
 * given one. bShrinkToFit has poDilated build a complete new field and then takes over its bricks
 * through SwapContents, so a failed build leaves this field as it was.
 */
#include "SparseField/8BitColorField.h"

#include "SparseGrid/GridStorage.h"

#include <cstring>

namespace Kv
{

using SMask = Grid::TStorage<TSparseField<unsigned char, unsigned int>>;

namespace
{
constexpr uint8_t s_aucLevels8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr uint8_t s_aucLevels4[4] = {0, 85, 170, 255};
} // namespace

C8BitColorField::C8BitColorField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize)
    : TSparseField<unsigned char, unsigned int>(oBox, oVoxelSize)
{
    // The index splits into 3, 3 and 2 bits: 182 (binary 101 101 10) picks levels 5, 5 and 2,
    // which gives 182, 182 and 170.
    for (int i = 0; i < 256; ++i)
    {
        m_aucPalette[i][0] = s_aucLevels8[i >> 5];
        m_aucPalette[i][1] = s_aucLevels8[(i >> 2) & 7];
        m_aucPalette[i][2] = s_aucLevels4[i & 3];
    }
    m_oSecondBox.SetEmpty();
    SMask::SetToConstantValue(m_oBorderBrick, 0);
}

C8BitColorField::C8BitColorField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize,
                                 const uint8_t* pbPalette)
    : TSparseField<unsigned char, unsigned int>(oBox, oVoxelSize)
{
    // pbPalette must supply as many bytes as m_aucPalette holds.
    std::memcpy(m_aucPalette, pbPalette, sizeof(m_aucPalette));
    m_oSecondBox.SetEmpty();
    Clear(0);
    m_oBoundingBox.SetEmpty();
}

void C8BitColorField::SwapContents(C8BitColorField& o)
{
    // Allocator and bricks must go together, because the grains' blocks belong to that allocator.
    std::swap(m_poAllocator, o.m_poAllocator);
    std::swap(m_paBricks, o.m_paBricks);
    std::swap(m_oDataWindow, o.m_oDataWindow);
    std::swap(m_oBoundingBox, o.m_oBoundingBox);
    std::swap(m_rcDataWindowXY, o.m_rcDataWindowXY);
    std::swap(m_nBricksX, o.m_nBricksX);
    std::swap(m_nBricksY, o.m_nBricksY);
    std::swap(m_nBricksZ, o.m_nBricksZ);
    std::swap(m_nBricks, o.m_nBricks);
    std::swap(m_nMemoryBytes, o.m_nMemoryBytes);
    const unsigned char nBorder = m_oBorderBrick.tConstant();
    SMask::SetConstantUnlocked(m_oBorderBrick, o.m_oBorderBrick.tConstant());
    SMask::SetConstantUnlocked(o.m_oBorderBrick, nBorder);
}

bool C8BitColorField::bShrinkToFit()
{
    std::shared_ptr<C8BitColorField> poDilated = this->poDilated();
    if (!poDilated)
        return false;
    const TYIntegerBox<int> oBefore = m_oBoundingBox;
    SwapContents(*poDilated);
    // Keeps the box from before the dilation; the swap has just replaced m_oBoundingBox.
    m_oSecondBox = oBefore;
    return true;
}

} // namespace Kv
