#include "log_capture.h"

#include "quenta/util/array_math.h"
#include "quenta/util/clipping.h"
#include "quenta/util/triangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

using namespace quenta::util;
using quenta::fcm::GridGeometry;
using Vertex = std::array<double, 3>;
using Vertices = std::vector<Vertex>;

const AxisAlignedBox<3, double> unit_box({0, 0, 0}, {1, 1, 1});

Vertices clipped(const Vertices& vertices, double eps = 1e-6)
{
    return clip(Polygon<3, double>(vertices), unit_box, eps).vertices();
}

TEST(Clip, PolygonAgainstBox)
{
    // Inside: unchanged, same order.
    const Vertices inside = {{0.1, 0.1, 0.5}, {0.9, 0.2, 0.5}, {0.3, 0.8, 0.5}};
    EXPECT_EQ(clipped(inside), inside);

    // Crossing the x max plane: the crossing points lie exactly on it.
    EXPECT_EQ(clipped({{0.5, 0, 0.5}, {1.5, 0, 0.5}, {0.5, 1, 0.5}}),
              (Vertices{{0.5, 0, 0.5}, {1, 0, 0.5}, {1, 0.5, 0.5}, {0.5, 1, 0.5}}));

    // A vertex within the tolerance of the plane next to an outside vertex stands twice, once
    // snapped onto the plane.
    EXPECT_EQ(
        clipped({{0.5, 0.5, 0.5}, {1 + 1e-8, 0.5, 0.5}, {1.5, 0.9, 0.5}, {0.5, 0.9, 0.5}}),
        (Vertices{{0.5, 0.5, 0.5}, {1 + 1e-8, 0.5, 0.5}, {1, 0.5, 0.5}, {1, 0.9, 0.5}, {0.5, 0.9, 0.5}}));

    // In a face plane: passes whole. Touching from outside: dropped.
    const Vertices on_face = {{0.2, 0.2, 1}, {0.8, 0.2, 1}, {0.5, 0.7, 1}};
    EXPECT_EQ(clipped(on_face), on_face);
    EXPECT_TRUE(clipped({{0.2, 0.2, 1}, {0.8, 0.2, 1}, {0.5, 0.7, 2}}).empty());
    EXPECT_TRUE(clipped({{2, 2, 2}, {3, 2, 2}, {2, 3, 2}}).empty());
    EXPECT_TRUE(clipped({}).empty());
    EXPECT_EQ((Polygon<3, double>().empty()), 1u);
    EXPECT_EQ((Polygon<3, double>(inside).empty()), 0u);

    // Single precision follows the same steps.
    const auto single = clip(Polygon<3, float>({{0.5f, 0, 0.5f}, {1.5f, 0, 0.5f}, {0.5f, 1, 0.5f}}),
                             AxisAlignedBox<3, float>({0, 0, 0}, {1, 1, 1}), 1e-6f);
    EXPECT_EQ(single.num_vertices(), 4u);
}

TEST(Triangles, MeasuresAndLayout)
{
    const Triangle<3, double> triangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    EXPECT_EQ(internal_point(triangle), (Vertex{1, 2, 0}));
    EXPECT_EQ(area(Triangle<3, double>({0, 0, 0}, {1, 0, 0}, {0, 1, 0})), 0.5);
    const Triangles<3> soup({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 2, 5, 0, 0, 7});
    EXPECT_EQ(soup.num_triangles(), 2u);
    EXPECT_EQ(soup.vertex(1, 1), (Vertex{0, 2, 5}));
    EXPECT_DOUBLE_EQ(area(soup), 0.5 + 2.0);
    EXPECT_EQ(project({5, -1, 0.5}, unit_box), (Vertex{1, 0, 0.5}));
    EXPECT_EQ(project({0.5, 0.5, 0.5}, AxisAlignedBox<3, double>({1, 0, 0}, {0, 1, 1}))[0], 0.0);
    expect_failure([] { Triangles<3>(std::vector<double>(10)); },
                   "triangles.size() % ( D * NumTriangleVertices ) == 0",
                   "triangles have incompatible size. Triangulation maybe corrupted.");

    const TriangleMesh mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2});
    EXPECT_EQ(mesh.num_vertices(), 4u);
    EXPECT_EQ(mesh.num_triangles(), 2u);
    EXPECT_EQ(mesh.xyz(3), (Vertex{1, 1, 0}));
}

TEST(Intersect, FixedCases)
{
    const GridGeometry<3> grid({0, 0, 0}, {2, 2, 2}, {2, 2, 2});
    // Inside one cell: kept as it is.
    std::vector<double> inside = {0.1, 0.1, 0.1, 0.9, 0.1, 0.1, 0.1, 0.9, 0.2};
    auto kept = inside;
    intersect(grid, kept, 1e-6);
    EXPECT_EQ(kept, inside);

    // Crossing the face x = 1: a quad on the left (two fan triangles, the first in the slot), a
    // triangle on the right, appended in cell order.
    std::vector<double> crossing = {0.5, 0.2, 0.5, 1.5, 0.2, 0.5, 0.5, 0.8, 0.5};
    intersect(grid, crossing, 1e-6);
    const std::vector<double> expected = {
        0.5, 0.2, 0.5, 1.0, 0.2, 0.5, 1.0, 0.5, 0.5, // left, in the slot
        0.5, 0.2, 0.5, 1.0, 0.5, 0.5, 0.5, 0.8, 0.5, // left, second of its fan
        1.0, 0.2, 0.5, 1.5, 0.2, 0.5, 1.0, 0.5, 0.5, // right
    };
    ASSERT_EQ(crossing.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(crossing[i], expected[i], 1e-15) << i;
    }

    // Reaching outside the grid fails as the grid's find does.
    std::vector<double> outside = {0.5, 0.5, 0.5, 2.5, 0.5, 0.5, 0.5, 1.5, 0.5};
    expect_failure([&] { intersect(grid, outside, 1e-6); }, "this->contains( xyz )",
                   "point (2.5, 1.5, 0.5) is out of bounds");

    // So does a NaN in any corner, not only the first (whose box would carry it anyway).
    for (std::size_t corner = 0; corner < 3; ++corner)
    {
        std::vector<double> broken = inside;
        broken[3 * corner + 1] = std::nan("");
        EXPECT_THROW(intersect(grid, broken, 1e-6), std::runtime_error) << "corner " << corner;
    }
}

// Random triangles over random grids: the pieces cover the same area, each lies in one cell,
// and the first piece of every triangle stays in its slot.
TEST(Intersect, RandomTrianglesAgainstBruteForce)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 40; ++round)
    {
        const Vertex origin = {unit(random) * 4 - 2, unit(random) * 4 - 2, unit(random) * 4 - 2};
        const Vertex lengths = {0.5 + unit(random) * 3, 0.5 + unit(random) * 3, 0.5 + unit(random) * 3};
        const std::array<std::uint64_t, 3> counts = {1 + random() % 7, 1 + random() % 7, 1 + random() % 7};
        const GridGeometry<3> grid(origin, lengths, counts);

        std::vector<double> soup;
        const std::size_t num_triangles = 1 + random() % 6;
        for (std::size_t i = 0; i < 9 * num_triangles; ++i)
        {
            const std::size_t axis = i % 3;
            soup.push_back(origin[axis] + lengths[axis] * unit(random));
        }
        // A triangle with an edge on interior cell faces.
        const auto h = grid.cell_size();
        const std::vector<double> on_faces = {
            origin[0] + h[0],       origin[1] + h[1], origin[2],
            origin[0] + h[0],       origin[1] + h[1], origin[2] + lengths[2],
            origin[0] + lengths[0], origin[1],        origin[2] + 0.5 * lengths[2]};
        soup.insert(soup.end(), on_faces.begin(), on_faces.end());
        const std::uint64_t n = soup.size() / 9;

        auto pieces = soup;
        intersect(grid, pieces, 1e-6);
        ASSERT_GE(pieces.size(), soup.size());

        std::vector<double> original_area(n), piece_area(n, 0.0);
        for (std::uint64_t t = 0; t < n; ++t)
        {
            original_area[t] =
                area(Triangles<3>(std::vector<double>(soup.begin() + 9 * t, soup.begin() + 9 * t + 9)));
        }
        // Whether a point lies in the plane of source triangle t.
        auto in_plane_of = [&](std::uint64_t t, const Vertex& v)
        {
            const Vertex a = {soup[9 * t], soup[9 * t + 1], soup[9 * t + 2]};
            const Vertex b = {soup[9 * t + 3], soup[9 * t + 4], soup[9 * t + 5]};
            const Vertex c = {soup[9 * t + 6], soup[9 * t + 7], soup[9 * t + 8]};
            const Vertex normal =
                cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {c[0] - a[0], c[1] - a[1], c[2] - a[2]});
            const double offset =
                normal[0] * (v[0] - a[0]) + normal[1] * (v[1] - a[1]) + normal[2] * (v[2] - a[2]);
            return std::abs(offset) <= 1e-9 * norm(normal);
        };
        const Triangles<3> result(pieces);
        for (std::uint64_t p = 0; p < result.num_triangles(); ++p)
        {
            const auto piece = result.triangle(p);
            const Vertices corners = {piece.vertex0(), piece.vertex1(), piece.vertex2()};
            // The piece lies in one cell: the cell of its internal point holds its corners.
            const auto cell = grid.find(internal_point(piece));
            const auto box_lo = grid.cell_origin(cell);
            const auto box_hi = grid.cell_origin({cell[0] + 1, cell[1] + 1, cell[2] + 1});
            for (const auto& v : corners)
            {
                for (std::size_t d = 0; d < 3; ++d)
                {
                    EXPECT_GE(v[d], box_lo[d] - 1e-6 * std::max(1.0, std::abs(box_lo[d])));
                    EXPECT_LE(v[d], box_hi[d] + 1e-6 * std::max(1.0, std::abs(box_hi[d])));
                }
            }
            // Slot t holds a piece of triangle t; an appended piece belongs to the triangle whose
            // plane holds it (random triangles are never coplanar).
            std::uint64_t source = p;
            if (p >= n)
            {
                for (source = 0; source < n; ++source)
                {
                    if (in_plane_of(source, corners[0]) && in_plane_of(source, corners[1]) &&
                        in_plane_of(source, corners[2]))
                    {
                        break;
                    }
                }
                ASSERT_LT(source, n) << "piece " << p << " lies in no source plane";
            }
            for (const auto& v : corners)
            {
                EXPECT_TRUE(in_plane_of(source, v)) << "piece " << p << " of triangle " << source;
            }
            piece_area[source] += area(piece);
        }
        for (std::uint64_t t = 0; t < n; ++t)
        {
            EXPECT_NEAR(piece_area[t], original_area[t], 1e-9 * std::max(1.0, original_area[t]))
                << "triangle " << t;
        }
    }
}

} // namespace
