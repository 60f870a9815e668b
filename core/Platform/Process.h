#pragma once

// Facts about the running process: where its program lives and which OS thread runs.

#include <cstdint>
#include <filesystem>

namespace Kv::Platform
{

// Full path of the running executable (symbolic links resolved), of any length;
// empty when the system does not tell.
std::filesystem::path oExecutablePath();

// The operating system's id of the calling thread.
uint64_t nCurrentThreadId();

} // namespace Kv::Platform
