#include "Framework/RecipeStep.h"

#include "Framework/EmptyResult.h"
#include "Framework/Recipe.h"
#include "Framework/Shaper.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace Kv
{

namespace
{

// A recipe writes where its output steps say: the folder of an output's file is made when it
// does not exist yet ("out/part/part.stl" from a fresh working folder). The output shapers
// themselves write only into folders that exist.
void MakeOutputFolder(EShaperType eType, const YEnvironment& oArguments)
{
    if (eType != SHAPER_TYPE_OUTPUT)
        return;
    const std::shared_ptr<YVariable> po = oArguments.poFindVariable(QStringLiteral("strFileName"));
    const QString strFile = po ? po->strValue(0) : QString();
    if (strFile.isEmpty())
        return;
    const QString strFolder = QFileInfo(strFile).absolutePath();
    if (!QFileInfo(strFolder).isDir())
        QDir().mkpath(strFolder);
}

} // namespace

void CRecipeStep::Execute(CRecipe* poRecipe, std::map<QString, std::shared_ptr<IOperand>>&,
                          IYActionProgress* poProgress) const
{
    // The step's messages name its statement's line, when it comes from a script file.
    const YErrorSuffixScope oLine(YErrorSuffixScope::strLineSuffix(m_oCommand.iLine()));
    const std::shared_ptr<YCommand> poCommand = m_oCommand.poResolve(nullptr);
    const QString& strShaper = poCommand->strCommand();
    // The step's own shaper serves every run of its name; the bound call, every run whose
    // command resolving left as written.
    const bool bResolvedAsWritten = strShaper == m_oCommand.strCommand() &&
                                    poCommand->astrArguments() == m_oCommand.astrArguments() &&
                                    poCommand->astrResultNames() == m_oCommand.astrResultNames();
    std::unique_lock oOwnShaper(m_oShaperMutex, std::try_to_lock);
    const std::shared_ptr<IShaper> poShaper =
        m_poShaper && oOwnShaper.owns_lock() &&
                strShaper.compare(m_oCommand.strCommand(), Qt::CaseInsensitive) == 0
            ? m_poShaper
            : IShaper::CFactory::poCreateByName(strShaper);
    if (!poShaper)
    {
        YSetError(YTr("Unknown recipe step: ") + strShaper);
        return;
    }
    auto* poFilter = dynamic_cast<IFilter*>(poShaper.get());
    if (!poFilter)
    {
        YSetError(YTr("Invalid recipe step: ") + strShaper);
        return;
    }
    YEnvironment oEnvironment;
    // The bound variables are shared: a call environment is only read.
    if (bResolvedAsWritten && m_poBoundCall)
        for (const std::shared_ptr<YVariable>& poVariable : m_poBoundCall->apoVariables())
            oEnvironment.AddVariable(poVariable);
    else if (!IShaper::bBindCallArguments(oEnvironment, *poCommand, poShaper->strReturnTypes(),
                                          poShaper->strSignature()))
        return;
    MakeOutputFolder(m_eShaperType, oEnvironment);
    // One iteration: item 0 of a list of one.
    oEnvironment.AddVariable(std::make_shared<YVariable>("__items", 1.0));
    oEnvironment.AddVariable(std::make_shared<YVariable>("__index", 0.0));

    // Whether the shaper turns solid input into an empty field (it may say why itself).
    bool bSolidInput = false;
    for (const QString& strArgument : poCommand->astrArguments())
        bSolidInput = bSolidInput || EmptyResult::bHoldsSolidDensity(poRecipe->poFindOperand(strArgument));
    EmptyResult::ResetWarned();

    QElapsedTimer oTimer;
    oTimer.start();
    poFilter->bProduceResult(oEnvironment, poRecipe, poProgress);
    const int iMilliseconds = int(oTimer.elapsed());
    if (bSolidInput && !EmptyResult::bWarned())
        for (const QString& strResult : poCommand->astrResultNames())
            if (EmptyResult::bHoldsEmptyDensity(poRecipe->poFindOperand(strResult)))
            {
                EmptyResult::Warn(strShaper);
                break;
            }
    YLogFile::poGlobal()->Log("RecipeStep", "%s completed in %d ms", qUtf8Printable(strShaper),
                              iMilliseconds);
    YLogFile::poGlobal()->AddShaperTime(strShaper, iMilliseconds);
}

} // namespace Kv
