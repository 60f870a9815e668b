#pragma once

// Line filters over 16 interleaved uint32 lanes (element i of lane l at index 16i + l): the
// working form of 16 parallel lines of widened densities (a density v becomes v * 65536, plus
// 65535 when v is odd). Positions past the ends of a line read as its first or last element.
// Destination and source do not overlap; the destination starts on a 64-byte boundary.

#include <cstdint>

namespace Kv
{

// Box of odd width w (at most nPositions): each output is (window sum * floor((65536 + (w - 1)
// / 2) / w) + 7FFFh) >> 16, saturated to 32 bits.
void BoxBlurLine(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, uint32_t nWidth);
// Integer kernel of n (odd) taps whose weights sum to 65536: output i, stored nStride elements
// after output i - 1, is bits 16 to 47 of the sum of weight k * value at position i + k - n div 2,
// in 64-bit arithmetic, without rounding.
void ConvolveLine(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, const int32_t* piKernel,
                  uint32_t nTaps, uint32_t nStride = 1);
// The widths of nPasses box filters (odd) whose succession approximates a Gaussian of sigma
// fSigma: the lower odd width below the ideal one for the first passes, two more for the rest.
// Writes the widths (when given) and the sigma they achieve (when given); returns nPasses.
uint32_t BoxBlurWidths(float fSigma, uint32_t nPasses, int32_t* piWidths, float* pfAchievedSigma);

// The rules themselves, for processors without the vector kernels, and as the reference.
void BoxBlurLineScalar(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, uint32_t nWidth);
void ConvolveLineScalar(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, const int32_t* piKernel,
                        uint32_t nTaps, uint32_t nStride);

} // namespace Kv
