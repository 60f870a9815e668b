#pragma once

// Line filters over 16 interleaved uint32 lanes (element i of lane l at index 16i + l): the
// working form of 16 parallel lines of widened densities. Positions past the ends of a line
// read as its first or last element. Destination and source do not overlap.

#include <cstdint>

namespace Kv
{

// Box of odd width w: each output is (window sum * floor((65536 + (w - 1) / 2) / w) + 7FFFh)
// >> 16, saturated to 32 bits.
void BoxBlurLine(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, uint32_t nWidth);
// Integer kernel of n (odd) taps whose weights sum to 65536: each output is
// (sum of weight k * value at position + k - n div 2) >> 16, in 64-bit arithmetic.
void ConvolveLine(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, const uint32_t* pnKernel,
                  uint32_t nTaps);

} // namespace Kv
