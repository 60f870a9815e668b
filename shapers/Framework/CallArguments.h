#pragma once

// Call arguments that no recipe getter reads, each with the message its shaper has always
// given: a number, a finite number, the values of an operand list, the text naming an operand, the
// density a filter's list index picks. With the getters, these are the only readers of the
// call's variables; shaper bodies read through them.

#include "Runtime/Variable.h"

#include <QString>

#include <cfloat>
#include <memory>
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

// The call's list index ("__index", the item a list iteration is on), not below 0.
int iReadListIndex(const YEnvironment& oArguments);

// The density that the call's list index ("__index", clamped to the variable's values) picks
// from the variable's values; null when the variable or that density is missing.
std::shared_ptr<CDensityInstance> poReadIndexedDensity(const YEnvironment& oArguments, const CRecipe& oRecipe,
                                                       const QString& strName);

} // namespace Kv
