#pragma once

// Conversions between the text and the number of a value, shared by variables, settings and
// everything that shows a number to the user.

#include <QString>

// A number as text: the shorter of fixed and exponent notation with 10 significant digits
// (0.1 gives "0.1", 0.00001 gives "1e-05"). Independent of the locale.
QString strYFormatNumber(double d);

// "1" or "true" (any letter case) give true, "0" or "false" give false, anything else gives
// the default. Blanks are not trimmed: " true" gives the default.
bool bYBoolFromString(const QString& strText, bool bDefault);

// A finite number written in the C locale, blanks around it allowed: true and *pd set, or
// false and *pd untouched.
bool bYFiniteNumber(const QString& strText, double* pd);
