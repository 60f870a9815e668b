#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quenta::util
{

// A polygon by its vertices in order around it; the last vertex connects back to the first.
template <std::size_t D, typename T> class Polygon
{
public:
    using Vertex = std::array<T, D>;

    Polygon() = default;
    explicit Polygon(std::vector<Vertex> vertices) : vertices_(std::move(vertices)) {}

    void add(const Vertex& vertex) { vertices_.push_back(vertex); }
    void clear_vertices() { vertices_.clear(); }
    std::uint64_t num_vertices() const { return vertices_.size(); }
    const std::vector<Vertex>& vertices() const { return vertices_; }
    // 1 without vertices, 0 with.
    std::uint64_t empty() const { return vertices_.empty() ? 1 : 0; }

private:
    std::vector<Vertex> vertices_;
};

} // namespace quenta::util
