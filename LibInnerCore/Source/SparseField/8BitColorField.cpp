#include "SparseField/8BitColorField.h"

namespace Kv
{

namespace
{
constexpr uint8_t s_aucLevels8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr uint8_t s_aucLevels4[4] = {0, 85, 170, 255};
} // namespace

C8BitColorField::C8BitColorField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize)
    : TSparseField<unsigned char, unsigned int>(oBox, oVoxelSize)
{
    for (int i = 0; i < 256; ++i)
    {
        m_aucPalette[i][0] = s_aucLevels8[i >> 5];
        m_aucPalette[i][1] = s_aucLevels8[(i >> 2) & 7];
        m_aucPalette[i][2] = s_aucLevels4[i & 3];
    }
    m_oSecondBox.SetEmpty();
    m_oBorderBrick.SetToConstantValue(0);
}

} // namespace Kv
