#pragma once

// A shaper that turns a non-empty input into an empty field keeps its result, and says so:
// a warning into the run's report that names the shaper, why its result is empty
// and, in a script run, the line of the statement being run. Shapers that know why call
// Warn themselves; the recipe step warns for the others (RecipeStepExecute.cpp).

#include <QString>

#include <map>
#include <memory>

namespace Kv
{

class IOperand;

namespace EmptyResult
{

// "<shaper>: <why>; the result is empty", or, without a reason, "<shaper>: the result is
// empty, although the input is not".
void Warn(const QString& strShaper, const QString& strWhy = QString());

// Whether Warn ran on the calling thread since the last ResetWarned.
void ResetWarned();
bool bWarned();

// Whether the operand holds a density field with solid voxels, and whether it holds one
// without any.
bool bHoldsSolidDensity(const std::shared_ptr<IOperand>& poOperand);
bool bHoldsEmptyDensity(const std::shared_ptr<IOperand>& poOperand);

} // namespace EmptyResult

} // namespace Kv
