#pragma once

// Machine memory figures chosen by the test: a probe whose figures the test sets, installed
// for the life of a CScopedMemoryProbe, which puts back the probe it replaced.

#include "Platform/MemoryProbe.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace TestSupport
{

class CFakeMemoryProbe final : public Kv::Platform::IMemoryProbe
{
public:
    CFakeMemoryProbe(uint64_t lnTotal = 0, uint64_t lnPrivate = 0)
        : m_lnTotal(lnTotal), m_lnPrivate(lnPrivate)
    {
    }
    uint64_t lnTotalPhysical() const override { return m_lnTotal; }
    uint64_t lnPrivateBytes() const override { return m_lnPrivate; }

    std::atomic<uint64_t> m_lnTotal;
    std::atomic<uint64_t> m_lnPrivate;
};

class CScopedMemoryProbe
{
public:
    CScopedMemoryProbe(uint64_t lnTotal = 0, uint64_t lnPrivate = 0);
    ~CScopedMemoryProbe();
    CScopedMemoryProbe(const CScopedMemoryProbe&) = delete;
    CScopedMemoryProbe& operator=(const CScopedMemoryProbe&) = delete;

    CFakeMemoryProbe& oProbe() { return *m_poProbe; }

private:
    std::shared_ptr<CFakeMemoryProbe> m_poProbe;
    std::shared_ptr<Kv::Platform::IMemoryProbe> m_poReplaced;
};

} // namespace TestSupport
