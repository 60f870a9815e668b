#pragma once

// Binary STL files: flat triangle lists (nine doubles per triangle: three corners, x, y, z each,
// in file order) and indexed meshes with shared vertices. ASCII STL is recognised and refused.

#include "quenta/util/grid_geometry.h"
#include "quenta/util/triangles.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quenta::util
{

// Whether the name ends in ".stl", in any case. Nothing is opened.
bool is_stl(const std::string& filename);

// Every triangle of a binary STL file.
std::vector<double> read_stl(const std::filesystem::path& filename);

// The triangles of a binary STL file cut along the cells of the grid, so that every piece lies in
// one cell. The name must end in ".stl"; a triangle reaching outside the grid fails.
template <std::size_t D>
std::vector<double> read_intersect(const std::string& stl_path, const fcm::GridGeometry<D>& grid);

template <>
std::vector<double> read_intersect<3>(const std::string& stl_path, const fcm::GridGeometry<3>& grid);

// The triangles with exactly equal corners merged into one vertex. Vertices come out sorted by
// x, then y, then z; no tolerance applies.
TriangleMesh triangles_to_mesh(const std::vector<double>& triangles);

} // namespace quenta::util
