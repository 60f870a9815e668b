/*
 * Reports the machine's RAM in bytes through a replaceable reader function that answers in
 * kilobytes; the default reader asks sysinfo.
 */
#include "quenta/util/installed_memory.h"

#include "quenta/util/logging.h"

#include <atomic>

#include <sys/sysinfo.h>

namespace quenta::util
{
namespace
{

bool read_installed_memory(std::uint64_t& kilobytes)
{
    struct sysinfo info = {};
    if (::sysinfo(&info) != 0 || info.mem_unit == 0)
        return false;
    // totalram counts units of mem_unit bytes: 4194304 units of 4096 bytes give 16777216 KB.
    kilobytes = static_cast<std::uint64_t>(info.totalram) * info.mem_unit / 1024;
    return true;
}

std::atomic<InstalledMemoryReader>& installed_memory_reader()
{
    static std::atomic<InstalledMemoryReader> reader{&read_installed_memory};
    return reader;
}

} // namespace

std::uint64_t total_ram_bytes()
{
    std::uint64_t total_ram_kilobytes = 0;
    if (!installed_memory_reader().load()(total_ram_kilobytes))
        assertion_failed("GetPhysicallyInstalledSystemMemory( &total_ram_kilobytes )",
                         "Failed to get size of installed memory!");
    return total_ram_kilobytes * 1024;
}

InstalledMemoryReader set_installed_memory_reader(InstalledMemoryReader reader)
{
    // A null reader restores the default; the previous reader is returned so that the caller can
    // put it back.
    return installed_memory_reader().exchange(reader != nullptr ? reader : &read_installed_memory);
}

} // namespace quenta::util
