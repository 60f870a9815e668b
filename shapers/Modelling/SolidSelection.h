#pragma once

// What the two solid selection shapers share around the passes of SolidComponents.h.

#include "Modelling/SolidComponents.h"

class YEnvironment;

namespace Kv
{

class CDensityInstance;
class CRecipe;

// An empty input: the warning text in the global "Warning" and, as result 0, an empty
// field over the input's window, placed as the input.
void AssignEmptySolidResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                            const std::shared_ptr<CDensityInstance>& poInput, const QString& strWarning);

// Runs the removal and stores its result (or the input field itself) as result 0, placed
// as the input. False when a pass failed or was aborted.
bool bAssignSolidSelection(const YEnvironment& oArguments, CRecipe* poRecipe,
                           const std::shared_ptr<CDensityInstance>& poInput, const QString& strShaper,
                           std::vector<bool> (*pfnChoose)(const TSolidTable&, uint64_t), uint64_t nParameter,
                           IYActionProgress* poProgress);

} // namespace Kv
