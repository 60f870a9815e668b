/*
 * Gives the user interface one process-wide object through which it reaches the global project
 * without naming CProject. Calls go straight through to the project in the calling thread, and the
 * view adds no lock, cache or state of its own. Whatever locking or ordering a call needs is
 * therefore the project's matter, and so are the accesses it returns, which last as long as the
 * caller holds them. The object is made on first use and then shared by all callers.
 */
#include "Project/ProjectView.h"

#include "Project/Project.h"

namespace Kv
{

namespace
{

// The view of one project: forwards.
class CProjectView final : public IProjectView
{
public:
    // Keeps a reference without owning the project, so the project must outlive the view.
    explicit CProjectView(CProject& oProject) : m_oProject(oProject) {}

    // The project is itself the broadcaster, so receivers registered here get the messages that
    // its own methods and its recipe thread send.
    YBroadcaster& oBroadcaster() override { return m_oProject; }
    // The same object again, seen through its command executor interface.
    IYCommandExecutor& oCommandExecutor() override { return m_oProject; }

    CCamera oCamera() const override { return m_oProject.oCamera(); }
    void SetCamera(const CCamera& oCamera) override { m_oProject.SetCamera(oCamera); }
    void ResetCameraDistance() override { m_oProject.ResetCameraDistance(); }

    std::shared_ptr<CPrinter> poPrinter() const override { return m_oProject.poPrinter(); }
    std::shared_ptr<CMaterial> poMaterial() const override { return m_oProject.poMaterial(); }
    QString strPrintingProfile() const override { return m_oProject.strPrintingProfile(); }
    double dLayerThickness() const override { return m_oProject.dLayerThickness(); }
    EAlignmentHeuristic eAlignmentHeuristic() const override { return m_oProject.eAlignmentHeuristic(); }
    QString strProjectFile() const override { return m_oProject.strProjectFile(); }
    void Reset() override { m_oProject.Reset(); }
    void ProfilesChanged() override { m_oProject.ProfilesChanged(); }

    CRecipe& oRecipe() override { return m_oProject.oRecipe(); }
    void StartRecipeThread() override { m_oProject.StartRecipeThread(); }
    void StopRecipeThread() override { m_oProject.StopRecipeThread(); }
    void RestartRecipeThread() override { m_oProject.RestartRecipeThread(); }
    void RequestAbort() override { m_oProject.RequestAbort(); }

    // The project's access object is returned as its read-only interface. Sharing ownership keeps
    // the access, and with it the lock, alive until the caller drops the pointer, so it should be
    // held briefly.
    std::shared_ptr<const IMainResult> poAccessMainResult() const override
    {
        return m_oProject.poAccessMainResult();
    }
    bool bHasPreviewedDensity() const override { return m_oProject.bHasPreviewedDensity(); }
    void AddPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance) override
    {
        m_oProject.AddPreviewGeometry(poInstance);
    }
    // The caller's file and line are passed on unchanged; using this file's own would make waits
    // from different callers look alike.
    std::shared_ptr<const IPreviews> poReadPreviews(const char* pszFile, int iLine) const override
    {
        return m_oProject.oReadAccessPreviewGeometry(pszFile, iLine);
    }
    void FindSelectedAndClones(TPreviewList& aOut) const override { m_oProject.FindSelectedAndClones(aOut); }

    YActionStack& oActionStack() override { return m_oProject.oActionStack(); }
    void Undo(unsigned nTimeoutMs) override { m_oProject.Undo(nTimeoutMs); }
    void Redo(unsigned nTimeoutMs) override { m_oProject.Redo(nTimeoutMs); }
    void SetIdleSuspended(bool bSuspended) override { m_oProject.SetIdleSuspended(bSuspended); }
    void ResumeIdle() override { m_oProject.ResumeIdle(); }
    float fIdleSeconds() override { return m_oProject.fIdleSeconds(); }

private:
    CProject& m_oProject;
};

} // namespace

// The local static is initialised once even when several threads make the first call together, and
// CProject::oGlobal() is not asked for before that call.
IProjectView& IProjectView::oProcess()
{
    // Never destroyed, like the project it shows.
    static CProjectView* s_poView = new CProjectView(CProject::oGlobal());
    return *s_poView;
}

} // namespace Kv
