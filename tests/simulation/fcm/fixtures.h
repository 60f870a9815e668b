#pragma once

#include "quenta/fcm/sparse_grid.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using Ijk = std::array<std::uint64_t, 3>;
using Point = std::array<double, 3>;

// A boolean domain of unit voxels (or of the given size) whose first voxel sits at `offset`
// voxels from the origin.
inline std::unique_ptr<quenta::util::VoxelDomainData<3, bool>>
make_domain(const Ijk& offset, const Ijk& num_voxels, const std::function<bool(const Ijk&)>& inside,
            double voxel_size = 1.0)
{
    Point origin;
    Point lengths;
    for (int d = 0; d < 3; ++d)
    {
        origin[d] = static_cast<double>(offset[d]) * voxel_size;
        lengths[d] = static_cast<double>(num_voxels[d]) * voxel_size;
    }
    std::vector<bool> values(num_voxels[0] * num_voxels[1] * num_voxels[2]);
    std::uint64_t flat = 0;
    for (std::uint64_t k = 0; k < num_voxels[2]; ++k)
        for (std::uint64_t j = 0; j < num_voxels[1]; ++j)
            for (std::uint64_t i = 0; i < num_voxels[0]; ++i)
                values[flat++] = inside({i, j, k});
    return std::make_unique<quenta::util::VoxelDomainData<3, bool>>(
        quenta::fcm::GridGeometry<3>(origin, lengths, num_voxels), std::move(values));
}

// Each voxel inside with the given probability.
inline std::unique_ptr<quenta::util::VoxelDomainData<3, bool>>
random_domain(std::mt19937& random, const Ijk& offset, const Ijk& num_voxels, double probability)
{
    std::bernoulli_distribution coin(probability);
    return make_domain(offset, num_voxels, [&](const Ijk&) { return coin(random); });
}

// Appends a triangle parallel to the plane z = const whose internal point (the middle between
// vertex 2 and the middle of edge 0-1) is p; its area is 2·size².
inline void add_triangle_around(std::vector<double>& coordinates, const Point& p, double size)
{
    const double vertices[3][3] = {
        {p[0] - size, p[1] - size, p[2]}, {p[0] + size, p[1] - size, p[2]}, {p[0], p[1] + size, p[2]}};
    for (const auto& vertex : vertices)
        coordinates.insert(coordinates.end(), vertex, vertex + 3);
}

// A sparse grid whose listed flat cells are active, numbered from `first` in flat order.
template <std::size_t D>
quenta::fcm::SparseGrid<D> grid_of(const std::array<std::uint64_t, D>& cells,
                                   const std::vector<std::uint64_t>& active_flat, std::uint64_t first = 0)
{
    std::uint64_t count = 1;
    for (std::uint64_t n : cells)
        count *= n;
    std::vector<std::uint64_t> table(count, quenta::fcm::NoId);
    for (std::uint64_t flat : active_flat)
        table[flat] = 0;
    for (std::uint64_t& entry : table)
        if (entry != quenta::fcm::NoId)
            entry = first++;
    return quenta::fcm::SparseGrid<D>(cells, table);
}
