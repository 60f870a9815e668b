#pragma once

// Physical and process memory figures of the machine, behind a probe that tests can
// replace to drive memory rules with chosen figures.

#include <cstdint>
#include <memory>
#include <string_view>

namespace Kv::Platform
{

class IMemoryProbe
{
public:
    virtual ~IMemoryProbe() = default;
    // Total physical memory of the machine, in bytes.
    virtual uint64_t lnTotalPhysical() const = 0;
    // Memory the process holds privately: anonymous resident pages plus what of it is
    // swapped out, in bytes. This is what the process itself costs the machine.
    virtual uint64_t lnPrivateBytes() const = 0;
};

// The probe that asks the running Linux system.
class CSystemMemoryProbe final : public IMemoryProbe
{
public:
    uint64_t lnTotalPhysical() const override;
    uint64_t lnPrivateBytes() const override;
};

// Reads "RssAnon" and "VmSwap" of a /proc/<pid>/status text; 0 when neither is there.
uint64_t lnPrivateBytesFromStatus(std::string_view strStatus);

// The probe in force (the system probe unless a test set another).
std::shared_ptr<IMemoryProbe> poMemoryProbe();

// Installs a probe (nullptr restores the system probe); returns the one it replaced.
std::shared_ptr<IMemoryProbe> poSetMemoryProbe(std::shared_ptr<IMemoryProbe> poProbe);

// Shorthands through the probe in force.
uint64_t lnTotalPhysicalMemory();
uint64_t lnPrivateMemory();

} // namespace Kv::Platform
