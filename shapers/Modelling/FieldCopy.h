#pragma once

// A full copy of a density field for the filters that change a copy in place.

#include <memory>

namespace Kv
{

class CDensityField;

// A copy of the field with its own storage; empty after reporting "<pszShaper>: Out of
// memory" when the copy could not be made whole.
std::shared_ptr<CDensityField> poFullCopy(const CDensityField& oSource, const char* pszShaper);

} // namespace Kv
