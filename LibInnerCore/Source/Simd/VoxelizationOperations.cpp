// Operation pointers, resolvers and entries of the voxelization kernels, and the triangle
// case table they read.
#include "Simd/VoxelizationKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/VoxelizationKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_VOXELIZATION_OPERATIONS)

namespace YSimd
{

void BuildTriangleCaseTable(uint8_t* pTable)
{
    struct SRule
    {
        uint32_t uMask, uValue, uValue2;
        uint8_t nCase;
    };
    // Region of the nearest point for the 14 condition bits of a voxel; the first matching
    // rule holds. The rules follow the region decision tree (vertices 1-3, edges 4, 5 and
    // 7-9, interior 6).
    static const SRule s_aRules[] = {
        {0x1F, 0x1D, 0x1F, 2},     {0x183, 0x182, 0x182, 2}, {0x1407, 0x1004, 0x1004, 2},
        {0x2107, 0x100, 0x100, 2}, {0x6F, 0x47, 0x47, 3},    {0x67, 0x43, 0x43, 3},
        {0x283, 0x202, 0x202, 3},  {0xC07, 0xC04, 0xC04, 3}, {0x2007, 0x2000, 0x2000, 3},
        {0x1F, 0x0D, 0x0F, 4},     {0x140F, 0x0C, 0x0C, 4},  {0x6F, 0x07, 0x07, 5},
        {0x67, 0x03, 0x03, 5},     {0x2A3, 0x02, 0x02, 5},   {0x07, 0x01, 0x01, 6},
        {0x183, 0x82, 0x82, 7},    {0xC07, 0x404, 0x404, 8}};
    for (uint32_t i = 0; i < 16384; ++i)
    {
        uint8_t nCase = (i & 0x2107) != 0 ? 1 : 9;
        for (const SRule& o : s_aRules)
            if ((i & o.uMask) == o.uValue || (i & o.uMask) == o.uValue2)
            {
                nCase = o.nCase;
                break;
            }
        pTable[i] = nCase;
    }
    pTable[16384] = pTable[16385] = pTable[16386] = 0;
}

} // namespace YSimd
