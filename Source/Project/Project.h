#pragma once

// The one project of the running process: the recipe the user edits, the printer, material,
// printing profile and layer thickness it is built for, the free-form project properties,
// the main result of the last recipe run, the geometry shaper steps put on display as
// previews, the saved camera view, and whether the project changed since it was saved. It
// takes the text commands addressed to "Project", changes itself through undoable actions
// on its own action stack, runs copies of its recipe on its recipe thread, and tells its
// receivers of changes (2), the recipe thread's start (3), added previews (4) and the
// thread's end (5).
//
// Locks, none held while a recipe runs:
// - the recipe's own read-write locks guard its content and its returns;
// - m_oSetupMutex guards the printing setup, the camera and the property map. It is held
//   only to copy a value in or out, never while calling out, so that every reader (app
//   threads, the recipe thread, the display) sees whole values while the action stack's
//   thread changes them;
// - m_oMainResultMutex (recursive) guards the main result and its digest;
// - m_oPreviewLock (read-write, recursive per thread) guards the previews and their flags;
// - m_oRecipeThreadMutex (recursive) guards starting and restarting the recipe thread and
//   its run flags.
// Two of them are held together only by UpdateDensityMainResult (the caller's write access
// to the recipe returns, then the main-result mutex) and StartRecipeThread (the thread
// mutex, then the preview lock, to mark the previews on show as an earlier run's); nothing
// takes them in the other order.

#include "DensityField/VoxelSize.h"
#include "Framework/Recipe.h"
#include "Math/AxisAlignedBox.h"
#include "Mesh/AlignmentHeuristic.h"
#include "Mesh/Assembly.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Broadcaster.h"
#include "Runtime/CommandExecutor.h"
#include "Undo/Action.h"
#include "Undo/ActionStack.h"
#include "Viewport/Camera.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

class YCommand;

namespace Kv
{

class CDensityInstance;
class CGeometryInstance;
class CRecipeStep;

class CProject : public YBroadcaster, public IYCommandExecutor
{
public:
    // Messages the project broadcasts.
    static constexpr EMessage eProjectChanged = IProjectView::eProjectChanged;
    static constexpr EMessage eRecipeThreadStarted = IProjectView::eRecipeThreadStarted;
    static constexpr EMessage ePreviewAdded = IProjectView::ePreviewAdded;
    static constexpr EMessage eRecipeThreadFinished = IProjectView::eRecipeThreadFinished;

    using TPreviewList = IProjectView::TPreviewList;

    // Scoped access to the main result: holds m_oMainResultMutex while the last copy of the
    // pointer poAccessMainResult handed out lives. One thread may hold several.
    class CAccessMainResult : public IProjectView::IMainResult
    {
    public:
        explicit CAccessMainResult(const CProject* poProject) : m_poProject(poProject) {}
        virtual ~CAccessMainResult() = default;
        // The main result (empty when there is none) and its content digest.
        const std::shared_ptr<COperandVector>& poMainResult() const override
        {
            return m_poProject->m_poMainResult;
        }
        const QString& strResultHash() const override { return m_poProject->m_strResultHash; }

    private:
        const CProject* m_poProject;
    };

    // Read access to the preview list while it lives (the display walks the list under it).
    class CReadAccessPreviewGeometry : public IProjectView::IPreviews
    {
    public:
        explicit CReadAccessPreviewGeometry(const CProject* poProject);
        // The lock's wait is reported under the caller's source file and line.
        CReadAccessPreviewGeometry(const CProject* poProject, const char* pszFile, int iLine);
        virtual ~CReadAccessPreviewGeometry();
        CReadAccessPreviewGeometry(const CReadAccessPreviewGeometry&) = delete;
        CReadAccessPreviewGeometry& operator=(const CReadAccessPreviewGeometry&) = delete;
        const TPreviewList& aPreviewGeometry() const override { return m_poProject->m_aPreviewGeometry; }

    private:
        const CProject* m_poProject;
        YReadWriteMutex::CReadLock m_oReadLock;
    };

    // The printer, material, printing profile and chosen layer thickness (0: the material
    // and printer decide), read and written as one.
    struct SPrintingSetup
    {
        std::shared_ptr<CPrinter> poPrinter;
        std::shared_ptr<CMaterial> poMaterial;
        QString strPrintingProfile;
        double dLayerThickness = 0;
    };

    // Replaces the recipe's steps with the shaper calls of a recipe text; undoable.
    class CSetRecipeAction : public YAction
    {
    public:
        // Statements that call no shaper go to poCommands when given, else they are
        // reported. Null custom data leaves it empty.
        CSetRecipeAction(CRecipe* poRecipe, const QString& strRecipe, const QByteArray* poCustomData,
                         std::list<YCommand>* poCommands);

        void Perform(IYActionProgress* poProgress) override;
        void Restore(IYActionProgress* poProgress) override;
        uint64_t lnApproxRAMUsage() const override;

    private:
        CRecipe* m_poRecipe;
        QString m_strRecipe;
        QByteArray m_oCustomData;
        std::list<YCommand>* m_poCommands;
        std::vector<std::shared_ptr<CRecipeStep>> m_oSavedSteps;
        QByteArray m_oSavedCustomData;
    };

    // Changes printer, material, printing profile and chosen layer thickness; undoable. Undo
    // also restores the property map as it was when the change was performed.
    class CChangePrintingSetupAction : public YAction
    {
    public:
        CChangePrintingSetupAction(std::shared_ptr<CPrinter> poPrinter, std::shared_ptr<CMaterial> poMaterial,
                                   const QString& strPrintingProfile, double dLayerThickness);

        void Perform(IYActionProgress* poProgress) override;
        void Restore(IYActionProgress* poProgress) override;
        uint64_t lnApproxRAMUsage() const override { return 136; }

    private:
        SPrintingSetup m_oNew;
        SPrintingSetup m_oOld;
        std::map<QString, QString> m_mapSavedProperties;
    };

    // Reads a project file in Prepare and installs it in Perform: printer (by model among
    // the installed profiles), material, printing profile, layer thickness, camera,
    // properties and recipe; the file becomes an asset provider. A file that is no project
    // file, or whose manifest breaks off, is reported and changes nothing.
    class COpenProjectFileAction : public YAction
    {
    public:
        explicit COpenProjectFileAction(const QString& strPath);
        bool bUndoable() const override { return false; }
        void Prepare(IYActionProgress* poProgress) override;
        void Perform(IYActionProgress* poProgress) override;

    private:
        QString m_strPath;
        std::shared_ptr<CPrinter> m_poPrinter;
        std::shared_ptr<CMaterial> m_poMaterial;
        std::shared_ptr<CRecipe> m_poRecipe;
        QString m_strPrintingProfile;
        double m_dLayerThickness = 0;
        std::map<QString, QString> m_mapProperties;
        CCamera m_oCamera;
        // Read and kept; it has no effect.
        bool m_bShowSupport = false;
    };

    // Saves the project to its path (ProjectFileActions.cpp). The file is built beside the
    // path, read back and renamed over it: a save that fails leaves the former file as it
    // was, reported, and the project unmarked.
    class CSaveProjectFileAction : public YAction
    {
    public:
        explicit CSaveProjectFileAction(const QString& strPath);
        bool bUndoable() const override { return false; }
        void Perform(IYActionProgress* poProgress) override;
        // True when the file was replaced; the project is then marked as saved and the
        // saved file is its one asset provider.
        bool bSave() const;

    private:
        QString m_strPath;
    };

    // Runs an import shaper (the command's first argument, its arguments after it) on a copy
    // of the recipe and tells the app of a successful import; the project does not change.
    class CCallInputShaperAction : public YAction
    {
    public:
        explicit CCallInputShaperAction(std::shared_ptr<YCommand> poCommand);
        ~CCallInputShaperAction() override;
        bool bUndoable() const override { return false; }
        void Perform(IYActionProgress* poProgress) override;

    private:
        std::shared_ptr<YCommand> m_poCommand;
    };

    // Hands operand i of the main result to an output shaper (arguments: unused, i, shaper,
    // the shaper's arguments) on a copy of the recipe, after the recipe thread has ended.
    class CCallOutputShaperAction : public YAction
    {
    public:
        explicit CCallOutputShaperAction(std::shared_ptr<YCommand> poCommand);
        ~CCallOutputShaperAction() override;
        bool bUndoable() const override { return false; }
        void Perform(IYActionProgress* poProgress) override;

    private:
        std::shared_ptr<YCommand> m_poCommand;
    };

    // The process-wide project, built on first use.
    static CProject& oGlobal();

    CProject();
    ~CProject() override;

    // The commands addressed to the project (see ProjectCommands.cpp).
    void ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment) override;

    // Back to a new project on the first printer of the first family (profiles are loaded
    // when none are): its default material and profile, voxel size, print volume and camera;
    // an empty recipe; the previews released (interactive runs). The other properties, the
    // main result, the chosen layer thickness, the camera rotation and the file stay.
    void Reset();
    // Reloads the profiles and selects the printer of the same model (else the first), the
    // material of the same id, else name, else the default; broadcasts 2.
    void ProfilesChanged();

    // The printing setup, as one copy, and its parts.
    SPrintingSetup oPrintingSetup() const;
    void SetPrintingSetup(const SPrintingSetup& oSetup);
    std::shared_ptr<CPrinter> poPrinter() const;
    std::shared_ptr<CMaterial> poMaterial() const;
    QString strPrintingProfile() const;
    // The chosen thickness, else the material's "layerThickness", else the printer's default.
    double dLayerThickness() const;
    // The material's "alignment", else the printer's.
    EAlignmentHeuristic eAlignmentHeuristic() const;
    // The printer's "openMeshPolicy" / "nonManifoldMeshPolicy"; an unknown text is reported
    // and gives close / fuzzy.
    CAssembly::EOpenMeshPolicy eDefaultOpenMeshPolicy() const;
    CAssembly::ENonManifoldMeshPolicy eDefaultNonManifoldMeshPolicy() const;
    // The print volume less the material's "minimalElevation" (bottom) and
    // "minimalDistanceToWall" (sides).
    TYAxisAlignedBox<float> oAdjustedPrintVolume() const;

    // The saved view, as a copy.
    CCamera oCamera() const;
    void SetCamera(const CCamera& oCamera);
    // Target and distance from the print volume, also as the camera's saved defaults.
    void ResetCameraDistance();

    QString strProjectFile() const;
    void SetProjectFile(const QString& strPath);

    // Properties: keys are compared lower-cased; values are kept as given. A key that cannot
    // name an attribute of the project file, or a value it cannot carry, is refused with an
    // error that names it; the properties stay as they were.
    void SetProperty(const QString& strKey, const QString& strValue);
    QString strGetProperty(const QString& strKey, const QString& strDefault) const;
    double dGetProperty(const QString& strKey, double dDefault) const;
    bool bGetProperty(const QString& strKey, bool bDefault) const;
    // A copy of the whole map (lower-cased keys), and its replacement.
    std::map<QString, QString> mapProperties() const;
    void SetProperties(const std::map<QString, QString>& mapProperties);
    // Every property into the global variable of its name (made when missing), and every
    // global "project.*" variable into the properties.
    void UpdateVariablesFromProperties();
    void UpdatePropertiesFromVariables();

    // The property "VoxelsPerUnit" (%g) and the recipe's voxel size.
    void SetVoxelsPerUnit(float fVoxelsPerUnit);
    void SetVoxelSize(float fVoxelSize) { SetVoxelsPerUnit(1.0f / fVoxelSize); }
    // "VoxelsPerUnit" as a number; 0 when absent or not a number.
    float fVoxelsPerUnit() const;
    // The recipe's voxel size, read under its lock.
    CVoxelSize oVoxelSize() const;

    // Replace the recipe through a CSetRecipeAction on this stack (200 ms time-out): the
    // first keeps the custom data and reports statements that call no shaper, the second
    // hands them to poCommands.
    void SetRecipe(const QString& strRecipe, const QByteArray& oCustomData, bool bTemporary);
    void SetRecipe(const QString& strRecipe, std::list<YCommand>* poCommands, bool bTemporary);

    CRecipe& oRecipe() { return m_oRecipe; }

    // The recipe thread: runs copies of the recipe until stopped.
    void StartRecipeThread() const;
    void StopRecipeThread() const;
    void RestartRecipeThread() const;
    void WaitForRecipeThread() const;
    bool bRecipeThreadRunning() const { return m_bRecipeThreadRunning; }
    // Whether the caller is the recipe thread (a shaper's body): waiting for the thread
    // there would never end.
    bool bOnRecipeThread() const { return m_oRecipeThreadId.load() == std::this_thread::get_id(); }

    // The main result, locked while the token lives.
    std::shared_ptr<CAccessMainResult> poAccessMainResult() const;
    // Appends a density operand sharing the instance's field to the recipe returns (the
    // caller holds their write access) and to the main result, and shows the instance.
    void UpdateDensityMainResult(const std::shared_ptr<CDensityInstance>& poInstance,
                                 const std::shared_ptr<CRecipe::CWriteAccessReturns>& poReturns);
    // Empties the recipe returns and drops the main result; shows no density.
    void ClearDensityMainResult(const std::shared_ptr<CRecipe::CWriteAccessReturns>& poReturns);
    // Whether the main result's first density operand holds a field, and a new instance over
    // it (reported and empty when there is none).
    bool bHasPreviewedDensity() const;
    std::shared_ptr<CDensityInstance> oGetPreviewedDensity() const;
    // Stores the operand as return value nIndex of the project recipe.
    void Return(int nIndex, std::shared_ptr<IOperand> poOperand);

    // Previews: removals wait for the next update (the next AddPreviewGeometry, or the end of
    // a recipe run that was not stopped), so a run replaces the former run's previews.
    void AddPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance);
    void ClearPreviewGeometry();
    void ClearSpecificPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance);
    void RestorePreviewGeometry();
    // Applies the pending removals now, under the preview write lock, and broadcasts 4.
    void UpdatePreviewGeometryNow();
    // A read access to the preview list, held while the last copy lives; the lock
    // diagnostics name the caller's file and line.
    std::shared_ptr<CReadAccessPreviewGeometry> oReadAccessPreviewGeometry(const char* pszFile,
                                                                           int iLine) const;
    // The selected previews in list order, then the other previews with the content of one
    // of them, in list order.
    void FindSelectedAndClones(TPreviewList& aOut) const;

    // Modified since saved or opened: with no saved digest yet, when the recipe has a step.
    bool bWasModified() const;
    void MarkAsUnmodified() const;

    // Set by the main window's "AbortCurrentAction"; handed to the running action through
    // the progress display.
    void RequestAbort() { m_bAbortRequested = true; }

    // The project's undo history: every change of the project runs through it, its progress
    // shown by the project (the app's progress bar).
    YActionStack& oActionStack() { return m_oActionStack; }
    // The history's operations under the names callers know them by.
    void DoAction(std::shared_ptr<YAction> poAction, unsigned nTimeoutMs, bool bTemporary)
    {
        m_oActionStack.DoAction(std::move(poAction), nTimeoutMs, bTemporary);
    }
    void Undo(unsigned nTimeoutMs) { m_oActionStack.Undo(nTimeoutMs); }
    void Redo(unsigned nTimeoutMs) { m_oActionStack.Redo(nTimeoutMs); }
    void PurgeRedoSteps() { m_oActionStack.PurgeRedoSteps(); }
    void WaitUntilIdle() { m_oActionStack.WaitUntilIdle(); }
    void SetIdleSuspended(bool bSuspended) { m_oActionStack.SetIdleSuspended(bSuspended); }
    void ResumeIdle() { m_oActionStack.ResumeIdle(); }
    float fIdleSeconds() { return m_oActionStack.fIdleSeconds(); }
    bool bBusy() { return m_oActionStack.bBusy(); }
    int nQueuedRuns() { return m_oActionStack.nQueuedRuns(); }
    std::deque<std::shared_ptr<YAction>> aSteps(size_t* pnPosition = nullptr)
    {
        return m_oActionStack.aSteps(pnPosition);
    }

protected:
    // Shows the running action's progress through the app (ProjectProgress.cpp).
    void DisplayProgress(const QString& strText, float fProgress, std::atomic<bool>* pbAbort);
    void HideProgress();

private:
    // The history with the project's progress display.
    class CActionStack : public YActionStack
    {
    public:
        explicit CActionStack(CProject& oProject) : m_oProject(oProject) {}
        // The project joins the memory budget with its history once it is complete, and
        // leaves it first when it goes.
        void JoinBudget() { RegisterWithBudget(); }
        void LeaveBudget() { UnregisterFromBudget(); }

    protected:
        void DisplayProgress(const QString& strText, float fProgress, std::atomic<bool>* pbAbort) override
        {
            m_oProject.DisplayProgress(strText, fProgress, pbAbort);
        }
        void HideProgress() override { m_oProject.HideProgress(); }

    private:
        CProject& m_oProject;
    };

    void RecipeThreadFn() const;
    // Applies pending preview removals; the caller holds the preview write lock.
    void UpdateClearedPreviewGeometry() const;
    // Releases removed previews: their display objects on the main thread when the run is
    // interactive, else at once.
    static void ReleasePreviews(TPreviewList aRemoved);
    // Step 3 of Reset for the printer: target and distance, also as saved defaults.
    void ResetCameraTo(const std::shared_ptr<CPrinter>& poPrinter);
    void BroadcastChanged() { Broadcast(eProjectChanged); }
    // SetPrinter, SetMaterial, SetPrintingProfile and SetLayerThickness: checks, then the
    // printing-setup action inside a complex action (ProjectCommands.cpp).
    void ChangePrintingSetup(const QString& strName, const QStringList& astrArguments);

    // The progress recipe runs report to; its abort answer is the recipe thread's stop flag.
    class CStopProgress : public IYActionProgress
    {
    public:
        void ActionProgress(float) override {}
        bool bAbortAction() const override { return m_bStop; }
        std::atomic<bool> m_bStop{false};
    };

    // The recipe thread is started from const callers (queries); its state is mutable.
    // First of the members, so it goes last: its steps refer to the recipe and the setup.
    CActionStack m_oActionStack{*this};
    mutable CRecipe m_oRecipe;
    mutable CStopProgress m_oRecipeProgress;
    mutable std::atomic<bool> m_bRecipeThreadRunning{false};
    mutable std::atomic<bool> m_bRecipeRunning{false};
    mutable std::atomic<bool> m_bRestartRequested{false};
    mutable std::atomic<std::thread::id> m_oRecipeThreadId{};
    mutable std::recursive_mutex m_oRecipeThreadMutex;
    std::shared_ptr<std::mutex> m_poRecipeDoneMutex = std::make_shared<std::mutex>();
    mutable std::condition_variable m_oRecipeDone;

    // Guarded by m_oSetupMutex.
    mutable std::mutex m_oSetupMutex;
    QString m_strProjectFile;
    SPrintingSetup m_oSetup;
    CCamera m_oCamera;
    std::map<QString, QString> m_mapProperties;

    // Guarded by m_oMainResultMutex.
    mutable std::recursive_mutex m_oMainResultMutex;
    mutable std::shared_ptr<COperandVector> m_poMainResult;
    mutable QString m_strResultHash;
    mutable QString m_strSavedHash;

    // Guarded by m_oPreviewLock.
    mutable YReadWriteMutex m_oPreviewLock;
    mutable TPreviewList m_aPreviewGeometry;
    mutable bool m_bPreviewCurrent = false;
    mutable bool m_bPreviewClearAll = false;
    mutable std::unordered_set<QString> m_setClearedPreviews;

    // The progress display state; written by the action stack's thread only.
    QString m_strProgressText;
    float m_fProgress = 0;
    bool m_bAbortButtonShown = false;
    std::atomic<bool> m_bAbortRequested{false};
};

} // namespace Kv
