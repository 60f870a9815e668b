#pragma once

// A point attribute: two comma-separated decimal unsigned integers, blanks around each
// allowed ("10, 20"). Another count of parts leaves the point unchanged and gives false; a
// part that does not read gives false with the coordinates read before it already set.

#include <QString>

bool bYParsePoint(const QString& strText, unsigned& nX, unsigned& nY);
