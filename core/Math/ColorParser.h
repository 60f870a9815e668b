#pragma once

// Colour expressions for the layers below the UI toolkit (material colours of printer
// profiles): the toolkit installs its parser here, so the project reads colours without
// including upward.

#include "Math/Color.h"

#include <QString>

#include <functional>

// Parses the text starting from clrStart (an expression may change only some channels);
// false when the text is no colour.
using TYColorParser =
    std::function<bool(const QString& strText, const TYColor<float>& clrStart, TYColor<float>* pclrOut)>;

void YSetColorParser(TYColorParser fnParser);
// Through the installed parser. False, with *pclrOut left as it is, for a text that does not
// parse or before a parser is installed.
bool bYParseColor(const QString& strText, const TYColor<float>& clrStart, TYColor<float>* pclrOut);
