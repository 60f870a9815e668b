#pragma once

// What the density filters share: the input density read from "denInput" of the call, and
// the result stored as return 0.

#include <QString>

#include <memory>

class YEnvironment;

namespace Kv
{

class CDensityField;
class CDensityInstance;
class CRecipe;

// The density item that "denInput" names at the call's iteration: value min(__index, last
// value) names a stored operand, whose item __index (clamped to its last item) is taken.
// Empty, after reporting "<strFilter>: Missing or invalid value for parameter 'denInput'.",
// when the variable or the density is missing.
std::shared_ptr<CDensityInstance> poFilterInput(const YEnvironment& oArguments, const CRecipe* poRecipe,
                                                const QString& strFilter);

// A new density instance of the result field, placed as the input instance, stored as return
// 0 of the call.
bool bAssignFilterResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                         const std::shared_ptr<CDensityField>& poResult, const CDensityInstance* poInput);

// A new empty field over the source's data window with its voxel size; empty when memory runs
// out.
std::shared_ptr<CDensityField> poNewFieldLike(const CDensityField& oSource);

} // namespace Kv
