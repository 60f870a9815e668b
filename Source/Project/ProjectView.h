#pragma once

// What the user interface sees of the project and may ask of it: the camera, the printing
// set-up, the recipe and its thread, the main result and the previews, the undo history and
// its idle time, and the project's messages. The window hands a view to the element trees it
// builds (YElement::oProjectView()); the interface never names the project itself.

#include "Mesh/AlignmentHeuristic.h"
#include "Operand/Operand.h"
#include "Runtime/Broadcaster.h"
#include "Viewport/Camera.h"

#include <QString>

#include <memory>
#include <vector>

class IYCommandExecutor;
class YActionStack;

namespace Kv
{

class CGeometryInstance;
class CMaterial;
class CPrinter;
class CRecipe;

class IProjectView
{
public:
    // Messages the project broadcasts (oBroadcaster()).
    static constexpr YBroadcaster::EMessage eProjectChanged = YBroadcaster::EMessage(2);
    static constexpr YBroadcaster::EMessage eRecipeThreadStarted = YBroadcaster::EMessage(3);
    static constexpr YBroadcaster::EMessage ePreviewAdded = YBroadcaster::EMessage(4);
    static constexpr YBroadcaster::EMessage eRecipeThreadFinished = YBroadcaster::EMessage(5);

    using TPreviewList = std::vector<std::shared_ptr<CGeometryInstance>>;

    // The main result while the access lives (the result's lock is held).
    class IMainResult
    {
    public:
        // Empty when there is none.
        virtual const std::shared_ptr<COperandVector>& poMainResult() const = 0;
        // The result's content digest.
        virtual const QString& strResultHash() const = 0;

    protected:
        ~IMainResult() = default;
    };

    // The preview list, read-locked while the access lives.
    class IPreviews
    {
    public:
        virtual const TPreviewList& aPreviewGeometry() const = 0;

    protected:
        ~IPreviews() = default;
    };

    // The view of the process's project.
    static IProjectView& oProcess();

    virtual YBroadcaster& oBroadcaster() = 0;
    // The executor of "Project" commands.
    virtual IYCommandExecutor& oCommandExecutor() = 0;

    // ---- Camera ----
    virtual CCamera oCamera() const = 0;
    virtual void SetCamera(const CCamera& oCamera) = 0;
    virtual void ResetCameraDistance() = 0;

    // ---- Printing set-up and file ----
    virtual std::shared_ptr<CPrinter> poPrinter() const = 0;
    virtual std::shared_ptr<CMaterial> poMaterial() const = 0;
    virtual QString strPrintingProfile() const = 0;
    virtual double dLayerThickness() const = 0;
    virtual EAlignmentHeuristic eAlignmentHeuristic() const = 0;
    virtual QString strProjectFile() const = 0;
    // A new project (Reset), and profiles read again.
    virtual void Reset() = 0;
    virtual void ProfilesChanged() = 0;

    // ---- The recipe and its thread ----
    virtual CRecipe& oRecipe() = 0;
    virtual void StartRecipeThread() = 0;
    virtual void StopRecipeThread() = 0;
    virtual void RestartRecipeThread() = 0;
    virtual void RequestAbort() = 0;

    // ---- Results and previews ----
    virtual std::shared_ptr<const IMainResult> poAccessMainResult() const = 0;
    virtual bool bHasPreviewedDensity() const = 0;
    virtual void AddPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance) = 0;
    // The lock's wait is reported under the caller's source file and line.
    virtual std::shared_ptr<const IPreviews> poReadPreviews(const char* pszFile, int iLine) const = 0;
    // The selected previews and the clones of selected ones.
    virtual void FindSelectedAndClones(TPreviewList& aOut) const = 0;

    // ---- Undo history ----
    virtual YActionStack& oActionStack() = 0;
    virtual void Undo(unsigned nTimeoutMs) = 0;
    virtual void Redo(unsigned nTimeoutMs) = 0;
    virtual void SetIdleSuspended(bool bSuspended) = 0;
    virtual void ResumeIdle() = 0;
    virtual float fIdleSeconds() = 0;

protected:
    ~IProjectView() = default;
};

} // namespace Kv
