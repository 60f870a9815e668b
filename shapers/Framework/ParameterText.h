#pragma once

// Text forms shared by shaper parameters, signatures and the generators that describe
// shapers. None depends on the locale.

#include <QString>

namespace Kv
{

// printf's %g: at most 6 significant digits, no trailing zeros (0.1, 20, 1e-07, 3.40282e+38).
QString strGeneralNumber(double d);

// A default text as signatures show it: each "0.000000" that no further digit follows
// becomes "0", so the six-decimal zeros of printf's %f shrink (10.000000 gives 10, and
// (0.000000, 1.000000) gives (0, 1.000000)) while a longer number such as 0.0000001 keeps
// its digits.
QString strCompactDefaultText(const QString& strDefault);

// A default text as the shaper database writes it: each ".000000" that no further digit
// follows becomes ".0" (10.000000 gives 10.0, vector(0.000000,0.000000,1.000000) gives
// vector(0.0,0.0,1.0)); 1.500000 and 0.0000001 stay as they are.
QString strDatabaseDefaultText(const QString& strDefault);

// Text made safe inside a single-quoted XML attribute: &, < and ' become entities, so plain
// texts pass unchanged. It keeps the markup whole; it does not make a script inside an
// attribute (a button's onClick) safe.
QString strXmlAttributeText(const QString& strText);

} // namespace Kv
