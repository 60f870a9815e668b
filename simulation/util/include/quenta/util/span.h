/*
 * Carries an address and an element count as one value, so a function can take vectors, arrays or
 * raw buffers through one parameter type. The converting constructors are implicit and record only
 * those two numbers, so a vector that reallocates or dies leaves its spans dangling. Constness
 * belongs to T, not to the span: a const Span<double> still hands out writable elements.
 */
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace quenta::util
{

// Non-owning view of a contiguous array; the storage belongs to the caller. Element access is
// unchecked.
template <typename T> class Span
{
public:
    using value_type = std::remove_const_t<T>;
    using ByteType = std::conditional_t<std::is_const_v<T>, char const, char>;

    Span() = default;
    Span(T* data, std::uint64_t size) : data_(data), size_(size) {}

    template <typename U, typename Allocator>
    requires std::is_convertible_v<U*, T*> Span(std::vector<U, Allocator>& values)
        : data_(values.data()), size_(values.size())
    {
    }

    // Needs const U* to convert to T*, so a const vector yields only spans of const elements.
    // Temporaries bind here too, and such a span is valid only until the full expression ends.
    template <typename U, typename Allocator>
    requires std::is_convertible_v<const U*, T*> Span(const std::vector<U, Allocator>& values)
        : data_(values.data()), size_(values.size())
    {
    }

    template <typename U, std::size_t N>
    requires std::is_convertible_v<U*, T*> Span(std::array<U, N>& values) : data_(values.data()), size_(N) {}

    template <typename U, std::size_t N>
    requires std::is_convertible_v<const U*, T*> Span(const std::array<U, N>& values)
        : data_(values.data()), size_(N)
    {
    }

    // A span of T converts to a span of T const.
    template <typename U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Span(Span<U> other)
        : data_(other.data()), size_(other.size())
    {
    }

    T* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }
    const T* cbegin() const { return data_; }
    const T* cend() const { return data_ + size_; }

    T& operator[](std::uint64_t i) const { return data_[i]; }

    // Nothing is clamped: offset + count must not exceed size(). Of 10 elements, subspan(4, 6)
    // covers indices 4 to 9.
    Span subspan(std::uint64_t offset, std::uint64_t count) const { return Span(data_ + offset, count); }

    // Tells whether the span points anywhere; the size is not looked at.
    explicit operator bool() const { return data_ != nullptr; }

    std::uint64_t byte_size() const { return size_ * sizeof(T); }
    Span<ByteType> byte_span() const
    {
        // Char may alias any object type, so the elements' bytes can be accessed this way; three
        // doubles give 24.
        return Span<ByteType>(reinterpret_cast<ByteType*>(data_), byte_size());
    }

private:
    T* data_ = nullptr;
    std::uint64_t size_ = 0;
};

} // namespace quenta::util
