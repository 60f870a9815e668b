#pragma once

// Colour sets of the UI toolkit. So far only the colour expression parser that material
// colours and the flat interface read through.

#include "Math/Color.h"

#include <QString>

class YColorSet
{
public:
    // The colour of the expression, starting from clrStart; *pbOk tells whether the text
    // parsed (clrStart is returned when it did not). Reads what QColor reads: "#rgb",
    // "#rrggbb", "#aarrggbb" and the SVG colour names.
    static TYColor<float> clrParse(const QString& strText, const TYColor<float>& clrStart, bool* pbOk);
};
