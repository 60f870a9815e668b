#pragma once

#include <QString>

namespace Kv
{

// Reads "x,y,z", "vector(x,y,z)" or a single integer k (meaning k,k,k) into three ints.
// Parts are trimmed; anything but one or three decimal integers gives false.
bool bParseIntVectorText(const QString& strText, int aiResult[3]);

} // namespace Kv
