/*
 * Resolves which value of a call's parameter applies to the current iteration and words the errors
 * that argument getters report when it can't be used. The constructor looks the variable up once
 * and fixes both indices. The report methods join the shaper name, the kept parameter name and
 * translated pieces, pass the text to YSetError and return false, so a getter can return their
 * result directly. bFound has to hold before a value is read, since the value accessors
 * dereference the variable.
 */
#include "Framework/RecipeArgumentText.h"

#include "Framework/CallArguments.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>

namespace Kv
{

SArgumentLookup::SArgumentLookup(const YEnvironment& oArguments, const QString& strParameterName)
    : strParameter(strParameterName), poVariable(oArguments.poFindVariable(strParameterName))
{
    // A call without a list position reads as at the first: the getters have always read a
    // map setter's input so while its reference object picks nothing there.
    nValues = poVariable ? poVariable->nValueCount() : 0;
    iIndex = int(oReadListIndex(oArguments).value_or(0));
    // A short list repeats its last value: with 3 values and index 5 this gives 2, while iIndex
    // stays 5 for picking an item inside a named operand. The zero test keeps nValues - 1 from
    // wrapping.
    nValueIndex = nValues == 0 ? 0 : std::min(size_t(iIndex), nValues - 1);
}

bool SArgumentLookup::bReportMissing(const QString& strShaper) const
{
    YSetError(strShaper + YTr(": missing or invalid value for parameter '") + strParameter + YTr("'."));
    return false;
}

bool SArgumentLookup::bReportMissingValue(const QString& strShaper) const
{
    YSetError(strShaper + YTr(": missing value for parameter '") + strParameter + YTr("'."));
    return false;
}

bool SArgumentLookup::bReportNotFound(const QString& strShaper, const char* szKind,
                                      const QString& strName) const
{
    // The kind is part of one translated piece, as ": density '".
    YSetError(strShaper + YTr(qPrintable(QStringLiteral(": %1 '").arg(QLatin1String(szKind)))) + strName +
              YTr("' not found for parameter '") + strParameter + YTr("'."));
    return false;
}

bool SArgumentLookup::bReportOutOfRange(const QString& strShaper, const QString& strMin,
                                        const QString& strMax) const
{
    YSetError(strShaper + YTr(": value out of range [") + strMin + QStringLiteral("...") + strMax +
              YTr("] for parameter '") + strParameter + YTr("'."));
    return false;
}

bool SArgumentLookup::bReportInvalidItem(const QString& strShaper, size_t nItem) const
{
    YSetError(strShaper + YTr(": invalid value for item ") + QString::number(nItem) + YTr(" of parameter '") +
              strParameter + YTr("'."));
    return false;
}

bool SArgumentLookup::bReportTextType(const QString& strShaper, size_t nItem) const
{
    YSetError(strShaper + YTr(": type mismatch for item ") + QString::number(nItem) + YTr(" of parameter '") +
              strParameter + YTr("'."));
    return false;
}

bool SArgumentLookup::bReportItemType(const QString& strShaper) const
{
    YSetError(strShaper + YTr(": Item type mismatch in argument passed to '") + strParameter +
              YTr("' (internal error)."));
    return false;
}

QString strRangeNumber(double d)
{
    // For example, 0.5 stays "0.5" and 1234567 becomes "1.23457e+06".
    return QString::number(d, 'g', 6);
}

} // namespace Kv
