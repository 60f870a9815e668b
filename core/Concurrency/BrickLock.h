#pragma once

// Scoped read and write locks of a brick (or anything else guarded by a YReadWriteMutex)
// that record their lock site, so slow waits are logged with the caller's file and line.

#include "Concurrency/ReadWriteMutex.h"

#include <source_location>

namespace Kv
{

class CScopedReadLock
{
public:
    explicit CScopedReadLock(YReadWriteMutex& oMutex,
                             const std::source_location& oSite = std::source_location::current())
        : m_oLock(oMutex, oSite.file_name(), int(oSite.line()))
    {
        m_oLock.lock();
    }
    ~CScopedReadLock() { m_oLock.unlock(); }
    CScopedReadLock(const CScopedReadLock&) = delete;
    CScopedReadLock& operator=(const CScopedReadLock&) = delete;

private:
    YReadWriteMutex::CReadLock m_oLock;
};

class CScopedWriteLock
{
public:
    explicit CScopedWriteLock(YReadWriteMutex& oMutex,
                              const std::source_location& oSite = std::source_location::current())
        : m_oLock(oMutex, oSite.file_name(), int(oSite.line()))
    {
        m_oLock.lock();
    }
    ~CScopedWriteLock() { m_oLock.unlock(); }
    CScopedWriteLock(const CScopedWriteLock&) = delete;
    CScopedWriteLock& operator=(const CScopedWriteLock&) = delete;

private:
    YReadWriteMutex::CWriteLock m_oLock;
};

} // namespace Kv
