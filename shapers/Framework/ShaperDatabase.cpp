/*
 * Builds a JSON object that holds the build number and, under each registered name, the input and
 * return types a shaper of that name reports. It walks the sorted registrations, creates one
 * shaper from each factory and asks it for its parameter lists.
 */
#include "Framework/Shaper.h"

#include "Framework/ParameterText.h"
#include "Framework/ShaperParameter.h"

#include "Runtime/BuildNumber.h"

#include <QJsonArray>
#include <QJsonObject>

namespace Kv
{

QJsonObject IShaper::CFactory::oMakeShaperDatabase()
{
    QJsonObject oDatabase;
    oDatabase.insert(QStringLiteral("Version"), QString::fromLatin1(BUILD_NUMBER));
    QJsonObject oShapers;
    for (const CFactory* poFactory : oRegistry().apoSortedRegistrations())
    {
        // The lists belong to a shaper object, so one is made here only to be asked and is
        // released at the end of the pass. A factory that yields none gets no entry.
        const std::shared_ptr<IShaper> poShaper = poFactory->pxCreateShaper();
        if (!poShaper)
            continue;
        QJsonArray aReturns;
        for (const std::shared_ptr<CShaperParameter>& poReturn : poShaper->aGetReturns())
            aReturns.append(QJsonObject{{QStringLiteral("Type"), poReturn->strType}});
        QJsonArray aInputs;
        for (const std::shared_ptr<CShaperParameter>& poParameter : poShaper->aGetParameters())
        {
            QJsonObject oInput{{QStringLiteral("Name"), poParameter->strName},
                               {QStringLiteral("Type"), poParameter->strType}};
            // Without the "Default" key a reader must treat the input as required.
            if (poParameter->bIsOptional())
                oInput.insert(QStringLiteral("Default"), strDatabaseDefaultText(poParameter->strDefault()));
            aInputs.append(oInput);
        }
        // A name registered twice keeps the entry of the registration the walk reaches last.
        oShapers.insert(poFactory->strName(), QJsonObject{{QStringLiteral("Inputs"), aInputs},
                                                          {QStringLiteral("Returns"), aReturns}});
    }
    oDatabase.insert(QStringLiteral("Shapers"), oShapers);
    return oDatabase;
}

} // namespace Kv
