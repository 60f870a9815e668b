/*
 * Drives the process-wide project object through parsed statements and direct calls, then compares
 * its properties, recipe steps, broadcasts, errors and log lines. Two recording shapers,
 * registered during static initialization, append the value they ran with to a mutex-guarded list,
 * which the recipe thread test empties before a run and reads after waiting for it. The tests
 * share one global project, so properties and steps outlive the test that set them. Steps are read
 * after WaitUntilIdle, and run results after WaitForRecipeThread.
 */
#include "Project/Project.h"

#include "Framework/RecipeStep.h"
#include "Framework/ValueParameters.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ShaperFactory.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace Kv;

namespace
{

// The values the test steps ran with, in run order.
std::mutex s_oRunsMutex;
// Guarded by s_oRunsMutex while steps append to it; the test clears and reads it with no run under
// way.
QStringList s_astrRuns;

// The base is a parameter so that one body serves as a filter and as an output shaper. The recipe
// thread test needs both kinds, because the last output step decides how far a run goes.
template <class TBase> class CRecordingStep : public TBase
{
public:
    TShaperParameterList aGetParameters() override
    {
        // With this single parameter, ProjectTestFilter(1) binds and ProjectTestFilter(1, 2, 3)
        // does not, which the SetRecipe test relies on.
        return {std::make_shared<CFloatEditBoxParameter>("fValue", "Value", 0.0f, 1, "")};
    }
    bool bProduceResult(const YEnvironment& oArguments, CRecipe*, IYActionProgress*) override
    {
        std::lock_guard oGuard(s_oRunsMutex);
        // A "?" in the list means the step ran without fValue in its arguments.
        s_astrRuns << oArguments.strGetVariable("fValue", "?");
        return true;
    }
};
const TestSupport::CShaperFactory<CRecordingStep<IFilter>> s_oFilter(SHAPER_TYPE_FILTER, "ProjectTestFilter");
const TestSupport::CShaperFactory<CRecordingStep<IOutputShaper>> s_oOutput(SHAPER_TYPE_OUTPUT,
                                                                           "ProjectTestOutput");

// Counts the project's broadcasts by message.
class CMessageCounter : public IYReceiver
{
public:
    // Counting starts here, so broadcasts sent before a counter is built are not in its numbers.
    CMessageCounter() { CProject::oGlobal().AddReceiver(this); }
    // Disconnects before the object is gone; otherwise the global project, which outlives the
    // counter, would still have it as a receiver.
    ~CMessageCounter() override { DisconnectAll(); }
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override
    {
        // The cast brings both sides to the same base pointer type, so the comparison is by
        // identity of the broadcaster.
        if (poSender == static_cast<YBroadcaster*>(&CProject::oGlobal()))
            ++aiCount[eMessage];
    }
    // Indexed by the message's enum value, which must therefore lie in 0 to 5. Atomic, so a
    // broadcast from another thread can be counted without a lock.
    std::atomic<int> aiCount[6] = {};
};

// ASSERT_TRUE needs a void function and returns from this helper only: after a statement that does
// not parse, the calling test goes on.
void Execute(const QString& strStatement)
{
    const std::shared_ptr<YCommand> poCommand = YCommand::poParse(strStatement, "Project");
    ASSERT_TRUE(poCommand) << strStatement.toStdString();
    CProject::oGlobal().ExecuteCommand(*poCommand, nullptr);
}

QStringList astrStepNames()
{
    QStringList astr;
    for (const auto& poStep : CProject::oGlobal().oRecipe().m_oSteps)
        astr << poStep->oCommand().strCommand();
    return astr;
}

} // namespace

TEST(Project, CommandChecksAndMessages)
{
    struct SCase
    {
        const char* szStatement;
        const char* szError;
    };
    // Each row must give exactly one error. Zero, a negative number, a word and nan share one
    // message, and "setvoxelsperunit" shows that a command is found in any letter case while the
    // message keeps its own spelling.
    const SCase aCases[] = {
        {"SetVoxelsPerUnit()", "SetVoxelsPerUnit: missing argument."},
        {"setvoxelsperunit(0)", "SetVoxelsPerUnit: expected a positive number of voxels per unit."},
        {"SetVoxelsPerUnit(-3)", "SetVoxelsPerUnit: expected a positive number of voxels per unit."},
        {"SetVoxelsPerUnit(ten)", "SetVoxelsPerUnit: expected a positive number of voxels per unit."},
        {"SetVoxelsPerUnit(nan)", "SetVoxelsPerUnit: expected a positive number of voxels per unit."},
        {"setProperty(key)", "setProperty: Missing argument(s)"},
        {"OverrideMaterialProperty(key)", "OverrideMaterialProperty: Missing argument(s)"},
        {"ClearOverriddenProperty()", "ClearOverriddenProperty: Missing argument"},
        {"Frobnicate(1)", "Unknown command: Frobnicate"},
    };
    CProject& oProject = CProject::oGlobal();
    // A known starting value, so that the check after the loop can tell whether a refused
    // statement still changed it.
    oProject.SetVoxelsPerUnit(10.0f);
    for (const SCase& o : aCases)
    {
        // A new recorder for each row keeps the errors of earlier rows out of the comparison.
        TestSupport::CErrorRecorder oErrors;
        Execute(o.szStatement);
        EXPECT_EQ(oErrors.astrErrors, QStringList{o.szError}) << o.szStatement;
    }
    // Nothing changed on the way.
    EXPECT_EQ(oProject.strGetProperty("VoxelsPerUnit", ""), "10");
    // The statements with "key" and no value must fail before an entry is made for it.
    EXPECT_FALSE(oProject.mapProperties().count("key"));
}

TEST(Project, CommandEffects)
{
    CProject& oProject = CProject::oGlobal();
    CMessageCounter oMessages;
    TestSupport::CErrorRecorder oErrors;
    // If "$x" were replaced anywhere below, the text "resolved" would show up in place of "$x".
    YEnvironment::oGlobal().poVariable("x", true)->SetValue("resolved");

    Execute("SetVoxelsPerUnit(2.5)");
    EXPECT_EQ(oProject.strGetProperty("voxelsperunit", ""), "2.5");
    EXPECT_EQ(oProject.oVoxelSize().m_fVoxelsPerUnit, 2.5f);
    EXPECT_EQ(oProject.fVoxelsPerUnit(), 2.5f);
    // The size is the reciprocal of the density of voxels: 0.5 units per voxel gives 1 / 0.5 = 2
    // voxels per unit.
    oProject.SetVoxelSize(0.5f);
    EXPECT_EQ(oProject.strGetProperty("VoxelsPerUnit", ""), "2");

    // Keys and values are taken as written, "$" and all; keys in any letter case.
    Execute("SetProperty($x, $x)");
    EXPECT_EQ(oProject.strGetProperty("$X", ""), "$x");
    Execute("SetProperty(Name, a)");
    EXPECT_EQ(oProject.strGetProperty("NAME", ""), "a");

    Execute("OverrideMaterialProperty(Density, $x)");
    EXPECT_EQ(oProject.oRecipe().strOverriddenProperty("density", ""), "$x");
    Execute("ClearOverriddenProperty(DENSITY)");
    // The fallback "none" differs from an empty text, so an override left behind as empty would be
    // noticed.
    EXPECT_EQ(oProject.oRecipe().strOverriddenProperty("density", "none"), "none");
    // Covers everything since oMessages was built, the direct SetVoxelSize call included.
    EXPECT_EQ(oMessages.aiCount[2], 2);
    EXPECT_TRUE(oErrors.astrErrors.isEmpty()) << oErrors.astrErrors.join('\n').toStdString();
}

TEST(Project, BooleanProperties)
{
    CProject& oProject = CProject::oGlobal();
    // "FALSE" and "0" must win over the fallback of true passed below; "no" and the empty text end
    // up true.
    const std::pair<const char*, bool> aCases[] = {{"FALSE", false}, {"0", false}, {"no", true}, {"", true}};
    for (const auto& [szValue, bExpected] : aCases)
    {
        oProject.SetProperty("Flag", szValue);
        EXPECT_EQ(oProject.bGetProperty("flag", true), bExpected) << szValue;
    }
    EXPECT_EQ(oProject.dGetProperty("absent", 4.5), 4.5);
    oProject.SetProperty("Flag", "x1");
    // A text that is not a number is treated like a missing key: "x1" gives the fallback 4.5.
    EXPECT_EQ(oProject.dGetProperty("flag", 4.5), 4.5);
}

TEST(Project, SetRecipeKeepsShaperStepsAndHandsBackTheRest)
{
    CProject& oProject = CProject::oGlobal();
    std::list<YCommand> aCommands;
    oProject.SetRecipe("SetVoxelsPerUnit(5); ProjectTestFilter(1); Other(2); ProjectTestOutput(3);",
                       &aCommands, false);
    // SetRecipe may leave work pending, so the steps are read once the project is idle.
    oProject.WaitUntilIdle();
    EXPECT_EQ(astrStepNames(), (QStringList{"ProjectTestFilter", "ProjectTestOutput"}));
    ASSERT_EQ(aCommands.size(), 2u);
    EXPECT_EQ(aCommands.front().strCommand(), "SetVoxelsPerUnit");
    // The statement names no receiver; it comes back addressed to "Project".
    EXPECT_EQ(aCommands.front().strReceiver(), "Project");
    EXPECT_EQ(aCommands.back().strCommand(), "Other");

    // Without a list the other statements are reported, one by one; a failed binding
    // drops its step.
    {
        TestSupport::CErrorRecorder oErrors;
        oProject.SetRecipe("Other(1); ProjectTestFilter(2); Another(); ProjectTestFilter(1, 2, 3);", "data",
                           false);
        oProject.WaitUntilIdle();
        // Two errors come from the unknown names and at least one from the filter given three
        // arguments. Stopping here also keeps the indexing below within the list.
        ASSERT_GE(oErrors.astrErrors.size(), 3);
        EXPECT_EQ(oErrors.astrErrors[0], "SetRecipe: Unknown shaper: Other");
        EXPECT_EQ(oErrors.astrErrors[1], "SetRecipe: Unknown shaper: Another");
        EXPECT_EQ(astrStepNames(), QStringList{"ProjectTestFilter"});
        EXPECT_EQ(oProject.oRecipe().m_oCustomData, "data");
    }
    // Undo brings the former steps and custom data back.
    oProject.Undo(1000);
    oProject.WaitUntilIdle();
    EXPECT_EQ(astrStepNames(), (QStringList{"ProjectTestFilter", "ProjectTestOutput"}));
    EXPECT_EQ(oProject.oRecipe().m_oCustomData, "");
}

TEST(Project, RecipeThreadRunsUpToTheLastOutputStep)
{
    CProject& oProject = CProject::oGlobal();
    struct SCase
    {
        const char* szRecipe;
        QStringList astrRuns;
    };
    // In the first row the filter with 3 follows the last output step and is not run. The second
    // row has no output step, so no step runs, yet the thread still starts, broadcasts and logs
    // its end.
    const SCase aCases[] = {
        {"ProjectTestFilter(1); ProjectTestOutput(2); ProjectTestFilter(3);", {"1", "2"}},
        {"ProjectTestFilter(1); ProjectTestFilter(2);", {}},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szRecipe);
        oProject.SetVoxelsPerUnit(8.0f);
        oProject.SetRecipe(o.szRecipe, QByteArray(), false);
        oProject.WaitUntilIdle();
        // Emptied after the project is idle and before the thread starts, so the comparison sees
        // this run's values alone.
        s_astrRuns.clear();
        // Built after the recipe is set, which keeps the broadcasts of the setup out of the
        // counts.
        CMessageCounter oMessages;
        TestSupport::CLogCapture oLog;
        oProject.StartRecipeThread();
        oProject.StartRecipeThread(); // runs already: nothing
        // The list, the counts and the log are complete only after this returns.
        oProject.WaitForRecipeThread();
        EXPECT_EQ(s_astrRuns, o.astrRuns);
        // One each of messages 3 and 5, although the thread was asked to start twice.
        EXPECT_EQ(oMessages.aiCount[3], 1);
        EXPECT_EQ(oMessages.aiCount[5], 1);
        const std::vector<std::string> aRecipe = oLog.aTexts("Recipe");
        ASSERT_EQ(aRecipe.size(), 2u);
        EXPECT_EQ(aRecipe[0], "Processing recipe with a voxel size of 8.00 voxels per unit.");
        // The duration varies, so only the beginning is compared: rfind with position 0 can match
        // nowhere but at the start.
        EXPECT_EQ(aRecipe[1].rfind("Recipe thread finished after ", 0), 0u);
        // One line for each step that ran: two for the first row, none for the second.
        EXPECT_EQ(oLog.aTexts("RecipeStep").size(), std::size_t(o.astrRuns.size()));
    }
}
