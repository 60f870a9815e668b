// The project's commands: argument checks and their messages, the commands that change the
// project at once, and the import and export through shapers outside the recipe.

#include "Project/Project.h"

#include "Executors/CSharpExecutor.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "support/ErrorRecorder.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ShaperFactory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace Kv;

namespace
{

// What the managed side was called with, as "Class.Method(first text)". The progress display's
// calls are left out: they come only when an action outlasts the history's wait, which the
// machine's load decides, not the command.
std::mutex s_oManagedMutex;
// Appended to under s_oManagedMutex, since calls can come from other threads. SetUp empties it for
// each test.
QStringList s_astrManagedCalls;

// Both the class and the method must match, so other CallbacksInternal calls, such as
// OnFileImportSuccess, are still recorded.
bool bProgressDisplayCall(const CSharpExecutor::SCallBlock& o)
{
    // Built on the first call; C++ makes that initialisation happen once even when several threads
    // arrive together.
    static const QStringList astrMethods{"BeginProgress",   "SetProgressText", "SetProgress",
                                         "ShowAbortButton", "HideAbortButton", "EndProgress"};
    return QLatin1String(o.szClass) == QLatin1String("CallbacksInternal") &&
           astrMethods.contains(QLatin1String(o.szMethod));
}

// Installed by SetUp as the entry function, it gets each call as an SCallBlock and always answers
// 0.
int iRecordManagedCall(void* pBlock, int)
{
    const auto* po = static_cast<const CSharpExecutor::SCallBlock*>(pBlock);
    if (bProgressDisplayCall(*po))
        return 0;
    std::lock_guard oGuard(s_oManagedMutex);
    // A call without texts can have a null ppszStrings and is then written with empty brackets.
    // Only the first text is kept, so later arguments don't show in the expected strings.
    s_astrManagedCalls
        << QString("%1.%2(%3)").arg(po->szClass, po->szMethod, po->ppszStrings ? po->ppszStrings[0] : "");
    return 0;
}

// An operand item that is nothing but its text. Both hashes return that text, so the output shaper
// can tell from strHash() which operand it was handed.
class CCommandsTestItem : public IOperand::IItem
{
public:
    explicit CCommandsTestItem(const QString& str) : m_str(str) {}
    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_VALUE; }
    uint64_t lnApproxRAMUsage() const override { return 0; }
    QString strHash() const override { return m_str; }
    std::shared_ptr<IItem> pxDuplicate() const override { return std::make_shared<CCommandsTestItem>(*this); }
    QString strContentHash() const override { return m_str; }
    QString m_str;
};

// Gives the operand exactly one item, which the output shaper later reads with at(0).
std::shared_ptr<IOperand> poCommandsTestOperand(const QString& str)
{
    std::shared_ptr<IOperand> po = IOperand::poCreateForType(IOperand::OPERAND_TYPE_VALUE);
    po->m_apoItems.push_back(std::make_shared<CCommandsTestItem>(str));
    return po;
}

// Imports the file named by its argument when it exists.
class CCommandsTestImport : public IFilter
{
public:
    // The parameter name here must stay the same as the one bProduceResult asks for.
    QString strSignature() override { return QStringLiteral("string strFile"); }
    QString strReturnTypes() override { return QStringLiteral("operand"); }
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*) override
    {
        QString strFile;
        if (!poRecipe->bGetStringArgument(oArguments, "CommandsTestImport", "strFile", strFile))
            return false;
        // A missing file and an empty one both read as no bytes, so either fails the import. A
        // test that wants success has to write some content first.
        if (TestSupport::abReadFile(strFile).isEmpty())
            return false;
        // The result is left in the recipe's stored operands under this key, not written as a
        // return value as the output shaper does.
        poRecipe->m_oStoredOperands["__import"] = poCommandsTestOperand(strFile);
        return true;
    }
};

// In a recipe run, returns two operands; called for an export, records what it exports.
std::mutex s_oExportMutex;
QStringList s_astrExported;

// Has two roles, told apart by whether the recipe holds an operand named "__export". Tests first
// run it in a recipe to produce results, then call it through CallOutputShaper to export one of
// them.
class CCommandsTestOutput : public IOutputShaper
{
public:
    // The default for strTarget lets the recipe step pass just one argument, as in
    // CommandsTestOutput(run).
    QString strSignature() override { return QStringLiteral("string strOperand, string strTarget = none"); }
    QString strReturnTypes() override { return QString(); }
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*) override
    {
        const std::shared_ptr<IOperand> poExport = poRecipe->poFindOperand("__export");
        if (!poExport)
        {
            auto poReturns = poRecipe->poWriteReturns(__FILE__, __LINE__);
            // The return positions are what the second argument of CallOutputShaper selects: 0
            // gives "first" and 1 gives "second".
            poReturns->SetReturn(0, poCommandsTestOperand("first"));
            poReturns->SetReturn(1, poCommandsTestOperand("second"));
            return true;
        }
        QString strTarget;
        poRecipe->bGetStringArgument(oArguments, "CommandsTestOutput", "strTarget", strTarget);
        std::lock_guard oGuard(s_oExportMutex);
        // Exporting result 1 to b.stl adds "second to b.stl".
        s_astrExported << poExport->m_apoItems.at(0)->strHash() + " to " + strTarget;
        // The entry is added before the failure is reported, so a test can see that the shaper was
        // reached and that its failure came back as an error.
        return strTarget != "fail";
    }
};

// The type given here matters to the tests: being a filter, this shaper is refused by
// CallOutputShaper as not an output shaper.
const TestSupport::CShaperFactory<CCommandsTestImport> s_oCommandsTestImport(SHAPER_TYPE_FILTER,
                                                                             "CommandsTestImport");
const TestSupport::CShaperFactory<CCommandsTestOutput> s_oCommandsTestOutput(SHAPER_TYPE_OUTPUT,
                                                                             "CommandsTestOutput");

// Gives each test a freshly reset global project, empty call lists and the recording entry
// function, and takes the recipe and the entry function away again afterwards.
class ProjectCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bYSetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR "/profiles/main"), false));
        {
            const TestSupport::CLogCapture oQuiet;
            LoadPrinterProfiles();
        }
        // Work still running from an earlier test has to end first, or it could change the project
        // after the Reset.
        CProject::oGlobal().WaitUntilIdle();
        CProject::oGlobal().Reset();
        s_astrManagedCalls.clear();
        s_astrExported.clear();
        // Installed last, so calls made while the project is being reset are not recorded.
        CSharpExecutor::SetEntryPoint(&iRecordManagedCall);
    }
    void TearDown() override
    {
        // Removed before the recipe is cleared, so that the clean-up adds no calls to the list.
        CSharpExecutor::SetEntryPoint(nullptr);
        // The project outlives the test, so a recipe naming these test shapers must not stay in
        // it.
        CProject::oGlobal().SetRecipe(QString(), QByteArray(), false);
        CProject::oGlobal().WaitUntilIdle();
    }
    // Runs one statement to its end and returns the errors raised meanwhile. Waiting inside means
    // callers can check the project and the call lists straight away.
    static QStringList astrRun(const QString& strStatement, const YEnvironment* poEnvironment = nullptr)
    {
        TestSupport::CErrorRecorder oErrors;
        const TestSupport::CLogCapture oQuiet;
        CProject::oGlobal().ExecuteCommand(*YCommand::poParse(strStatement, "Project"), poEnvironment);
        CProject::oGlobal().WaitUntilIdle();
        return oErrors.astrErrors;
    }
};

} // namespace

TEST_F(ProjectCommands, ChecksAndImmediateCommands)
{
    CProject& oProject = CProject::oGlobal();
    YEnvironment oEnvironment;
    // Shows which commands resolve variables: SetProperty($x, $x) keeps "$x" as both name and
    // value, while the printer command passes on "resolved".
    oEnvironment.AddVariable(std::make_shared<YVariable>("x", QStringLiteral("resolved")));
    struct SCase
    {
        const char* szStatement;
        QStringList astrErrors;
        // Left empty where the errors are the whole check. Calling an empty std::function throws,
        // so the loop tests it first.
        std::function<void()> fnCheck;
    };
    // Some messages give the command in its usual spelling whatever was typed, as for
    // setvoxelsperunit(), while others, such as overridematerialproperty, repeat the typed form.
    const std::vector<SCase> aCases = {
        {"SetVoxelsPerUnit(0)", {"SetVoxelsPerUnit: expected a positive number of voxels per unit."}, {}},
        {"SetVoxelsPerUnit(-3)", {"SetVoxelsPerUnit: expected a positive number of voxels per unit."}, {}},
        {"setvoxelsperunit()", {"SetVoxelsPerUnit: missing argument."}, {}},
        {"SetVoxelsPerUnit(2.5)",
         {},
         [&] { EXPECT_EQ(oProject.strGetProperty("voxelsperunit", ""), "2.5"); }},
        {"SetProperty($x, $x)", {}, [&] { EXPECT_EQ(oProject.strGetProperty("$x", ""), "$x"); }},
        {"SetProperty(only)", {"SetProperty: Missing argument(s)"}, {}},
        {"overridematerialproperty(only)", {"overridematerialproperty: Missing argument(s)"}, {}},
        {"ClearOverriddenProperty()", {"ClearOverriddenProperty: Missing argument"}, {}},
        {"callinputshaper(CommandsTestImport)", {"callinputshaper: Not enough argument(s)"}, {}},
        {"CallOutputShaper(a, 0, CommandsTestOutput)", {"CallOutputShaper: Not enough argument(s)"}, {}},
        {"OpenProjectFile()", {"OpenProjectFile: missing argument."}, {}},
        {"Nope(1)", {"Unknown command: Nope"}, {}},
        // Any command to the printer goes to the app's side.
        {"pRiNtEr.Anything($x)",
         {},
         [&] { EXPECT_EQ(s_astrManagedCalls, QStringList{"pRiNtEr.Anything(resolved)"}); }},
    };
    // The managed calls are not cleared between rows, so the printer row, which expects exactly
    // one, also shows that the rows above it made none.
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(astrRun(c.szStatement, &oEnvironment), c.astrErrors) << c.szStatement;
        if (c.fnCheck)
            c.fnCheck();
    }
}

TEST_F(ProjectCommands, InputShaperCallsBackOnSuccessOnly)
{
    QTemporaryDir oDir;
    const QString strFile = oDir.filePath("part.stl");
    // The file has not been written yet, so the import shaper returns false and the command
    // reports the failure.
    EXPECT_EQ(astrRun("CallInputShaper(CommandsTestImport, " + strFile + ")"),
              QStringList{"ImportModel: OpenModelFile() failed."});
    EXPECT_TRUE(s_astrManagedCalls.isEmpty());

    ASSERT_TRUE(TestSupport::bWriteFile(strFile, "solid"));
    EXPECT_EQ(astrRun("CallInputShaper(CommandsTestImport, " + strFile + ")"), QStringList());
    EXPECT_EQ(s_astrManagedCalls, QStringList{"CallbacksInternal.OnFileImportSuccess(" + strFile + ")"});
    // The project's recipe did not change.
    YReadWriteMutex::CReadLock oRead(CProject::oGlobal().oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
    // The guard takes the read lock through oRead and, being declared later, releases it before
    // oRead is destroyed.
    std::lock_guard oGuard(oRead);
    EXPECT_TRUE(CProject::oGlobal().oRecipe().m_oSteps.empty());
}

// A quoted path reaches the shaper whole, its commas and their blanks included, and an export's
// quoted target too.
TEST_F(ProjectCommands, QuotedPathsWithCommasReachTheShaperWhole)
{
    QTemporaryDir oDir;
    const QString strFile = oDir.filePath("part, v2 (final).stl");
    ASSERT_TRUE(TestSupport::bWriteFile(strFile, "solid"));
    // The name holds a comma followed by a blank, and brackets too; the quotes keep it one
    // argument.
    const QString strQuoted = '"' + strFile + '"';
    EXPECT_EQ(astrRun("CallInputShaper(CommandsTestImport, " + strQuoted + ")"), QStringList());
    // The callback receives the argument with its quotes, while the shaper got the bare path, as
    // it could not have read the file otherwise.
    EXPECT_EQ(s_astrManagedCalls, QStringList{"CallbacksInternal.OnFileImportSuccess(" + strQuoted + ")"});

    CProject::oGlobal().SetRecipe("CommandsTestOutput(run);", QByteArray(), false);
    // The export picks from the results of this run, so the run must be over before the command is
    // given.
    CProject::oGlobal().WaitUntilIdle();
    EXPECT_EQ(astrRun("CallOutputShaper(x, 1, CommandsTestOutput, \"b, c.stl\")"), QStringList());
    EXPECT_EQ(s_astrExported, QStringList{"second to b, c.stl"});
}

TEST_F(ProjectCommands, OutputShaperExportsAMainResultOperand)
{
    CProject& oProject = CProject::oGlobal();
    // This run finds no "__export" operand, so it yields two results and makes 0 and 1 the valid
    // indexes below.
    oProject.SetRecipe("CommandsTestOutput(run);", QByteArray(), false);
    oProject.WaitUntilIdle();
    struct SCase
    {
        const char* szStatement;
        QStringList astrErrors;
        QStringList astrExported;
    };
    // The rows refused for their index or shaper expect no export, so those checks come before the
    // shaper is called. "1x" shows that the whole index text must be a number, not just its start.
    const std::vector<SCase> aCases = {
        {"CallOutputShaper(x, 1x, CommandsTestOutput, a)",
         {"CallOutputShaper: Return index argument must be an integer number"},
         {}},
        {"CallOutputShaper(x, 5, CommandsTestOutput, a)",
         {"CallOutputShaper: Return index out of range"},
         {}},
        {"CallOutputShaper(x, 0, NoSuchShaper, a)", {"CallOutputShaper: Unknown shaper NoSuchShaper"}, {}},
        {"CallOutputShaper(x, 0, CommandsTestImport, a)",
         {"CallOutputShaper: CommandsTestImport is not an output shaper"},
         {}},
        {"CallOutputShaper(x, 1, CommandsTestOutput, b.stl)", {}, {"second to b.stl"}},
        {"CallOutputShaper(x, 0, CommandsTestOutput, fail)",
         {"CallOutputShaper: CommandsTestOutput failed"},
         {"first to fail"}},
    };
    for (const SCase& c : aCases)
    {
        // Cleared for each row, so an export can only come from the statement being checked.
        s_astrExported.clear();
        EXPECT_EQ(astrRun(c.szStatement), c.astrErrors) << c.szStatement;
        EXPECT_EQ(s_astrExported, c.astrExported) << c.szStatement;
    }
}
