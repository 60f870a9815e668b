/*
 * Supplies what a shaper gets when it overrides nothing: no extra hash input, no narrowing of
 * types, a placeholder description, and type and signature texts built from the lists that
 * aGetReturns and aGetParameters make on the spot.
 */
#include "Framework/Shaper.h"

#include "Framework/ParameterText.h"
#include "Framework/ShaperParameter.h"

#include "Runtime/Translation.h"

#include <QStringList>

namespace Kv
{

void IShaper::UpdateHash(CRecipe* poRecipe, YSHA1* poHasher)
{
    (void)poRecipe;
    (void)poHasher;
}

QString IShaper::strReturnTypes()
{
    QStringList astrTypes;
    for (const std::shared_ptr<CShaperParameter>& poReturn : aGetReturns())
        astrTypes.append(poReturn->strType);
    return astrTypes.join(QLatin1String(", "));
}

QString IShaper::strSignature()
{
    QStringList astrEntries;
    for (const std::shared_ptr<CShaperParameter>& poParameter : aGetParameters())
    {
        QString strEntry = poParameter->strType + QLatin1Char(' ') + poParameter->strName;
        // The " = " part is what marks a parameter as optional in this text; a required one ends
        // with its name.
        if (poParameter->bIsOptional())
            strEntry += QLatin1String(" = ") + strCompactDefaultText(poParameter->strDefault());
        astrEntries.append(strEntry);
    }
    return astrEntries.join(QLatin1String(", "));
}

void IShaper::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    (void)apoParameters;
    (void)apoReturns;
}

QString IShaper::strDescription()
{
    return YTr("This shaper is not documented yet.");
}

} // namespace Kv
