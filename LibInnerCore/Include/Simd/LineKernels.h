#pragma once

// Kernels behind YFastLine: lines start on 64-byte boundaries; counts are 32-bit words.

#include <cstdint>

namespace YSimd
{

// Exchanges nWords 32-bit words between a and b (which do not overlap).
void LineSwap(void* pA, void* pB, uint64_t nWords);

} // namespace YSimd
