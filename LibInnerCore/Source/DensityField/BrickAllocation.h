#pragma once

// Giving a constant brick its grains where running out of memory is an answer, not an
// exception: layer and voxel writers report it as false.

#include "DensityField/DensityField.h"

#include <new>

namespace Kv
{

inline bool bTryAllocateGrains(CDensityField::CBrick& oBrick)
{
    try
    {
        return oBrick.bAllocate();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

} // namespace Kv
