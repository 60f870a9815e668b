#pragma once

// Rules and look-ups over operand types and lists: which parameter types the node editor
// may connect, and the n-th density among a list of operands.

#include "Operand/Operand.h"

#include <QString>

#include <memory>
#include <vector>

namespace Kv
{

class CDensityField;
class C8BitColorField;

// Whether a parameter of type a may take an operand of type b (not symmetric).
bool bAreOperandTypesCompatible(const QString& strA, const QString& strB);

// The field of the n-th density instance among the first items of the density operands;
// empty when there is none.
std::shared_ptr<CDensityField> poNthDensityField(const std::vector<std::shared_ptr<IOperand>>& apoOperands,
                                                 int n);
// The colour field attached to that instance; empty when none is.
std::shared_ptr<C8BitColorField>
poNthDensityColorField(const std::vector<std::shared_ptr<IOperand>>& apoOperands, int n);

} // namespace Kv
