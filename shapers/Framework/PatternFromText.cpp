/*
 * Turns a pattern written as text inside a shaper's argument into an initialized pattern object.
 * The text is parsed as a command whose first argument names the pattern type; that type's own
 * signature then binds the remaining arguments, and the pattern initializes itself from them. Each
 * stage returns an empty pointer on failure, so a caller gets either a fully initialized pattern
 * or nothing.
 */
#include "Framework/Shaper.h"

#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

std::shared_ptr<IPattern> IPattern::poFromPatternText(const std::shared_ptr<YVariable>& poPatternText,
                                                      const std::shared_ptr<CDensityField>& poField,
                                                      CRecipe* poRecipe, const QString& strCaller)
{
    // A null variable and a text that does not parse both end in a null command, and so in the
    // same message; the null variable just leaves the parameter name in it empty.
    const std::shared_ptr<YCommand> poCommand =
        poPatternText ? YCommand::poParse(poPatternText->strValue(0), QStringLiteral("Shaper")) : nullptr;
    if (!poCommand)
    {
        YSetError(strCaller + YTr(": missing or invalid value for parameter '") +
                  (poPatternText ? poPatternText->strName() : QString()) + YTr("'."));
        return {};
    }
    if (poCommand->astrArguments().isEmpty())
    {
        YSetError(strCaller + YTr(": empty implicit specification."));
        return {};
    }
    const QString& strType = poCommand->astrArguments().first();
    std::shared_ptr<IPattern> poPattern =
        std::dynamic_pointer_cast<IPattern>(IShaper::CFactory::poCreateByName(strType));
    // The cast gives null both for an unknown name and for a shaper that is not a pattern, so one
    // check covers both before eType is called.
    if (!poPattern || poPattern->eType() != SHAPER_TYPE_PATTERN)
    {
        YSetError(strCaller + YTr(": '") + strType + YTr("' is not a valid implicit type."));
        return {};
    }
    // The command is named pattern, so the binding passes over the shaper name.
    YEnvironment oArguments;
    // The signature comes from the created pattern, so the object must exist before its arguments
    // can be bound.
    if (!bBindCallArguments(oArguments, *poCommand, poPattern->strReturnTypes(), poPattern->strSignature()))
        return {};
    if (!poPattern->bInitialize(poField, poRecipe, oArguments))
        return {};
    return poPattern;
}

std::shared_ptr<IPattern> IPattern::poFromArgument(const YEnvironment& oArguments,
                                                   const QString& strParameter,
                                                   const std::shared_ptr<CDensityField>& poField,
                                                   CRecipe* poRecipe, const QString& strCaller,
                                                   const QString& strShaper)
{
    const std::shared_ptr<YVariable> poPatternText = oArguments.poFindVariable(strParameter);
    // This message is prefixed with strShaper, whereas errors in the pattern text itself are
    // prefixed with strCaller.
    if (!poPatternText)
    {
        YSetError(strShaper + YTr(": missing or invalid value for parameter '") + strParameter + YTr("'."));
        return {};
    }
    return poFromPatternText(poPatternText, poField, poRecipe, strCaller);
}

} // namespace Kv
