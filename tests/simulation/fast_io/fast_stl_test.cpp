/*
 * Tests reading STL files, voxelizing the meshes and computing winding numbers. Generated cubes
 * and spheres are written to a scratch folder as binary or ASCII STL, read back by eigen_read_stl
 * and passed to midpoint_voxelize, whose flags are compared with the sign of an analytic distance.
 * The flags and the helper that lists the cell midpoints must agree on the cell order, x running
 * fastest. Further tests cover bounding boxes, voxel counts and the exact messages for refused
 * files, and compare the winding number tree with the exact sum on a scanned-shape mesh.
 */
#include "quenta/fast_io/eigen_mesh.h"
#include "quenta/fast_io/winding_number.h"

#include "../util/log_capture.h"
#include "../util/scratch_folder.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace
{

using namespace quenta;
using Triangle = std::array<Eigen::Vector3d, 3>;

std::vector<Triangle> cube(const Eigen::Vector3d& low, double edge)
{
    // Corner c has bit 0 for x, 1 for y, 2 for z; two outward triangles per face.
    const auto corner = [&](int c)
    { return Eigen::Vector3d(low + edge * Eigen::Vector3d(c & 1, (c >> 1) & 1, (c >> 2) & 1)); };
    // Corners run counterclockwise seen from outside. For {0, 2, 3, 1}, the face at low z, the
    // edges (0, 1, 0) and (1, 1, 0) have the cross product (0, 0, -1), which points out of the
    // cube.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Triangle> triangles;
    for (const auto& f : faces)
    {
        // Both triangles start at f[0] and share the diagonal to f[2], which keeps the winding of
        // the face.
        triangles.push_back({corner(f[0]), corner(f[1]), corner(f[2])});
        triangles.push_back({corner(f[0]), corner(f[2]), corner(f[3])});
    }
    return triangles;
}

// An octahedron subdivided `levels` times and pushed onto the sphere.
std::vector<Triangle> sphere(const Eigen::Vector3d& centre, double radius, int levels)
{
    std::vector<Triangle> triangles;
    const Eigen::Vector3d axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int sx : {0, 1})
        for (int sy : {2, 3})
            for (int sz : {4, 5})
            {
                // One axis of each opposite pair gives the eight faces. The mirrored ones come out
                // wound inward: for -x, +y, +z the product below is -3, so two corners are
                // swapped.
                Triangle t{axes[sx], axes[sy], axes[sz]};
                // Keep the winding outward.
                if ((t[1] - t[0]).cross(t[2] - t[0]).dot(t[0] + t[1] + t[2]) < 0)
                    std::swap(t[1], t[2]);
                triangles.push_back(t);
            }
    // Each level splits every triangle into four, so four levels make 8 * 256 = 2048 triangles.
    for (int level = 0; level < levels; ++level)
    {
        std::vector<Triangle> finer;
        for (const auto& t : triangles)
        {
            // Normalizing the sum gives the same direction as normalizing the midpoint. The
            // neighbour across the edge adds the same two corners, at most in the other order, so
            // both get the identical point and no crack opens.
            const Eigen::Vector3d a = (t[0] + t[1]).normalized();
            const Eigen::Vector3d b = (t[1] + t[2]).normalized();
            const Eigen::Vector3d c = (t[2] + t[0]).normalized();
            // Three corner triangles and the middle one, all wound like their parent.
            finer.push_back({t[0], a, c});
            finer.push_back({a, t[1], b});
            finer.push_back({c, b, t[2]});
            finer.push_back({a, b, c});
        }
        triangles = std::move(finer);
    }
    // Scaled and moved only now, since the normalizing above needs a unit sphere around the
    // origin.
    for (auto& t : triangles)
        for (auto& v : t)
            v = centre + radius * v;
    return triangles;
}

void write_binary(const std::filesystem::path& path, const std::vector<Triangle>& triangles)
{
    std::ofstream file(path, std::ios::binary);
    // The text starts with "solid", as ASCII files do, so a reader that goes by this word alone
    // would take the file for ASCII.
    const std::string header = "solid but binary";
    file.write(header.data(), header.size());
    // Blanks fill the header to the 80 bytes of the format; the triangle count must start right
    // after it.
    file.write(std::string(80 - header.size(), ' ').data(), 80 - header.size());
    const auto count = static_cast<std::uint32_t>(triangles.size());
    file.write(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : triangles)
    {
        // The first three floats are the normal, left at zero; coordinate d of corner k follows at
        // 3 + 3 * k + d, so y of the last corner is at 10.
        float values[12] = {};
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d)
                values[3 + 3 * k + d] = static_cast<float>(t[k](d));
        file.write(reinterpret_cast<const char*>(values), sizeof(values));
        // The attribute field completes the 50 bytes per triangle: 48 of floats and these two. The
        // length is given because the bytes are zeros.
        file.write("\0\0", 2);
    }
}

void write_ascii(const std::filesystem::path& path, const std::vector<Triangle>& triangles)
{
    std::ofstream file(path);
    // 17 significant digits bring every double back unchanged, which the meshes far from the
    // origin depend on.
    file.precision(17);
    file << "solid test\n";
    for (const auto& t : triangles)
    {
        file << "  facet normal 0 0 0\n    outer loop\n";
        for (const auto& v : t)
            file << "      vertex " << v(0) << ' ' << v(1) << ' ' << v(2) << '\n';
        file << "    endloop\n  endfacet\n";
    }
    file << "endsolid test\n";
}

// Lists the midpoints with x running fastest, then y, then z, to match the flags by index. In a
// grid of 23 x 19 x 21 cells, cell (1, 2, 3) is at 1 + 23 * (2 + 19 * 3) = 1358.
std::vector<Eigen::Vector3d> midpoints(const fcm::GridGeometry<3>& grid)
{
    std::vector<Eigen::Vector3d> points;
    for (std::uint64_t k = 0; k < grid.num_cells()[2]; ++k)
        for (std::uint64_t j = 0; j < grid.num_cells()[1]; ++j)
            for (std::uint64_t i = 0; i < grid.num_cells()[0]; ++i)
            {
                const auto m = grid.midpoint({i, j, k});
                points.emplace_back(m[0], m[1], m[2]);
            }
    return points;
}

TEST(FastStl, CubesAndSpheresAgainstInsideTests)
{
    ScratchFolder scratch;
    struct Case
    {
        std::string name;
        std::vector<Triangle> triangles;
        std::function<double(const Eigen::Vector3d&)> signed_distance; // negative inside
        Eigen::Vector3d low;
        double size;
    };
    // Near 2.5e6 neighbouring floats are 0.25 apart, coarser than the cells used here, while
    // doubles still resolve the shapes well.
    const Eigen::Vector3d far(1.0e6, -2.5e6, 3.0e5);
    std::vector<Case> cases;
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0.1, 0.2, 0.3), far})
    {
        // The largest coordinate distance from the cube's centre, less half the edge: a point at
        // (1.2, 0.5, 0.5) from the low corner gives 0.7 - 0.5 = 0.2, outside. The grid leaves a
        // margin of 0.25 around the cube.
        cases.push_back({"cube", cube(offset, 1.0),
                         [offset](const Eigen::Vector3d& p)
                         { return ((p - offset).array() - 0.5).abs().maxCoeff() - 0.5; },
                         offset - Eigen::Vector3d::Constant(0.25), 1.5});
        const Eigen::Vector3d centre = offset + Eigen::Vector3d::Constant(1.0);
        cases.push_back({"sphere", sphere(centre, 0.8, 4),
                         [centre](const Eigen::Vector3d& p) { return (p - centre).norm() - 0.8; },
                         centre - Eigen::Vector3d::Constant(1.0), 2.0});
        // A sphere with one triangle missing still voxelizes solid.
        auto holed = sphere(centre, 0.8, 4);
        holed.erase(holed.begin() + 100);
        cases.push_back({"holed sphere", holed,
                         [centre](const Eigen::Vector3d& p) { return (p - centre).norm() - 0.8; },
                         centre - Eigen::Vector3d::Constant(1.0), 2.0});
    }
    for (const auto& c : cases)
        for (bool ascii : {false, true})
        {
            // Binary STL holds single-precision coordinates: it cannot place a fine mesh far out.
            if (!ascii && c.low(0) > 1e5)
                continue;
            SCOPED_TRACE(c.name + (ascii ? " ascii" : " binary") + " at " + std::to_string(c.low(0)));
            const auto path = scratch / "mesh.stl";
            ascii ? write_ascii(path, c.triangles) : write_binary(path, c.triangles);
            const fast_io::EigenMesh mesh = fast_io::eigen_read_stl(path.string());
            ASSERT_EQ(mesh.faces.rows(), static_cast<Eigen::Index>(c.triangles.size()));
            // Three different cell counts, so that flags stored in another axis order would not
            // match the midpoints.
            const fcm::GridGeometry<3> grid({c.low(0), c.low(1), c.low(2)}, {c.size, c.size, c.size},
                                            {23, 19, 21});
            const std::vector<bool> flags = fast_io::midpoint_voxelize(mesh, grid);
            const auto points = midpoints(grid);
            // The loop indexes both lists with i, so a difference in length has to stop the test
            // here.
            ASSERT_EQ(flags.size(), points.size());
            std::uint64_t checked = 0;
            for (std::size_t i = 0; i < points.size(); ++i)
            {
                const double distance = c.signed_distance(points[i]);
                // Midpoints next to the faceted surface (or the far part's single-precision grid)
                // may go either way.
                if (std::abs(distance) > 0.02)
                {
                    ++checked;
                    EXPECT_EQ(flags[i], distance < 0) << i;
                }
            }
            // Guards against a test that skips nearly everything: of the 9177 midpoints more than
            // 8259 must have been compared.
            EXPECT_GT(checked, points.size() * 9 / 10);
        }
}

TEST(FastStl, OrderingSizesAndBoxes)
{
    ScratchFolder scratch;
    const auto path = scratch / "cube.stl";
    write_binary(path, cube({0, 0, 0}, 1.0));
    const auto mesh = fast_io::eigen_read_stl(path.string());
    // The cells' midpoints are at x = 0.5 and 1.5, and only the first is in the unit cube. With
    // the grid moved by -1 below, they are at -0.5 and 0.5 and the flags swap.
    EXPECT_EQ(fast_io::midpoint_voxelize(mesh, fcm::GridGeometry<3>({0, 0, 0}, {2, 1, 1}, {2, 1, 1})),
              (std::vector<bool>{true, false}));
    EXPECT_EQ(fast_io::midpoint_voxelize(mesh, fcm::GridGeometry<3>({-1, 0, 0}, {2, 1, 1}, {2, 1, 1})),
              (std::vector<bool>{false, true}));
    // The count form covers the mesh's box.
    const auto all = fast_io::midpoint_voxelize(mesh, std::array<unsigned long long, 3>{3, 2, 4});
    // The cube fills its own box, so all 3 * 2 * 4 cells are inside.
    EXPECT_EQ(all, std::vector<bool>(24, true));

    write_ascii(path, {{Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0.5), Eigen::Vector3d(0.2, 2, 0)}});
    const auto triangle = fast_io::eigen_read_stl(path.string());
    EXPECT_EQ(fast_io::stl_origin(triangle), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(fast_io::stl_end(triangle), (std::array<double, 3>{1, 2, 0.5}));
    // Extents over voxel size are 3.33, 6.67 and 1.67; each is rounded up.
    EXPECT_EQ(fast_io::uniform_voxel_size(triangle, 0.3), (std::array<unsigned long long, 3>{4, 7, 2}));

    auto domain =
        fast_io::make_voxel_domain(fcm::GridGeometry<3>({0, 0, 0}, {2, 1, 1}, {2, 1, 1}), {false, true});
    EXPECT_FALSE(domain->inside(std::array<std::uint64_t, 3>{0, 0, 0}));
    EXPECT_TRUE(domain->inside(std::array<std::uint64_t, 3>{1, 0, 0}));
    // One flag for two cells must be refused.
    expect_failure(
        [] {
            fast_io::make_voxel_domain(fcm::GridGeometry<3>({0, 0, 0}, {2, 1, 1}, {2, 1, 1}), {true});
        },
        "flags.size() == grid cells", "the flags do not match the voxel grid");
}

// One binary triangle with `value` as its last coordinate.
std::string binary_with(float value)
{
    std::string bytes(80, ' ');
    // The triangle count 1, low byte first. Without the length the string would end at the first
    // zero byte.
    bytes += std::string("\1\0\0\0", 4);
    // A zero normal, then the corners (0, 0, 0), (1, 0, 0) and (0, 1, value). The file's size is
    // right, so only the value can be at fault.
    const float values[12] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, value};
    bytes.append(reinterpret_cast<const char*>(values), sizeof(values));
    bytes += std::string(2, '\0');
    return bytes;
}

TEST(FastStl, RefusedFiles)
{
    ScratchFolder scratch;
    const auto path = (scratch / "bad.stl").string();
    // Each entry breaks one rule. The count of 2 with 50 bytes of data makes 134 bytes where 184
    // are due. A nan in ASCII counts as a missing number, whereas in binary it is reported as not
    // finite.
    const struct
    {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"", "it is shorter than a binary header"},
        {"solid empty\nendsolid empty\n", "it holds no triangle"},
        {std::string(80, ' ') + std::string("\0\0\0\0", 4), "it holds no triangle"},
        {std::string(80, ' ') + std::string("\2\0\0\0", 4) + std::string(50, '\0'),
         "its size does not match its triangle count"},
        {"solid t\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0\n",
         "a vertex without three numbers"},
        {"solid t\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\n",
         "a facet without three vertices"},
        {"solid t\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 nan\nvertex 0 1 "
         "0\nendloop\nendfacet\n",
         "a vertex without three numbers"},
        {binary_with(std::numeric_limits<float>::quiet_NaN()), "it holds a coordinate that is not finite"},
        {binary_with(std::numeric_limits<float>::infinity()), "it holds a coordinate that is not finite"},
    };
    for (const auto& c : cases)
    {
        write_bytes(path, c.bytes);
        expect_failure([&] { fast_io::eigen_read_stl(path); }, "readable STL file",
                       "cannot read STL file " + path + ": " + c.reason);
    }
    // Nothing creates this file, so opening it is what fails.
    const std::string missing = (scratch / "missing.stl").string();
    expect_failure([&] { fast_io::eigen_read_stl(missing); }, "readable STL file",
                   "cannot read STL file " + missing + ": it cannot be opened");
}

TEST(FastWindingNumber, BunnyAgainstExactSum)
{
    const auto mesh = fast_io::eigen_read_stl(
        (std::filesystem::path(PLEXA_TEST_DATA_DIR) / "mesh" / "bunny-closed.stl").string());
    const auto low = fast_io::stl_origin(mesh);
    const auto high = fast_io::stl_end(mesh);
    const Eigen::RowVector3d centre(0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]),
                                    0.5 * (low[2] + high[2]));
    // Moved to the box centre while still in double precision: smaller coordinates lose less when
    // rounded to float.
    const fast_io::FloatPoints vertices = (mesh.vertices.rowwise() - centre).cast<float>();
    const fast_io::WindingNumberTree tree(vertices, mesh.faces);
    // A fixed seed repeats the same queries from run to run.
    std::mt19937 random(75);
    fast_io::FloatPoints queries(200, 3);
    std::vector<Eigen::Vector3d> points;
    for (Eigen::Index i = 0; i < queries.rows(); ++i)
    {
        // Drawn from the mesh's box widened by a tenth of its extent on each side, so that points
        // outside occur as well.
        Eigen::Vector3d p;
        for (int d = 0; d < 3; ++d)
            p(d) = std::uniform_real_distribution<double>(low[d] - 0.1 * (high[d] - low[d]),
                                                          high[d] + 0.1 * (high[d] - low[d]))(random);
        points.push_back(p);
        // The tree gets the point moved like its vertices, the exact sum the original one. Moving
        // surface and point together leaves the winding number unchanged.
        queries.row(i) = (p.transpose() - centre).cast<float>();
    }
    const std::vector<float> fast = tree.evaluate(queries, 2.0f);
    double worst = 0.0;
    int inside = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const double exact = fast_io::exact_winding_number(mesh.vertices, mesh.faces, points[i]);
        worst = std::max(worst, std::abs(fast[i] - exact));
        // A closed surface: 0 or 1 away from it.
        EXPECT_LT(std::min(std::abs(exact), std::abs(exact - 1.0)), 1e-6);
        // Halfway between 0 and 1 divides outside from inside, so the fast value must fall on the
        // same side as the exact one.
        EXPECT_EQ(fast[i] > 0.5f, exact > 0.5);
        inside += exact > 0.5;
    }
    EXPECT_LT(worst, 1e-2);
    // Queries that all lay outside would prove little, so more than ten of the 200 must be inside.
    EXPECT_GT(inside, 10);
    RecordProperty("worst_winding_number_error", std::to_string(worst));
}

} // namespace
