#pragma once

// Facts about the running process: where its program lives and which OS thread runs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kv::Platform
{

// Full path of the running executable (symbolic links resolved), of any length;
// empty when the system does not tell.
std::filesystem::path oExecutablePath();

// The operating system's id of the calling thread.
uint64_t nCurrentThreadId();

// The cores the process may run on (affinity and CPU-set limits applied); at least 1.
unsigned nUsableCores();

// The process's arguments as the system started it, the program first (bytes as given).
std::vector<std::string> astrCommandLine();

// Blocks for texts handed across the app boundary: the receiver frees them with
// TaskMemFree. Plain malloc/free, which the .NET runtime frees with on this platform.
void* pTaskMemAlloc(std::size_t nBytes);
void TaskMemFree(void* p);

} // namespace Kv::Platform
