#pragma once

// Call arguments that no recipe getter reads, each with the message its shaper has always
// given: a number, a finite number, the values of an operand list, the text naming an operand, the
// density a filter's list index picks. With the getters, these are the only readers of the
// call's variables; shaper bodies read through them.

#include "Operand/Operand.h"
#include "Runtime/Variable.h"

#include <QString>

#include <cfloat>
#include <memory>
#include <optional>
#include <vector>

class YEnvironment;

namespace Kv
{

class CDensityInstance;
class CRecipe;

// The first value when it is a finite number of at least dMinAccepted; otherwise reports
// strMessage and answers false.
bool bReadFiniteNumber(const YEnvironment& oArguments, const QString& strName, const QString& strMessage,
                       double& dOut, double dMinAccepted = -DBL_MAX);

// The first value when it is a number (finite or not); false, without a message, otherwise.
bool bReadNumber(const YEnvironment& oArguments, const QString& strName, double& dOut);

// The first value's text (empty when the variable holds none); false, without a message,
// when the call has no variable of that name.
bool bReadFirstText(const YEnvironment& oArguments, const QString& strName, QString& strOut);

// Every value of the variable; none when the call has no variable of that name.
std::vector<YVariable::SValue> aReadValues(const YEnvironment& oArguments, const QString& strName);

// The position the call's list iteration is on ("__index"; 0 in a call without one). A
// negative index (which no run gives) is no position: an operand's item picks nothing there,
// while the getters read their values as at the first position. Every reader of the call's
// list position goes through here.
std::optional<size_t> oReadListIndex(const YEnvironment& oArguments);

// Item min(position, count - 1) of the operand at the call's list position; null when the
// operand has no items or the call no position.
std::shared_ptr<IOperand::IItem> poReadListItem(const IOperand& oOperand, const YEnvironment& oArguments);

// The density that the call's list position (clamped to the variable's values) picks from
// the variable's values, as the getters read it; null when the variable or that density is
// missing.
std::shared_ptr<CDensityInstance> poReadIndexedDensity(const YEnvironment& oArguments, const CRecipe& oRecipe,
                                                       const QString& strName);

} // namespace Kv
