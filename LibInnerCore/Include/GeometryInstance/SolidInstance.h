#pragma once

// The handle the app interface gives out for one solid of an assembly instance. It keeps
// the instance alive and reads the solid from the instance's current assembly each time, so
// that it follows the instance through copy-on-write.

#include <cstdint>
#include <memory>

namespace Kv
{

class CAssemblyInstance;
class CSolid;

class CSolidInstance
{
public:
    CSolidInstance(std::shared_ptr<CAssemblyInstance> poInstance, uint32_t nSolid);

    // The solid of the instance's current assembly; empty (reported) when the number is
    // not below the solid count.
    std::shared_ptr<CSolid> poSolid() const;
    // The same after making the instance's content writable.
    std::shared_ptr<CSolid> poWritableSolid() const;

    const std::shared_ptr<CAssemblyInstance>& poInstance() const { return m_poInstance; }
    uint32_t nSolid() const { return m_nSolid; }

private:
    std::shared_ptr<CAssemblyInstance> m_poInstance;
    uint32_t m_nSolid;
};

} // namespace Kv
