#pragma once

#include <cstdint>
#include <limits>

namespace quenta::fcm
{

// A missing id: an id not given yet, a cell without an element, an unset dof count.
inline constexpr std::uint64_t NoId = std::numeric_limits<std::uint64_t>::max();

} // namespace quenta::fcm
