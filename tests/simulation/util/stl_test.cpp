/*
 * Tests for reading binary STL files, cutting their triangles along a grid and turning them into
 * an indexed mesh. read_stl and read_intersect return a flat list with nine doubles per triangle,
 * three corners of x, y and z, and the helpers and loops here step through it in that layout.
 * Small files come from stl_bytes; the larger checks use a bunny mesh from the test data folder.
 */
#include "quenta/util/stl.h"

#include "log_capture.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{

using Triangle = std::array<float, 9>;

// A binary STL from its parts, written here rather than by any code under test.
std::string stl_bytes(const std::vector<Triangle>& triangles, std::uint32_t count,
                      std::string header = "binary")
{
    header.resize(80, ' ');
    std::string bytes = header;
    // The count is a parameter of its own, so a file can announce more triangles than it holds.
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const Triangle& t : triangles)
    {
        const float normal[3] = {0, 0, 1};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        bytes.append(reinterpret_cast<const char*>(t.data()), 36);
        bytes.append(2, '\0');
    }
    return bytes;
}

const Triangle first{0, 0, 0, 1, 0, 0, 0, 1, 0};
const Triangle second{1, 0, 0, 1, 1, 0, 0, 1, 0.5f};

// Half the length of the cross product of two edges. For the triangle named first the edges are
// (1, 0, 0) and (0, 1, 0), the product is (0, 0, 1) and the area 0.5.
double triangle_area(const double* p)
{
    const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

double total_area(const std::vector<double>& triangles)
{
    double sum = 0;
    for (std::size_t t = 0; t < triangles.size(); t += 9)
        sum += triangle_area(&triangles[t]);
    return sum;
}

class Stl : public ::testing::Test
{
protected:
    ScratchFolder folder_;
    std::filesystem::path path_ = folder_ / "surface.stl";
};

TEST_F(Stl, ReadsTrianglesInFileOrder)
{
    write_bytes(path_, stl_bytes({first, second}, 2));
    const std::vector<double> triangles = quenta::util::read_stl(path_);
    ASSERT_EQ(18u, triangles.size());
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(double(first[i]), triangles[i]);
        EXPECT_EQ(double(second[i]), triangles[9 + i]);
    }

    write_bytes(path_, stl_bytes({}, 0));
    EXPECT_TRUE(quenta::util::read_stl(path_).empty());
    const quenta::util::TriangleMesh empty = quenta::util::triangles_to_mesh({});
    EXPECT_TRUE(empty.vertices().empty() && empty.connectivity().empty());

    // The last triangle may lack its attribute bytes.
    const std::string whole = stl_bytes({first}, 1);
    write_bytes(path_, whole.substr(0, whole.size() - 2));
    EXPECT_EQ(9u, quenta::util::read_stl(path_).size());
}

// The failing condition depends on where the data ends, because an istream::ignore that meets the
// end of the file sets eofbit but not failbit. With one complete triangle out of two, skipping the
// second normal still passes and the corner read after it fails. Without the attribute bytes the
// end was already met before that normal, so the skip itself fails.
TEST_F(Stl, TruncatedFilesFailAtTheReadThatRunsOut)
{
    const std::string plain = path_.string(), q = quoted(path_);
    const std::string one = stl_bytes({first}, 2);
    const std::string no_attribute = one.substr(0, one.size() - 2);
    // The cuts at 82 and 10 bytes end inside the count and inside the header.
    const struct
    {
        std::string bytes, condition, message;
    } cases[] = {
        {one, "not input.fail()", "failed to read binary file [ " + plain + " ]"},
        {no_attribute, "file.ignore( 3 * sizeof( float ) )", "reading STL normal failed " + q},
        {one.substr(0, 82), "not input.fail()", "failed to read binary file [ " + plain + " ]"},
        {one.substr(0, 10), "not input.fail()", "failed to read binary file [ " + plain + " ]"},
        // 309 GB announced by an 84-byte file: refused at the first triangle, nothing allocated.
        {stl_bytes({}, 0xFFFFFFFFu), "not input.fail()", "failed to read binary file [ " + plain + " ]"},
    };
    for (const auto& c : cases)
    {
        write_bytes(path_, c.bytes);
        expect_failure([&] { quenta::util::read_stl(path_); }, c.condition, c.message);
    }
    expect_failure([&] { quenta::util::read_stl(folder_ / "missing.stl"); }, "not file.fail()",
                   "can't open file " + quoted(folder_ / "missing.stl"));
}

TEST_F(Stl, AsciiFilesAreRefused)
{
    const std::string refused =
        "Reading ASCII STL files is not implemented. (Trying to read " + quoted(path_) + ")";
    // In both texts the words facet normal follow the first line; letter case, blank lines and
    // carriage returns must not matter to the detection.
    for (const char* text :
         {"solid cube\nfacet normal 0 0 1\n outer loop\n", "SOLID Cube\r\n\n  FACET NORMAL 0 0 1\n"})
    {
        write_bytes(path_, text);
        expect_failure([&] { quenta::util::read_stl(path_); }, "not is_ascii_stl( filename )", refused);
    }
    // An empty ASCII solid counts as binary, and so fails as a far too short binary file.
    write_bytes(path_, "solid empty\nendsolid empty\n");
    expect_failure([&] { quenta::util::read_stl(path_); }, "not input.fail()",
                   "failed to read binary file [ " + path_.string() + " ]");
    // A binary header that begins with "solid" is binary unless "facet normal" follows.
    write_bytes(path_, stl_bytes({first}, 1, "solid exported by a tool\nthen binary"));
    EXPECT_EQ(9u, quenta::util::read_stl(path_).size());
    write_bytes(path_, "");
    expect_failure([&] { quenta::util::read_stl(path_); }, "file >> word",
                   "error while reading file " + quoted(path_));
}

TEST_F(Stl, IntersectKeepsAreaAndPutsEveryPieceInOneCell)
{
    const std::string bunny = std::string(PLEXA_TEST_DATA_DIR) + "/mesh/bunny-closed.stl";
    const std::vector<double> whole = quenta::util::read_stl(bunny);
    ASSERT_EQ(69674u * 9, whole.size());
    const quenta::fcm::GridGeometry<3> grid({-0.1, 0.03, -0.07}, {0.165, 0.16, 0.135}, {11, 8, 9});
    const std::vector<double> pieces = quenta::util::read_intersect<3>(bunny, grid);
    // Triangles that cross cell faces are split, so there are more pieces than triangles; the
    // equal total area shows that the cut neither loses nor doubles surface.
    EXPECT_GT(pieces.size(), whole.size());
    EXPECT_NEAR(total_area(whole), total_area(pieces), 1e-9 * total_area(whole));

    const auto h = grid.cell_size();
    std::size_t stray = 0;
    for (std::size_t t = 0; t < pieces.size(); t += 9)
    {
        const std::array<double, 3> centroid{(pieces[t] + pieces[t + 3] + pieces[t + 6]) / 3,
                                             (pieces[t + 1] + pieces[t + 4] + pieces[t + 7]) / 3,
                                             (pieces[t + 2] + pieces[t + 5] + pieces[t + 8]) / 3};
        // The centroid decides the cell, since corners of a cut piece can lie on a face shared by
        // two cells, where a lookup could give the neighbour.
        const auto cell = grid.find(centroid);
        const auto low = grid.cell_origin(cell);
        for (int c = 0; c < 3; ++c)
            for (int d = 0; d < 3; ++d)
            {
                const double x = pieces[t + 3 * c + d];
                // Corners on cell faces carry rounding errors from the cut, hence the slack of
                // 1e-9.
                if (x < low[d] - 1e-9 || x > low[d] + h[d] + 1e-9)
                    ++stray;
            }
    }
    EXPECT_EQ(0u, stray);

    // A grid that does not hold the whole surface fails rather than dropping what lies outside.
    const quenta::fcm::GridGeometry<3> half({-0.1, 0.03, -0.07}, {0.08, 0.16, 0.135}, {4, 4, 4});
    // This grid spans x from -0.1 to -0.02 only, while the one above reaches 0.065.
    EXPECT_THROW(quenta::util::read_intersect<3>(bunny, half), std::runtime_error);

    // The name must end in .stl, in any case.
    std::filesystem::copy_file(bunny, folder_ / "BUNNY.STL");
    EXPECT_EQ(pieces, quenta::util::read_intersect<3>((folder_ / "BUNNY.STL").string(), grid));
    // No such file is created, so the name must be refused before the file is opened.
    const std::string gz = (folder_ / "bunny.stl.gz").string();
    expect_failure([&] { quenta::util::read_intersect<3>(gz, grid); }, "util::is_stl( stl_path )",
                   gz + " is not a STL file");
}

// Both triangles fit the grid, so the altered coordinate is the one thing that can fail. Three
// values at nine positions make 27 cases. NaN matters most: comparisons with < and > are false for
// it, so a range test written with them would let it pass.
TEST_F(Stl, IntersectRefusesANonFiniteCornerWhereverItSits)
{
    const quenta::fcm::GridGeometry<3> grid({0, 0, 0}, {2, 2, 2}, {2, 2, 2});
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf})
        for (int corner = 0; corner < 3; ++corner)
            for (int axis = 0; axis < 3; ++axis)
            {
                SCOPED_TRACE(std::to_string(bad) + " at corner " + std::to_string(corner) + ", axis " +
                             std::to_string(axis));
                // A copy, so each round starts from finite corners. Corner 2, axis 1 is element 7.
                // The message counts triangles from zero, so the second in the file is triangle 1.
                Triangle broken = second;
                broken[3 * corner + axis] = bad;
                write_bytes(path_, stl_bytes({first, broken}, 2));
                expect_failure([&] { quenta::util::read_intersect<3>(path_.string(), grid); },
                               "std::isfinite( coordinate )",
                               "triangle 1 of " + quoted(path_) +
                                   " has a coordinate that is not a finite number");
            }
    // The same two triangles with finite corners are cut as ever.
    write_bytes(path_, stl_bytes({first, second}, 2));
    EXPECT_FALSE(quenta::util::read_intersect<3>(path_.string(), grid).empty());
}

TEST(TrianglesToMesh, MergesExactlyEqualCornersOnly)
{
    // Two triangles sharing an edge: 4 positions, sorted by x, y, z.
    const std::vector<double> two{1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // The sorted positions are (0, 0, 0), (0, 1, 0), (1, 0, 0) and (1, 1, 0), numbered 0 to 3. The
    // first triangle starts at (1, 0, 0) and becomes 2, 1, 0; the second becomes 2, 3, 1, with its
    // corner order kept.
    const quenta::util::TriangleMesh mesh = quenta::util::triangles_to_mesh(two);
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}), mesh.vertices());
    EXPECT_EQ((std::vector<std::uint64_t>{2, 1, 0, 2, 3, 1}), mesh.connectivity());

    // One bit apart stays apart; NaN never merges and does not upset the sort.
    const double next = std::nextafter(1.0, 2.0), nan = std::nan("");
    // Six corners give five vertices: the two at x = 1 merge, while next, the two NaN corners and
    // the origin each stay alone.
    const std::vector<double> close{1, 0, 0, next, 0, 0, 1, 0, 0, nan, 0, 0, nan, 0, 0, 0, 0, 0};
    const quenta::util::TriangleMesh apart = quenta::util::triangles_to_mesh(close);
    EXPECT_EQ(5u, apart.num_vertices());
    EXPECT_EQ(apart.connectivity()[0], apart.connectivity()[2]);
    EXPECT_NE(apart.connectivity()[3], apart.connectivity()[4]);

    // The bunny against a brute-force count of distinct positions.
    const std::vector<double> bunny =
        quenta::util::read_stl(std::string(PLEXA_TEST_DATA_DIR) + "/mesh/bunny-closed.stl");
    std::set<std::array<double, 3>> distinct;
    for (std::size_t i = 0; i < bunny.size(); i += 3)
        distinct.insert({bunny[i], bunny[i + 1], bunny[i + 2]});
    const quenta::util::TriangleMesh indexed = quenta::util::triangles_to_mesh(bunny);
    ASSERT_EQ(distinct.size(), indexed.num_vertices());
    // Matching counts do not prove the indices right, so each corner is looked up again through
    // the connectivity. ASSERT stops at the first mismatch instead of reporting up to 209022.
    for (std::size_t i = 0; i < bunny.size() / 3; ++i)
        ASSERT_EQ((std::array<double, 3>{bunny[3 * i], bunny[3 * i + 1], bunny[3 * i + 2]}),
                  indexed.xyz(indexed.connectivity()[i]));
}

} // namespace
