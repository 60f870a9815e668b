#pragma once

#include <array>
#include <cstddef>

namespace quenta::util
{

// A box given by its two corners, stored as given (not reordered).
template <std::size_t D, typename T> class AxisAlignedBox
{
public:
    using Vertex = std::array<T, D>;

    AxisAlignedBox(const Vertex& min_vertex, const Vertex& max_vertex)
        : min_vertex_(min_vertex), max_vertex_(max_vertex)
    {
    }

    Vertex min_vertex() const { return min_vertex_; }
    Vertex max_vertex() const { return max_vertex_; }

private:
    Vertex min_vertex_;
    Vertex max_vertex_;
};

// The smallest box holding both: the smaller lower and the larger upper corner per axis.
template <std::size_t D, typename T>
AxisAlignedBox<D, T> containing_box(const AxisAlignedBox<D, T>& a, const AxisAlignedBox<D, T>& b)
{
    typename AxisAlignedBox<D, T>::Vertex low;
    typename AxisAlignedBox<D, T>::Vertex high;
    for (std::size_t d = 0; d < D; ++d)
    {
        low[d] = a.min_vertex()[d] < b.min_vertex()[d] ? a.min_vertex()[d] : b.min_vertex()[d];
        high[d] = a.max_vertex()[d] > b.max_vertex()[d] ? a.max_vertex()[d] : b.max_vertex()[d];
    }
    return AxisAlignedBox<D, T>(low, high);
}

} // namespace quenta::util
