#pragma once

// A field of 8-bit colour indices with its palette, for volume display and simulation
// results. A new field holds index 0 everywhere (border included) and the 3-3-2 colour
// cube as palette: index i has red level i >> 5, green level (i >> 2) & 7, blue level i & 3.

#include "SparseField/SparseField.h"

#include <cstdint>

namespace Kv
{

class C8BitColorField : public TSparseField<unsigned char, unsigned int>
{
public:
    C8BitColorField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize);

    // Red, green and blue of each index.
    uint8_t m_aucPalette[256][3];
    TYIntegerBox<int> m_oSecondBox;
};

} // namespace Kv
