#pragma once

// The standard allocator, except that a vector's resize leaves new elements default-
// initialised instead of value-initialised: for plain numbers, unwritten. For large lists
// that are sized first and then filled on several threads, so that the one thread that
// sizes them does not clear every byte (and fault in every fresh page) before the fillers
// may start.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Kv
{

template <class T> class CDefaultInitAllocator : public std::allocator<T>
{
public:
    using value_type = T;

    CDefaultInitAllocator() noexcept = default;
    template <class U> CDefaultInitAllocator(const CDefaultInitAllocator<U>&) noexcept {}

    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... TArgs> void construct(U* p, TArgs&&... args)
    {
        std::construct_at(p, std::forward<TArgs>(args)...);
    }
};

template <class T, class U>
bool operator==(const CDefaultInitAllocator<T>&, const CDefaultInitAllocator<U>&) noexcept
{
    return true;
}

// The same for plain records whose members have default values (which default
// initialisation still writes): a resize leaves the new elements as the memory holds them.
// For tables whose every element the fillers write whole before any is read.
template <class T> class CUnwrittenAllocator : public std::allocator<T>
{
public:
    using value_type = T;

    CUnwrittenAllocator() noexcept = default;
    template <class U> CUnwrittenAllocator(const CUnwrittenAllocator<U>&) noexcept {}

    template <class U> void construct(U*) noexcept
    {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>,
                      "only plain records may be left as the memory holds them");
    }
    template <class U, class... TArgs> void construct(U* p, TArgs&&... args)
    {
        std::construct_at(p, std::forward<TArgs>(args)...);
    }
};

template <class T, class U>
bool operator==(const CUnwrittenAllocator<T>&, const CUnwrittenAllocator<U>&) noexcept
{
    return true;
}

} // namespace Kv
