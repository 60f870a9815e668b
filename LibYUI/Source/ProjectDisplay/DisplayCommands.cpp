// The display's class commands: the switches between the mesh view and the two voxel views.

#include "Project/Project.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Command.h"
#include "Textures/FrameBuffer.h"

#include <mutex>

namespace Kv
{

namespace
{

// Something to show as voxels: a recipe step, or a previewed density.
bool bHasVoxelContent()
{
    CProject& oProject = CProject::oGlobal();
    if (oProject.bHasPreviewedDensity())
        return true;
    CRecipe& oRecipe = oProject.oRecipe();
    YReadWriteMutex::CReadLock oRead(oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return !oRecipe.m_oSteps.empty();
}

} // namespace

void CProjectDisplay::ExecuteClassCommand(const YCommand& oCommand)
{
    const QString& strName = oCommand.strCommand();
    int eTarget = 0;
    if (strName.compare(QLatin1String("ToggleVoxelMode"), Qt::CaseInsensitive) == 0)
        eTarget = 2;
    else if (strName.compare(QLatin1String("ToggleIsoVoxelMode"), Qt::CaseInsensitive) == 0)
        eTarget = 1;
    else
        return;
    if (m_eDisplayMode == 0)
    {
        if (bHasVoxelContent())
            SetDisplayMode(eTarget);
        return;
    }
    // Between the two voxel views the way goes through the mesh view.
    if (m_eDisplayMode != eTarget)
        return;
    m_bVolumeRenderingFailed = false;
    m_eDisplayMode = 0;
    Invalidate();
}

} // namespace Kv
