// Import and export through a shaper outside the recipe: both run on a copy of the project
// recipe, so the project and a running recipe are never disturbed.

#include "Project/Project.h"

#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "Project/AppCalls.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <thread>

namespace Kv
{

namespace
{

// A copy of the project recipe, taken under its read lock.
std::shared_ptr<CRecipe> poCopyRecipe(CRecipe& oRecipe)
{
    // The lock covers just the copying; the caller then works on its copy while others may edit
    // the original.
    YReadWriteMutex::CReadLock oRead(oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return std::make_shared<CRecipe>(oRecipe);
}

} // namespace

// Takes over the command pointer, since the arguments are not read until Perform runs.
CProject::CCallInputShaperAction::CCallInputShaperAction(std::shared_ptr<YCommand> poCommand)
    : YAction(YTr("Importing")), m_poCommand(std::move(poCommand))
{
}

CProject::CCallInputShaperAction::~CCallInputShaperAction() = default;

// Runs one filter shaper as an extra last step on a recipe copy and reports to the app if it
// stored an operand named "__import". The copy, with the imported operand in it, is dropped when
// the method returns.
void CProject::CCallInputShaperAction::Perform(IYActionProgress* poProgress)
{
    const QStringList& astrArguments = m_poCommand->astrArguments();
    if (astrArguments.size() < 2)
    {
        YSetError(YTr("CallInputShaper: Not enough arguments"));
        return;
    }
    const QString& strShaper = astrArguments[0];
    // The shaper's name is taken off and the rest become its arguments, with "__import" as the
    // name for its return value. For {"S", "part.x", "2"} the call is S("part.x", "2").
    const YCommand oCall(QStringLiteral("Project"), strShaper, astrArguments.mid(1), {QStringLiteral("__import")});
    const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName(strShaper);
    if (!poShaper)
    {
        YSetError(YTr("CallInputShaper: Unknown shaper ") + strShaper);
        return;
    }
    YEnvironment oEnvironment;
    // Binding here checks the arguments against the signature before the recipe is copied. The
    // step made below gets the call itself, not this environment.
    if (!IShaper::bBindCallArguments(oEnvironment, oCall, poShaper->strReturnTypes(), poShaper->strSignature()))
        return;
    if (!dynamic_cast<IFilter*>(poShaper.get()))
        YSetError(YTr("CallInputShaper: Internal error: ") + strShaper +
                  YTr(" is not a filter shaper, even though it reports to be"));

    CProject& oProject = CProject::oGlobal();
    const std::shared_ptr<CRecipe> poCopy = poCopyRecipe(oProject.m_oRecipe);
    auto poStep = std::make_shared<CRecipeStep>(oCall);
    poCopy->m_oSteps.push_back(poStep);
    // Executes just the new step; the steps copied from the project are not run again, but the
    // operands they had stored are there to be read.
    poStep->Execute(poCopy.get(), poCopy->m_oStoredOperands, poProgress);

    // Success is judged by whether the operand exists, as Execute's own outcome is not looked at
    // here. The app gets the first shaper argument back, so it can tell which import is meant.
    if (poCopy->m_oStoredOperands.count(QStringLiteral("__import")))
        AppCalls::bCall(YCommand(QStringLiteral("CallbacksInternal"), QStringLiteral("OnFileImportSuccess"),
                                 {astrArguments[1]}));
    else
        YSetError(YTr("ImportModel: OpenModelFile() failed."));
}

CProject::CCallOutputShaperAction::CCallOutputShaperAction(std::shared_ptr<YCommand> poCommand)
    : YAction(YTr("Exporting")), m_poCommand(std::move(poCommand))
{
}

CProject::CCallOutputShaperAction::~CCallOutputShaperAction() = default;

// Writes one return value of the recipe through an output shaper. Arguments 1 and 2 are the return
// index and the shaper's name, those from 3 on go to the shaper, and argument 0 is not read here.
// The checks come before the wait, so a bad call fails without waiting for the recipe.
void CProject::CCallOutputShaperAction::Perform(IYActionProgress* poProgress)
{
    const QStringList& astrArguments = m_poCommand->astrArguments();
    if (astrArguments.size() < 4)
    {
        YSetError(YTr("CallOutputShaper: Not enough arguments"));
        return;
    }
    CProject& oProject = CProject::oGlobal();
    // Started before the remaining checks, so the recipe computes while they run. If the thread is
    // already running, this call changes nothing and the wait below is for that run.
    oProject.StartRecipeThread();

    bool bOk = false;
    // A sign or letters make the conversion fail, so "-1" is refused here and does not turn into a
    // huge index.
    const uint nIndex = astrArguments[1].toUInt(&bOk, 10);
    if (!bOk)
    {
        YSetError(YTr("CallOutputShaper: Return index argument must be an integer number"));
        return;
    }
    const QString& strShaper = astrArguments[2];
    const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName(strShaper);
    if (!poShaper)
    {
        YSetError(YTr("CallOutputShaper: Unknown shaper ") + strShaper);
        return;
    }
    if (poShaper->eType() != SHAPER_TYPE_OUTPUT)
    {
        YSetError(YTr("CallOutputShaper: ") + strShaper + YTr(" is not an output shaper"));
        return;
    }
    // The stored operand's name is put in front as the shaper's first argument: {"r", "0", "S",
    // "part.x"} becomes S("__export", "part.x").
    const YCommand oCall(QStringLiteral("Project"), strShaper,
                         QStringList{QStringLiteral("__export")} + astrArguments.mid(3));
    YEnvironment oEnvironment;
    if (!IShaper::bBindCallArguments(oEnvironment, oCall, poShaper->strReturnTypes(), poShaper->strSignature()))
        return;

    // The export reads the result of the run the start above asked for.
    oProject.WaitForRecipeThread();
    std::shared_ptr<IOperand> poOperand;
    {
        // The access holds the main result's lock, so it lives in a block of its own. Only the
        // operand's shared pointer leaves the block; it keeps the data alive during a long export
        // while the recipe thread is free to replace the result.
        const std::shared_ptr<CAccessMainResult> poAccess = oProject.poAccessMainResult();
        const std::shared_ptr<COperandVector>& poResult = poAccess->poMainResult();
        // The index counts from 0: with two return values, 1 is the last one accepted. A null
        // result is reported in the same way.
        if (!poResult || nIndex >= poResult->size())
        {
            YSetError(YTr("CallOutputShaper: Return index out of range"));
            return;
        }
        poOperand = (*poResult)[nIndex];
    }
    auto* poOutput = dynamic_cast<IOutputShaper*>(poShaper.get());
    if (!poOutput)
    {
        YSetError(YTr("CallOutputShaper: Internal error: ") + strShaper +
                  YTr(" is not an output shaper, even thought it reports to be"));
        return;
    }
    const std::shared_ptr<CRecipe> poCopy = poCopyRecipe(oProject.m_oRecipe);
    // Puts the operand where the shaper will look for it, under the name given as its first
    // argument. It goes into the copy, so the project's own operands never contain "__export".
    poCopy->m_oStoredOperands[QStringLiteral("__export")] = poOperand;
    // The shaper is called directly with the bound environment, not through a recipe step as in
    // the import.
    if (!poOutput->bProduceResult(oEnvironment, poCopy.get(), poProgress))
        YSetError(YTr("CallOutputShaper: ") + strShaper + YTr(" failed"));
    poCopy->m_oStoredOperands.erase(QStringLiteral("__export"));
}

} // namespace Kv
