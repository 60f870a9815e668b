#pragma once

// The one project of the running process: the recipe the user edits, the free-form project
// properties, and the thread that runs copies of the recipe. It takes the text commands
// addressed to "Project", changes itself through undoable actions on its own action stack,
// and tells its receivers of changes (2), the recipe thread's start (3) and end (5).
//
// Locks: the recipe's own read-write lock guards its content (the recipe thread copies it
// under the read lock, recipe actions replace it under the write lock);
// m_oRecipeThreadMutex guards starting and restarting the thread and the two run flags.
// The property map has no lock: it is changed by the thread that executes project
// commands, one at a time.

#include "DensityField/VoxelSize.h"
#include "Executors/CSharpExecutor.h"
#include "Framework/Recipe.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Broadcaster.h"
#include "Runtime/CommandExecutor.h"
#include "Undo/Action.h"
#include "Undo/ActionStack.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class YCommand;

namespace Kv
{

class CRecipeStep;

class CProject : public CSharpExecutor, public YBroadcaster, public IYCommandExecutor, public YActionStack
{
public:
    // Messages the project broadcasts.
    static constexpr EMessage eProjectChanged = EMessage(2);
    static constexpr EMessage eRecipeThreadStarted = EMessage(3);
    static constexpr EMessage eRecipeThreadFinished = EMessage(5);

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

    // The process-wide project, built on first use.
    static CProject& oGlobal();

    CProject();
    ~CProject() override;

    // The commands addressed to the project (see ProjectCommands.cpp).
    void ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment) override;

    // Properties: keys are compared lower-cased; values are kept as given.
    void SetProperty(const QString& strKey, const QString& strValue);
    QString strGetProperty(const QString& strKey, const QString& strDefault) const;
    double dGetProperty(const QString& strKey, double dDefault) const;
    bool bGetProperty(const QString& strKey, bool bDefault) const;
    const std::map<QString, QString>& mapProperties() const { return m_mapProperties; }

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

protected:
    void DisplayProgress(const QString& strText, float fProgress, std::atomic<bool>* pbAbort) override;
    void HideProgress() override;

private:
    void RecipeThreadFn() const;

    // The progress recipe runs report to; its abort answer is the recipe thread's stop flag.
    class CStopProgress : public IYActionProgress
    {
    public:
        void ActionProgress(float) override {}
        bool bAbortAction() const override { return m_bStop; }
        std::atomic<bool> m_bStop{false};
    };

    // The recipe thread is started from const callers (queries); its state is mutable.
    mutable CRecipe m_oRecipe;
    mutable CStopProgress m_oRecipeProgress;
    mutable std::atomic<bool> m_bRecipeThreadRunning{false};
    mutable std::atomic<bool> m_bRecipeRunning{false};
    mutable std::atomic<bool> m_bRestartRequested{false};
    mutable std::recursive_mutex m_oRecipeThreadMutex;
    std::map<QString, QString> m_mapProperties;
};

} // namespace Kv
