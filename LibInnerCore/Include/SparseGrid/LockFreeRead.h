#pragma once

// Reads of a grid's bricks without their locks: a reader takes the brick's change stamp,
// reads, and keeps what it read only when the stamp held meanwhile (see
// YReadWriteMutex::bTakeStamp). What it reads meanwhile may be torn or stale; the stamp
// check, not the order of the accesses, decides whether it is kept.

#include <type_traits>

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* pszFile, int iLine);
extern "C" void AnnotateIgnoreReadsEnd(const char* pszFile, int iLine);
#endif

namespace Kv::FieldAccess
{

// ThreadSanitizer is told that the reads in its scope are checked by the stamp.
#if defined(__SANITIZE_THREAD__)
struct SIgnoreReads
{
    SIgnoreReads() { AnnotateIgnoreReadsBegin(__FILE__, __LINE__); }
    ~SIgnoreReads() { AnnotateIgnoreReadsEnd(__FILE__, __LINE__); }
};
#else
struct SIgnoreReads
{
};
#endif

// One relaxed load of a value another thread may be changing.
template <typename T> inline T tPeek(const T& t)
{
    if constexpr (std::is_integral_v<T> || std::is_pointer_v<T>)
        return __atomic_load_n(&t, __ATOMIC_RELAXED);
    else
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T o;
        __atomic_load(&t, &o, __ATOMIC_RELAXED);
        return o;
    }
}

} // namespace Kv::FieldAccess
