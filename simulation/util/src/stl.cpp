// Binary STL files into flat triangle lists, and flat lists into indexed meshes.

#include "quenta/util/stl.h"

#include "quenta/util/binary_io.h"
#include "quenta/util/clipping.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <locale>
#include <numeric>

namespace quenta::util
{
namespace
{

// Reads one whitespace-separated word, lowered. Words are cut at 63 characters: none of the
// words looked for is that long, and a binary file without blanks is not read whole.
std::string next_word(std::ifstream& file, const std::filesystem::path& filename)
{
    std::string word;
    if (!(file >> std::setw(64) >> word))
        assertion_failed("file >> word", "error while reading file " + stringify(filename));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return word;
}

// A file is ASCII STL when its first word is "solid" and the first two words after the first
// line are "facet" and "normal", in any case. An empty ASCII solid therefore counts as binary.
bool is_ascii_stl(const std::filesystem::path& filename)
{
    std::ifstream file(filename);
    if (file.fail())
        assertion_failed("not file.fail()", "can't open file " + stringify(filename));
    file.imbue(std::locale::classic());
    if (next_word(file, filename) != "solid")
        return false;
    file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (next_word(file, filename) != "facet")
        return false;
    return next_word(file, filename) == "normal";
}

std::vector<double> read_binary_stl(const std::filesystem::path& filename)
{
    std::ifstream file(filename, std::ios::binary);
    if (file.fail())
        assertion_failed("not file.fail()", "can't open file " + stringify(filename));
    file.ignore(80);
    if (file.fail())
        assertion_failed("not file.fail()", "reading STL header failed " + stringify(filename));
    const auto count = binary_read<unsigned int>(file, filename.string());

    // The count is the file's word: room is made for no more triangles than the file can hold,
    // and a short file still fails at the read that runs out.
    constexpr std::uint64_t TriangleBytes = 50;
    std::vector<double> triangles;
    triangles.reserve(9 * std::min<std::uint64_t>(count, remaining_bytes(file) / TriangleBytes + 1));
    std::array<float, 9> corners{};
    for (std::uint64_t t = 0; t < count; ++t)
    {
        file.ignore(3 * sizeof(float));
        if (file.fail())
            assertion_failed("file.ignore( 3 * sizeof( float ) )",
                             "reading STL normal failed " + stringify(filename));
        binary_read(file, Span<float>(corners.data(), corners.size()), filename.string());
        triangles.insert(triangles.end(), corners.begin(), corners.end());
        file.ignore(2);
        if (file.fail())
            assertion_failed("file.ignore( 2 )", "reading STL attribute failed " + stringify(filename));
    }
    return triangles;
}

void refuse_ascii(const std::filesystem::path& filename)
{
    if (is_ascii_stl(filename))
        assertion_failed("not is_ascii_stl( filename )",
                         "Reading ASCII STL files is not implemented. (Trying to read " +
                             stringify(filename) + ")");
}

} // namespace

bool is_stl(const std::string& filename)
{
    return filename.size() >= 4 && ends_with(filename, ".stl");
}

std::vector<double> read_stl(const std::filesystem::path& filename)
{
    refuse_ascii(filename);
    return read_binary_stl(filename);
}

template <>
std::vector<double> read_intersect<3>(const std::string& stl_path, const fcm::GridGeometry<3>& grid)
{
    if (!is_stl(stl_path))
        assertion_failed("util::is_stl( stl_path )", stl_path + " is not a STL file");
    const std::filesystem::path filename(stl_path);
    refuse_ascii(filename);
    std::vector<double> triangles = read_binary_stl(filename);
    // A corner that is no finite number has no cell: refused here, by its triangle, rather than
    // left to the cut (which sees only the triangle's box).
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (!std::isfinite(triangles[i]))
            assertion_failed("std::isfinite( coordinate )", "triangle " + std::to_string(i / 9) + " of " +
                                                                 stringify(filename) +
                                                                 " has a coordinate that is not a finite number");
    intersect(grid, triangles, stl_tolerance<double>());
    return triangles;
}

TriangleMesh triangles_to_mesh(const std::vector<double>& triangles)
{
    const std::size_t num_corners = triangles.size() / 3;
    auto corner = [&](std::size_t i) {
        return std::array<double, 3>{triangles[3 * i], triangles[3 * i + 1], triangles[3 * i + 2]};
    };
    std::vector<std::size_t> order(num_corners);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Lexicographic by x, y, z. NaN sorts after every number: with the plain less-than a NaN would
    // break the ordering the sort relies on.
    auto less = [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b)
              {
                  const auto p = corner(a), q = corner(b);
                  for (int d = 0; d < 3; ++d)
                      if (less(p[d], q[d]) || less(q[d], p[d]))
                          return less(p[d], q[d]);
                  return false;
              });

    std::vector<double> vertices;
    std::vector<std::uint64_t> connectivity(num_corners);
    std::array<double, 3> first{};
    std::uint64_t unique = 0;
    for (std::size_t n = 0; n < num_corners; ++n)
    {
        const std::array<double, 3> position = corner(order[n]);
        // Exact equality only: positions one bit apart, and NaN, stay apart.
        if (n == 0 || !(position[0] == first[0] && position[1] == first[1] && position[2] == first[2]))
        {
            first = position;
            unique = vertices.size() / 3;
            vertices.insert(vertices.end(), position.begin(), position.end());
        }
        connectivity[order[n]] = unique;
    }
    return TriangleMesh{std::move(vertices), std::move(connectivity)};
}

} // namespace quenta::util
