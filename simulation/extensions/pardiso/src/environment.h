#pragma once

// The process environment, read and written under one lock: the core-size limit of the direct
// solver lives there and applies to every solver in the process.

#include <optional>
#include <string>

namespace quenta::extensions::pardiso
{

inline constexpr const char* max_core_size_variable = "MKL_PARDISO_OOC_MAX_CORE_SIZE";
inline constexpr const char* max_swap_size_variable = "MKL_PARDISO_OOC_MAX_SWAP_SIZE";

void set_environment_variable(const std::string& name, const std::string& value);
std::optional<std::string> get_environment_variable(const std::string& name);

} // namespace quenta::extensions::pardiso
