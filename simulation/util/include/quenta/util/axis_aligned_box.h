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

} // namespace quenta::util
