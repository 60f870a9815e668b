#pragma once

#include <array>
#include <cstddef>

namespace quenta::util
{

// Element-wise conversion of a fixed-size array by static_cast (integers are truncated):
// cast<int, 64, long long>( parameters ).
template <typename To, std::size_t N, typename From> std::array<To, N> cast(const std::array<From, N>& values)
{
    std::array<To, N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = static_cast<To>(values[i]);
    return result;
}

} // namespace quenta::util
