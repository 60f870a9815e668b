#pragma once

// What the parts of the mesh voxelization share inside this folder.

#include "Voxelization/MeshVoxelization.h"

#include <cstdint>

namespace Kv::Voxelization
{

// The triangle case table of the distance kernel, filled on first use.
const uint8_t* pCaseTable();

// False when the allocation gate (the test seam) refuses.
bool bMayAllocate(EVoxelizationAllocation eSite);

// Log category of every voxelization line.
constexpr const char* szLog = "Voxelization";

} // namespace Kv::Voxelization

#include "Runtime/ActionProgress.h"

namespace Kv::Voxelization
{

// A complex progress whose steps follow each other: NextStep ends the current step and
// starts one of the given weight.
class CStepProgress : public YComplexProgress
{
public:
    explicit CStepProgress(IYActionProgress* poParent) : YComplexProgress(poParent) {}
    void NextStep(float fWeight);
};

} // namespace Kv::Voxelization
