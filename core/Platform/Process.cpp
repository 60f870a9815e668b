/*
 * Asks the Linux kernel about the running process through /proc/self and system calls, and wraps
 * malloc and free for blocks that change hands. Failed queries give an empty result or a fallback
 * instead of throwing.
 */
#include "Platform/Process.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sched.h>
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

unsigned nUsableCores()
{
    cpu_set_t oSet;
    CPU_ZERO(&oSet);
    // Pid 0 means the calling thread; when the query fails, one core is assumed.
    if (sched_getaffinity(0, sizeof(oSet), &oSet) != 0)
        return 1;
    return std::max(1u, unsigned(CPU_COUNT(&oSet)));
}

std::vector<std::string> astrCommandLine()
{
    // The arguments, each ended by a zero byte.
    std::ifstream oFile("/proc/self/cmdline", std::ios::binary);
    const std::string strAll((std::istreambuf_iterator<char>(oFile)), std::istreambuf_iterator<char>());
    std::vector<std::string> astr;
    std::size_t nStart = 0;
    while (nStart < strAll.size())
    {
        std::size_t nEnd = strAll.find('\0', nStart);
        // A last argument without its zero byte is still taken. An empty argument, two zero bytes
        // in a row, is kept as an empty string, so positions do not shift.
        if (nEnd == std::string::npos)
            nEnd = strAll.size();
        astr.push_back(strAll.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return astr;
}

void* pTaskMemAlloc(std::size_t nBytes)
{
    return std::malloc(nBytes);
}

void TaskMemFree(void* p)
{
    std::free(p);
}

} // namespace Kv::Platform
