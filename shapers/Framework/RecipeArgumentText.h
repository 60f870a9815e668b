#pragma once

// What every argument getter of the recipe does first (find the parameter's variable, pick
// the value and item of the call's iteration) and the messages they report.

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <QString>

#include <memory>

namespace Kv
{

struct SArgumentLookup
{
    SArgumentLookup(const YEnvironment& oArguments, const QString& strParameter);

    // The variable exists and holds at least one value.
    bool bFound() const { return nValues > 0; }
    // Value vi = min(__index, count - 1).
    YVariable::SValue oValue() const { return poVariable->oValue(unsigned(nValueIndex)); }
    // Value 0, which may name a stored value operand.
    QString strFirst() const { return poVariable->strValue(0); }
    // The item of a named object: __index for one value, 0 for a list of names.
    int iItemIndex() const { return nValues < 2 ? iIndex : 0; }

    // Each reports its message through YSetError and answers false.
    bool bReportMissing(const QString& strShaper) const;
    bool bReportMissingValue(const QString& strShaper) const;
    bool bReportNotFound(const QString& strShaper, const char* szKind, const QString& strName) const;
    bool bReportOutOfRange(const QString& strShaper, const QString& strMin, const QString& strMax) const;
    bool bReportInvalidItem(const QString& strShaper, size_t nItem) const;
    bool bReportTextType(const QString& strShaper, size_t nItem) const;
    bool bReportItemType(const QString& strShaper) const;

    const QString& strParameter;
    std::shared_ptr<YVariable> poVariable;
    size_t nValues = 0;
    int iIndex = 0;
    size_t nValueIndex = 0;
};

// A bound of a real range in a message: 6 significant digits, fixed or exponent notation,
// whichever is shorter.
QString strRangeNumber(double d);

} // namespace Kv
