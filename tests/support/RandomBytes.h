#pragma once

// Seeded random bytes: each byte is the low byte of one draw of std::mt19937, so a seed
// always gives the same data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport
{

void FillRandomBytes(void* p, size_t nBytes, uint32_t nSeed);
std::vector<uint8_t> aRandomBytes(size_t nBytes, uint32_t nSeed);

} // namespace TestSupport
