#pragma once

// What recipes and shapers need of the project, which lives in the layer above them: the
// project installs its implementation while the engine library loads. Until then (in a
// program without the project layer) there is none, and callers use their own defaults.

#include "DensityField/VoxelSize.h"

namespace Kv
{

class IRecipeProject
{
public:
    virtual ~IRecipeProject() = default;

    // The voxel size of the project's recipe.
    virtual CVoxelSize oVoxelSize() const = 0;

    // The installed project, or null. The object must live until the process ends.
    static IRecipeProject* poGlobal();
    static void Install(IRecipeProject* poProject);
};

} // namespace Kv
