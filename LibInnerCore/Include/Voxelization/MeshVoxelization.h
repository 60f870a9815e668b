#pragma once

// What the mesh voxelizer lets tests refuse. The voxelizer of one solid (the parallel layer
// loop, the fuzzy fall-back, the volume check) is Voxelization/SolidVoxelization.h; the entry
// points that take geometry instances are GeometryInstance/InstanceConversion.h.

namespace Kv
{

// Test seam: asked before each of these allocations; false makes that allocation fail.
// Returns the previous gate.
enum class EVoxelizationAllocation
{
    LayerBuffers, // a layer task's slice and rows
    DenseCopy,    // the fuzzy fill's dense copy of the field
    StackBlock,   // a block of a flood's stack
    SecondBuffer, // the vote passes' second buffer
    DenseBudget   // the dense fuzzy fill as a whole (refused: the sparse one runs)
};
using FVoxelizationAllocationGate = bool (*)(EVoxelizationAllocation eSite);
FVoxelizationAllocationGate pfnSetVoxelizationAllocationGate(FVoxelizationAllocationGate pfnGate);

} // namespace Kv
