#pragma once

// The boolean operation a script or an app names, as its code (Kv::EBooleanOp).

#include <QString>

namespace Kv
{

// Compared without regard to case, first match wins: a text ending with "BOOLEAN_UNION" or
// equal to "UNION" gives 0, likewise DIFFERENCE 1, INTERSECTION 2, EXCLUSION 3 and
// DIFFERENCE_SMOOTH (or "DIFFERENCESMOOTH") 4. Anything else, the empty text included, gives
// 5, which names no operation.
int iBooleanOpFromText(const QString& strText);

} // namespace Kv
