#include "Framework/RecipeStep.h"

#include "Framework/Recipe.h"
#include "Framework/Shaper.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <QElapsedTimer>

namespace Kv
{

void CRecipeStep::Execute(CRecipe* poRecipe, std::map<QString, std::shared_ptr<IOperand>>&,
                          IYActionProgress* poProgress) const
{
    const std::shared_ptr<YCommand> poCommand = m_oCommand.poResolve(nullptr);
    const QString& strShaper = poCommand->strCommand();
    const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName(strShaper);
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
    if (!IShaper::bBindCallArguments(oEnvironment, *poCommand, poShaper->strReturnTypes(),
                                     poShaper->strSignature()))
        return;
    // One iteration: item 0 of a list of one.
    oEnvironment.AddVariable(std::make_shared<YVariable>("__items", 1.0));
    oEnvironment.AddVariable(std::make_shared<YVariable>("__index", 0.0));

    QElapsedTimer oTimer;
    oTimer.start();
    poFilter->bProduceResult(oEnvironment, poRecipe, poProgress);
    const int iMilliseconds = int(oTimer.elapsed());
    YLogFile::poGlobal()->Log("RecipeStep", "%s completed in %d ms", qUtf8Printable(strShaper),
                              iMilliseconds);
    YLogFile::poGlobal()->AddShaperTime(strShaper, iMilliseconds);
}

} // namespace Kv
