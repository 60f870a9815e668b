#pragma once

// The one function through which the program hands the process to the engine: host
// loading, the build and system banner, the processor check, the command line, the
// generators, and the run. Its result is the process's exit code.

#include <QString>

#include <functional>

class YCPUInfo;

namespace Kv::EntryPoint
{

// Exit codes beside the run's own.
inline constexpr int iExitGeneratorWithoutValue = 3;
inline constexpr int iExitNoSSE3 = 103;

// What start-up takes from the machine and the build; tests put in others.
struct SStartup
{
    // Loads the .NET host (ends the process when it cannot).
    std::function<void()> fnLoadHost;
    const YCPUInfo* poCPU = nullptr;
    // "Desktop" in this build.
    const char* szBuildMode = nullptr;
    // The command line text; the process's own when null.
    const QString* pstrCommandLine = nullptr;
};

// The machine's and the build's.
SStartup oDefaultStartup();

// Runs the whole life of the process; argv[0] is the program path.
__attribute__((visibility("default"))) int Execute(int argc, char* argv[]);
int iExecute(int argc, char* argv[], const SStartup& oStartup);

} // namespace Kv::EntryPoint
