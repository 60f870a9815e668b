#pragma once

// Triangles of surfaces read from files: one triangle, triangle soups and indexed meshes.

#include "quenta/util/axis_aligned_box.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quenta::util
{

template <std::size_t D, typename T> class Triangle
{
public:
    using Vertex = std::array<T, D>;

    Triangle(const Vertex& vertex0, const Vertex& vertex1, const Vertex& vertex2)
        : vertex0_(vertex0), vertex1_(vertex1), vertex2_(vertex2)
    {
    }

    const Vertex& vertex0() const { return vertex0_; }
    const Vertex& vertex1() const { return vertex1_; }
    const Vertex& vertex2() const { return vertex2_; }

private:
    Vertex vertex0_;
    Vertex vertex1_;
    Vertex vertex2_;
};

inline constexpr std::size_t NumTriangleVertices = 3;

// A triangle soup: D coordinates per vertex, three vertices per triangle. Access is unchecked.
template <std::size_t D> class Triangles
{
public:
    // Fails unless the number of coordinates is a multiple of 3·D.
    explicit Triangles(std::vector<double> coordinates);
    ~Triangles() = default;

    std::uint64_t num_triangles() const { return coordinates_.size() / (D * NumTriangleVertices); }
    double coord(std::uint64_t t, std::uint64_t v, std::uint64_t axis) const
    {
        return coordinates_[(D * NumTriangleVertices) * t + D * v + axis];
    }
    std::array<double, D> vertex(std::uint64_t t, std::uint64_t v) const
    {
        std::array<double, D> x;
        for (std::size_t axis = 0; axis < D; ++axis)
        {
            x[axis] = coord(t, v, axis);
        }
        return x;
    }
    Triangle<D, double> triangle(std::uint64_t t) const { return {vertex(t, 0), vertex(t, 1), vertex(t, 2)}; }
    const std::vector<double>& coordinates() const { return coordinates_; }

private:
    std::vector<double> coordinates_;
};

extern template class Triangles<3>;

// An indexed triangle mesh: x, y, z per vertex and three vertex numbers per triangle; taken over
// without checks.
class TriangleMesh
{
public:
    TriangleMesh(std::vector<double> vertices, std::vector<std::uint64_t> connectivity)
        : vertices_(std::move(vertices)), connectivity_(std::move(connectivity))
    {
    }
    ~TriangleMesh() = default;

    std::uint64_t num_vertices() const { return vertices_.size() / 3; }
    std::uint64_t num_triangles() const { return connectivity_.size() / 3; }
    const std::vector<double>& vertices() const { return vertices_; }
    const std::vector<std::uint64_t>& connectivity() const { return connectivity_; }
    std::array<double, 3> xyz(std::uint64_t i) const
    {
        return {vertices_[3 * i], vertices_[3 * i + 1], vertices_[3 * i + 2]};
    }

private:
    std::vector<double> vertices_;
    std::vector<std::uint64_t> connectivity_;
};

double area(const Triangle<3, double>& triangle);
double area(const Triangles<3>& triangles);

// The midpoint between vertex 2 and the middle of edge 0-1: strictly inside a non-degenerate
// triangle.
std::array<double, 3> internal_point(const Triangle<3, double>& triangle);

// The point clamped into the box, per axis (the maximum wins for an inverted box).
std::array<double, 3> project(const std::array<double, 3>& point, const AxisAlignedBox<3, double>& box);

} // namespace quenta::util
