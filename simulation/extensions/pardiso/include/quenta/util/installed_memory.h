#pragma once

// The memory installed in the machine, which the direct solver's memory modes size against.

#include <cstdint>

namespace quenta::util
{

// Installed memory in bytes. Fails when the system does not tell.
std::uint64_t total_ram_bytes();

// Where the installed memory is read from: a function that stores the size in kilobytes and
// returns whether it could. The default asks the kernel (sysinfo). Tests put in a fixed size;
// returns the reader replaced.
using InstalledMemoryReader = bool (*)(std::uint64_t& kilobytes);
InstalledMemoryReader set_installed_memory_reader(InstalledMemoryReader reader);

} // namespace quenta::util
