#pragma once

// Turning geometry into density fields at a recipe's voxel size: the entry point for any
// geometry instance, the assembly path (solids combined largest first under the cavity
// policy) and the driver of one solid (the parallel layer loop, the fuzzy fall-back, the
// volume check).

#include "Math/IntegerBox.h"

#include <memory>

class IYActionProgress;

namespace Kv
{

class CAssemblyInstance;
class CDensityField;
class CGeometryInstance;
class CRecipe;
class CSolid;
class CVoxelSize;

// Empty on failure (YSetError for out of memory), on abort and for instances of other kinds.
// A density instance gives its own field. poWindowBox (may be null): voxel positions the
// result's data window must include. fLift: lift of down-facing surfaces in model units.
std::shared_ptr<CDensityField> oVoxelizeGeometry(std::shared_ptr<CGeometryInstance> poInstance,
                                                 CRecipe* poRecipe, IYActionProgress* poProgress,
                                                 TYIntegerBox<int>* poWindowBox, float fLift);
std::shared_ptr<CDensityField> oVoxelizeAssembly(std::shared_ptr<CAssemblyInstance> poInstance,
                                                 CRecipe* poRecipe, IYActionProgress* poProgress,
                                                 TYIntegerBox<int>* poWindowBox, float fLift);
std::shared_ptr<CDensityField> oVoxelizeSolid(std::shared_ptr<CSolid> poSolid,
                                              std::shared_ptr<CAssemblyInstance> poInstance,
                                              CRecipe* poRecipe, IYActionProgress* poProgress,
                                              TYIntegerBox<int>* poWindowBox, float fLift);

// The recipe lives in a layer above this one; the project installs what the voxelizer needs
// of it: the voxel size, and the fill-cavities filter run on a field through the recipe's
// operands (empty result: the filter failed).
struct SVoxelizationRecipeServices
{
    const CVoxelSize& (*pfnVoxelSize)(const CRecipe* poRecipe) = nullptr;
    std::shared_ptr<CDensityField> (*pfnFillCavities)(CRecipe* poRecipe,
                                                      std::shared_ptr<CDensityField> poField,
                                                      IYActionProgress* poProgress) = nullptr;
};
void InstallVoxelizationRecipeServices(const SVoxelizationRecipeServices& oServices);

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
