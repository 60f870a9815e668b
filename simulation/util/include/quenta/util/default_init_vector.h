#pragma once

// Vectors whose resize leaves plain numbers unwritten: for large arrays that are sized on one
// thread and then written on many, so that the sizing thread neither clears every byte nor
// faults in every fresh page before the writers may start.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenta::util
{

template <typename T> class DefaultInitAllocator : public std::allocator<T>
{
public:
    using value_type = T;
    template <typename U> struct rebind
    {
        using other = DefaultInitAllocator<U>;
    };

    DefaultInitAllocator() noexcept = default;
    template <typename U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <typename U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

template <typename T, typename U>
bool operator==(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) noexcept
{
    return true;
}

template <typename T> using DefaultInitVector = std::vector<T, DefaultInitAllocator<T>>;

} // namespace quenta::util
