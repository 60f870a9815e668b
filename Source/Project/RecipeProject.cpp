// The project as recipes and shapers see it, installed while the engine library loads.
#include "Framework/RecipeProject.h"

#include "Project/Project.h"

namespace Kv
{

namespace
{

class CRecipeProject final : public IRecipeProject
{
public:
    CVoxelSize oVoxelSize() const override { return CProject::oGlobal().oVoxelSize(); }
};

struct SInstaller
{
    SInstaller()
    {
        // Never destroyed: shapers may ask until the process ends.
        static CRecipeProject* s_poProject = new CRecipeProject;
        IRecipeProject::Install(s_poProject);
    }
};
const SInstaller s_oInstaller;

} // namespace

} // namespace Kv
