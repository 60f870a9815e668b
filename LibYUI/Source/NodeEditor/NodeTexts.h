#pragma once

// The texts of the recipe node editor: attribute escaping for the UI XML it builds, display
// forms of parameter names and values, documentation lines cut out of shaper descriptions,
// and the pixel rounding its sizes use.

#include <QString>

namespace Kv
{

// Text for any XML attribute value, single- or double-quoted: "&", "<", ">", both quotes
// and line feeds become references, so no text from a shaper, an app or a recipe can end
// the attribute or add markup.
QString strXmlEscape(const QString& strText);

// "fRadius" -> "Radius", "nIterations2" -> "Iterations 2", "density" -> "Density".
QString strPrettyName(const QString& strName);

// A number with a point in 6 significant digits, unless that form needs an exponent; any
// other text trimmed or unchanged.
QString strDisplayNumber(const QString& strText);

// A value text as a row shows it: vector components joined by ", ", an enumeration value
// by its last name, numbers through strDisplayNumber.
QString strDisplayValue(const QString& strText);

// The line of the description that documents the parameter between backquotes, without
// the backquotes; empty when there is none.
QString strParameterDoc(const QString& strDescription, const QString& strName);

// Pixels of a zoomed length: floor(max(0, v) + 0.5).
int iZoomedPixels(double dValue);

} // namespace Kv
