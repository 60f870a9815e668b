#pragma once

// Fills arrays of bytes or of 32-bit values (packed colours) with one value, through the
// fast fill kernels.

#include "Simd/FastCopy.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

inline void YFill(unsigned char* pDestination, unsigned char nValue, size_t nCount)
{
    YFastFill8(pDestination, nValue, nCount);
}

// Any trivially copyable 32-bit value type, such as a packed RGBA colour: its bytes are
// repeated as they lie in memory.
template <typename T>
requires(sizeof(T) == 4 && std::is_trivially_copyable_v<T>) void YFill(T* pDestination, const T& oValue,
                                                                       size_t nCount)
{
    uint32_t nBits;
    std::memcpy(&nBits, &oValue, sizeof(nBits));
    YFastFill32(pDestination, nBits, nCount);
}
