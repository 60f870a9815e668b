#pragma once

#include "Math/Vector3.h"

#include <QString>

// Reads a vector from text: three comma-separated numbers, optionally wrapped in
// "vector(...)" (any case); one number for all three components; or an axis name such as
// "x", "+Y", "z-". The output changes only when the whole text reads, so callers can keep
// a default for text that does not.
bool bYVectorFromString(const QString& strText, TY3Vector<float>* pvecOut);

// The text trimmed and, when it starts with "vector(" in any case, without that and one
// closing ")": what remains to be split at the commas.
QString strYVectorTextBody(const QString& strText);
