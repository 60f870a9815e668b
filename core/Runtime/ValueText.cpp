/*
 * Converts between text and values without regard to the locale, answering unusable text with a
 * default or false.
 */
#include "Runtime/ValueText.h"

#include <cmath>

QString strYFormatNumber(double d)
{
    return QString::number(d, 'g', 10);
}

bool bYBoolFromString(const QString& strText, bool bDefault)
{
    if (strText == QLatin1String("1") || strText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (strText == QLatin1String("0") || strText.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return bDefault;
}

bool bYFiniteNumber(const QString& strText, double* pd)
{
    bool bOk = false;
    const double d = strText.trimmed().toDouble(&bOk);
    if (!bOk || !std::isfinite(d))
        return false;
    *pd = d;
    return true;
}
