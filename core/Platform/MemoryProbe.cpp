/*
 * Answers how much physical memory the machine has and how much the process holds privately,
 * through a replaceable probe kept in one process-wide slot. A query copies the slot's pointer
 * under the mutex and asks the copy after the lock is gone. The system probe uses sysconf and the
 * text of /proc/self/status, and reports a figure it cannot get as 0.
 */
#include "Platform/MemoryProbe.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include <unistd.h>

namespace Kv::Platform
{

namespace
{

// Guards the probe pointer; taken only to copy or swap it, never while a probe runs.
std::mutex s_oProbeMutex;

// Built on the first call. It hands out a reference to the slot itself, so callers must hold
// s_oProbeMutex.
std::shared_ptr<IMemoryProbe>& poProbeSlot()
{
    static std::shared_ptr<IMemoryProbe> s_poProbe = std::make_shared<CSystemMemoryProbe>();
    return s_poProbe;
}

// Value in kB of the status line "<strKey>:   1234 kB", 0 when absent or malformed.
uint64_t lnStatusKiB(std::string_view strStatus, std::string_view strKey)
{
    size_t nPos = 0;
    while (nPos < strStatus.size())
    {
        size_t nEnd = strStatus.find('\n', nPos);
        if (nEnd == std::string_view::npos)
            nEnd = strStatus.size();
        std::string_view strLine = strStatus.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        // The size test keeps the index of the colon in range; the colon keeps "Rss" from matching
        // "RssAnon:".
        if (strLine.size() <= strKey.size() || strLine.substr(0, strKey.size()) != strKey ||
            strLine[strKey.size()] != ':')
            continue;
        std::string_view strValue = strLine.substr(strKey.size() + 1);
        size_t nFirst = strValue.find_first_not_of(" \t");
        if (nFirst == std::string_view::npos)
            return 0;
        uint64_t ln = 0;
        // Parsing stops at the first non-digit, so the " kB" suffix is ignored.
        auto oResult = std::from_chars(strValue.data() + nFirst, strValue.data() + strValue.size(), ln);
        if (oResult.ec != std::errc())
            return 0;
        return ln;
    }
    return 0;
}

} // namespace

uint64_t lnPrivateBytesFromStatus(std::string_view strStatus)
{
    return (lnStatusKiB(strStatus, "RssAnon") + lnStatusKiB(strStatus, "VmSwap")) * 1024u;
}

uint64_t CSystemMemoryProbe::lnTotalPhysical() const
{
    long nPages = sysconf(_SC_PHYS_PAGES);
    long nPageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1, which the unsigned product would turn into a huge size.
    if (nPages <= 0 || nPageSize <= 0)
        return 0;
    return uint64_t(nPages) * uint64_t(nPageSize);
}

uint64_t CSystemMemoryProbe::lnPrivateBytes() const
{
    std::ifstream oFile("/proc/self/status");
    if (!oFile)
        return 0;
    std::string strStatus((std::istreambuf_iterator<char>(oFile)), std::istreambuf_iterator<char>());
    return lnPrivateBytesFromStatus(strStatus);
}

std::shared_ptr<IMemoryProbe> poMemoryProbe()
{
    std::lock_guard oLock(s_oProbeMutex);
    return poProbeSlot();
}

std::shared_ptr<IMemoryProbe> poSetMemoryProbe(std::shared_ptr<IMemoryProbe> poProbe)
{
    if (!poProbe)
        poProbe = std::make_shared<CSystemMemoryProbe>();
    std::lock_guard oLock(s_oProbeMutex);
    std::swap(poProbe, poProbeSlot());
    return poProbe;
}

uint64_t lnTotalPhysicalMemory()
{
    // The returned pointer keeps the probe alive through the call, even if another thread swaps it
    // meanwhile.
    return poMemoryProbe()->lnTotalPhysical();
}

uint64_t lnPrivateMemory()
{
    return poMemoryProbe()->lnPrivateBytes();
}

} // namespace Kv::Platform
