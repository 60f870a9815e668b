#pragma once

// Dotted decimal versions ("5.23.3").

#include <QString>

// -1, 0 or 1 as a is older than, equal to or newer than b, part by part; a version that is
// a prefix of the other is the older. bOk is cleared for a part that is not all digits
// (answer 0) or empty (counted as 0).
int iYCompareVersions(const QString& a, const QString& b, bool& bOk);
// The whole text is decimal digits (the empty text included).
bool bYIsDigits(const QString& strText);
