#pragma once

// What the object, list, preview and report shapers share: the text of a call variable that
// names an operand.

#include "Framework/Shaper.h"

#include <QString>

#include <memory>

class YEnvironment;

namespace Kv
{

// The first value of the call variable; false when the variable is missing or that value is
// empty.
bool bOperandNameArgument(const YEnvironment& oArguments, const QString& strParameter, QString& strName);

} // namespace Kv
