#pragma once

// The 32 named easing curves that shape animations and graded transitions. Each maps
// progress t (0 to 1) to an eased value that starts at 0 and ends at 1; inputs outside
// 0 to 1 are evaluated as they are, not clamped.

#include <QStringList>

using FYEasing = float (*)(float);

// The curve names in number order, "none" first.
extern const QStringList astrYEasingNames;

// Number of the curve with this name, ignoring case (the text is not trimmed); 0 ("none")
// for an unknown name.
int eYEasingFromString(const QString& strName);

// The curve of this number; the identity for 0 and for any number past the table.
FYEasing fnYEasing(unsigned int nEasing);
