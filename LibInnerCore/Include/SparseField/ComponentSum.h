#pragma once

// Per-channel sums of a value made of N channels of type TChannel, each summed in TSum
// (means and row accumulators of colour fields).

#include <cstddef>

namespace Kv
{

template <typename T, typename TChannel, typename TSum, std::size_t N> struct TComponentSum
{
    TSum a[N] = {};
};

} // namespace Kv
