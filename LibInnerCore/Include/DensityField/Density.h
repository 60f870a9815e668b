#pragma once

// The value type of density fields, for every header that handles densities, including
// those that come before the field's own.

#include <cstdint>

namespace Kv
{

// A density: 0 empty, 65535 full, the surface at 0x8000.
using TDensity = uint16_t;
inline constexpr TDensity tHalfDensity = 0x8000;

} // namespace Kv
