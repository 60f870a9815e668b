#pragma once

// Colours of simulation results: tables sampled from one fixed rainbow scale (blue through green,
// yellow and red to purple), and the mapping of a value in [min, max] to one of n equal intervals
// whose index picks the colour. Pure functions, safe on any thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Kv::Simulation
{
struct RGB
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};
static_assert(sizeof(RGB) == 3);

struct ColorLookupTable
{
    // Entry 0 colours the lowest interval, entry n-1 the highest.
    std::vector<RGB> colors;
};

// A table of n colours, 1 <= n <= 256, sampled evenly from the scale; n = 256 gives the scale's
// control colours. Other n throw std::runtime_error.
ColorLookupTable make_rainbow_lookup_table(std::uint64_t nColorPoints);

// Logs the text under "Simulation" and throws it as std::runtime_error.
[[noreturn]] void ThrowColorMappingError(const char* szText);

// (value - min) / (max - min), unchecked.
template <typename T> T compute_relative_coordinate(T tMin, T tMax, T tValue)
{
    return (tValue - tMin) / (tMax - tMin);
}

// Whether [min, max] is too narrow to tell values apart in single precision. Relative to the
// magnitude of the bounds, so a field of tiny values (displacements around 1e-8) keeps its
// colours; a range of exactly zero always counts.
template <typename T> bool bIsCollapsedRange(T tMin, T tMax)
{
    const T tEpsilon = T(1.1920929e-7);
    const T tScale = std::max(std::abs(tMin), std::abs(tMax));
    return std::abs(tMax - tMin) <= tEpsilon * tScale;
}

// The interval of value among n equal intervals of [min, max]: 0 at or below min, n-1 at or
// above max, a value on a boundary in the upper interval. A collapsed range gives 0 for every
// value; a NaN gives n-1 (callers that colour results treat NaN as "no value" before mapping).
// n = 0 and min > max are logged and thrown, in this order.
template <typename T> std::uint64_t find_interval(T tMin, T tMax, std::uint64_t nIntervals, T tValue)
{
    if (nIntervals == 0)
        ThrowColorMappingError("ERROR: Internal error mapping colors. Number of intervals is zero!");
    if (tMin > tMax)
        ThrowColorMappingError("ERROR: Internal error mapping colors. Minimum and maximum values are flipped!");
    if (bIsCollapsedRange(tMin, tMax))
        return 0;
    if (tValue <= tMin)
        return 0;
    if (tValue >= tMax)
        return nIntervals - 1;
    const T tRelative = compute_relative_coordinate(tMin, tMax, tValue);
    const T tWidth = T(1.0 / double(float(nIntervals)));
    const T tIndex = std::floor(tRelative / tWidth);
    if (!(tIndex < T(nIntervals - 1)))
        return nIntervals - 1; // also a NaN
    return std::uint64_t(tIndex);
}

// find_interval of each value; the result is allocated once at the input's length.
template <typename T>
std::vector<std::uint64_t> find_intervals(T tMin, T tMax, std::uint64_t nIntervals, const std::vector<T>& aValues)
{
    std::vector<std::uint64_t> aIndices(aValues.size());
    for (std::size_t i = 0; i < aValues.size(); ++i)
        aIndices[i] = find_interval(tMin, tMax, nIntervals, aValues[i]);
    return aIndices;
}
} // namespace Kv::Simulation
