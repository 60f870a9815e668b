#pragma once

#include <cstdint>
#include <iterator>
#include <utility>

namespace quenta::util
{

// An iterator with a running index; dereferencing gives (index, element). Equality compares the
// wrapped iterators only.
template <typename Iterator> class EnumerateIterator
{
public:
    EnumerateIterator(Iterator it, std::uint64_t index) : it_(it), index_(index) {}

    auto operator*() const { return std::pair<std::uint64_t, decltype(*it_)>(index_, *it_); }
    EnumerateIterator& operator++()
    {
        ++it_;
        ++index_;
        return *this;
    }
    bool operator==(const EnumerateIterator& other) const { return it_ == other.it_; }
    bool operator!=(const EnumerateIterator& other) const { return it_ != other.it_; }

private:
    Iterator it_;
    std::uint64_t index_;
};

// A begin and end iterator that drive a range loop.
template <typename Iterator> class Iterable
{
public:
    Iterable(Iterator begin, Iterator end) : begin_(begin), end_(end) {}
    Iterator begin() const { return begin_; }
    Iterator end() const { return end_; }

private:
    Iterator begin_;
    Iterator end_;
};

// for( auto [i, element] : enumerate( values ) ) visits (0, first), (1, second), ...
template <typename Container> auto enumerate(Container& container)
{
    using Iterator = EnumerateIterator<decltype(std::begin(container))>;
    return Iterable<Iterator>(Iterator(std::begin(container), 0), Iterator(std::end(container), 0));
}

} // namespace quenta::util
