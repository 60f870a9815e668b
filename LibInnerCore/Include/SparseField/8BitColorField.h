#pragma once

// A field of 8-bit colour indices with its palette, for volume display and simulation
// results. A new field holds index 0 everywhere (border included) and the 3-3-2 colour
// cube as palette: index i has red level i >> 5, green level (i >> 2) & 7, blue level i & 3.

#include "SparseField/SparseField.h"

#include <cstdint>
#include <memory>

namespace Kv
{

class C8BitColorField : public TSparseField<unsigned char, unsigned int>
{
public:
    C8BitColorField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize);
    // A field of index 0 everywhere with the given 768 palette bytes (256 RGB triples).
    C8BitColorField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize, const uint8_t* pbPalette);

    // The one-voxel dilation in place: every 0 voxel with a painted face neighbour takes the
    // rounded mean of its painted face neighbours, so that colours reach one voxel past the
    // painted ones. The data box before it is kept in m_oSecondBox. False when memory ran
    // out; the field is then unchanged.
    bool bShrinkToFit();
    // The dilation as a new field (the voxel-size object and palette shared); empty when
    // memory ran out.
    std::shared_ptr<C8BitColorField> poDilated() const;
    // The field at half resolution: each voxel the mean of 2 x 2 x 2 (pairs averaged along
    // z, then y, then x, rounding up), its box halved; the pre-dilation box empty. Empty when
    // memory ran out.
    std::shared_ptr<C8BitColorField> poHalved() const;
    // Exchanges bricks, allocator, boxes and counts with another field.
    void SwapContents(C8BitColorField& oOther);

    // Red, green and blue of each index.
    uint8_t m_aucPalette[256][3];
    // The data box before the last dilation; empty when the field was not dilated.
    TYIntegerBox<int> m_oSecondBox;
};

} // namespace Kv
