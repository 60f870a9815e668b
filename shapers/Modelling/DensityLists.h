#pragma once

// The parameter and return lists that many density filters declare alike: one required
// density input "denInput", and one unnamed density result.

#include "Framework/Shaper.h"

namespace Kv
{

// A fresh list holding one required density parameter "denInput".
TShaperParameterList aDensityInputList();
// A fresh list holding one unnamed density return.
TShaperParameterList aDensityReturnList();

} // namespace Kv
