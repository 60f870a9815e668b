// The project as recipes and shapers see it, installed while the engine library loads.
#include "Framework/RecipeProject.h"

#include "Executors/MainExecutor.h"
#include "Project/Material.h"
#include "Project/Project.h"
#include "Runtime/Command.h"

namespace Kv
{

namespace
{

class CRecipeProject final : public IRecipeProject
{
public:
    CVoxelSize oVoxelSize() const override { return CProject::oGlobal().oVoxelSize(); }
    TY3Vector<float> vecMaterialThickening() const override
    {
        const CProject& oProject = CProject::oGlobal();
        if (const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial())
            return poMaterial->vecThickening(oProject.strPrintingProfile(), oProject.dLayerThickness());
        return IRecipeProject::vecMaterialThickening();
    }
    void CallApp(const QString& strCommand, const QStringList& astrArguments) const override
    {
        CMainExecutor::poGlobal()->CallCSharpMethod(
            YCommand(QStringLiteral("CallbacksInternal"), strCommand, astrArguments));
    }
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
