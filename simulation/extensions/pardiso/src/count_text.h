#pragma once

// The decimal text of a count or size in the solver's messages.

#include <cstdint>
#include <string>

namespace quenta::extensions::pardiso
{

inline std::string to_string(std::uint64_t value)
{
    return std::to_string(value);
}

} // namespace quenta::extensions::pardiso
