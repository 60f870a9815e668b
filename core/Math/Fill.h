#pragma once

// Fills arrays of bytes or of 32-bit values (packed colours) with one value.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

inline void YFill(unsigned char* pDestination, unsigned char nValue, size_t nCount)
{
    std::memset(pDestination, nValue, nCount);
}

// Any trivially copyable 32-bit value type, such as a packed RGBA colour.
template <typename T>
requires(sizeof(T) == 4 && std::is_trivially_copyable_v<T>) void YFill(T* pDestination, const T& oValue,
                                                                       size_t nCount)
{
    std::fill_n(pDestination, nCount, oValue);
}
