#include "Platform/Process.h"

#include <system_error>

#include <sys/syscall.h>
#include <unistd.h>

namespace Kv::Platform
{

std::filesystem::path oExecutablePath()
{
    std::error_code oError;
    std::filesystem::path oPath = std::filesystem::read_symlink("/proc/self/exe", oError);
    if (oError)
        return {};
    return oPath;
}

uint64_t nCurrentThreadId()
{
    return uint64_t(::syscall(SYS_gettid));
}

} // namespace Kv::Platform
