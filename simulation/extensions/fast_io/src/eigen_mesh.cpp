/*
 * Loads an STL file into a mesh and marks the cells of a grid that lie inside it. The reader takes
 * the whole file into memory and picks the binary or the text parser; both hand back one flat list
 * of nine coordinates per triangle, which is checked before it becomes matrices. Voxelizing shifts
 * mesh and cell midpoints by the same box centre, queries a WindingNumberTree and thresholds the
 * results. The thread count kept here is read by that tree's parallel queries.
 */
#include "quenta/fast_io/eigen_mesh.h"

#include "quenta/fast_io/winding_number.h"
#include "quenta/util/logging.h"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quenta::fast_io
{
namespace
{

constexpr std::size_t header_size = 80;
// Twelve 4-byte floats, the normal and three corners, then two more bytes that are not read: 12 *
// 4 + 2 = 50.
constexpr std::size_t record_size = 50;

[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    util::assertion_failed("readable STL file", "cannot read STL file " + path + ": " + what);
}

void append_vertex(std::vector<double>& coordinates, const float* xyz)
{
    coordinates.insert(coordinates.end(), {double(xyz[0]), double(xyz[1]), double(xyz[2])});
}

// The caller must have checked that the bytes hold the header and the count. Two triangles need
// exactly 80 + 4 + 2 * 50 = 184 bytes; the product is taken in 64 bits, so a huge count cannot
// wrap round to a matching size.
std::vector<double> read_binary(const std::string& path, const std::string& bytes)
{
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + header_size, sizeof(count));
    // The count comes from the file: trust it only when the size agrees.
    if (bytes.size() != header_size + 4 + std::uint64_t{count} * record_size)
    {
        fail(path, "its size does not match its triangle count");
    }
    std::vector<double> coordinates;
    coordinates.reserve(std::size_t{count} * 9);
    for (std::uint32_t t = 0; t < count; ++t)
    {
        const char* record = bytes.data() + header_size + 4 + std::size_t{t} * record_size;
        float values[12];
        std::memcpy(values, record, sizeof(values));
        // Starts at 1 to skip the stored normal in values[0] to values[2]; orientation comes from
        // the corner order alone.
        for (int k = 1; k < 4; ++k)
        {
            append_vertex(coordinates, values + 3 * k);
        }
    }
    return coordinates;
}

// Scans word by word and acts only on "vertex" and "endfacet"; normals and other keywords are
// passed over. Text without a facet yields an empty list, which eigen_read_stl refuses.
std::vector<double> read_ascii(const std::string& path, const std::string& bytes)
{
    std::istringstream text(bytes);
    // Keeps the decimal point a point, whatever the program's global locale says.
    text.imbue(std::locale::classic());
    std::vector<double> coordinates;
    std::string word;
    std::size_t in_facet = 0;
    while (text >> word)
    {
        if (word == "vertex")
        {
            double xyz[3];
            if (!(text >> xyz[0] >> xyz[1] >> xyz[2]))
            {
                fail(path, "a vertex without three numbers");
            }
            coordinates.insert(coordinates.end(), xyz, xyz + 3);
            ++in_facet;
        }
        else if (word == "endfacet")
        {
            if (in_facet != 3)
            {
                fail(path, "a facet without three vertices");
            }
            in_facet = 0;
        }
    }
    if (in_facet != 0)
    {
        fail(path, "the last facet is cut short");
    }
    return coordinates;
}

bool looks_ascii(const std::string& bytes)
{
    if (bytes.compare(0, 5, "solid") != 0)
    {
        return false;
    }
    // Binary files may start with "solid" too: their size then matches their count.
    if (bytes.size() >= header_size + 4)
    {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + header_size, sizeof(count));
        if (bytes.size() == header_size + 4 + std::uint64_t{count} * record_size)
        {
            return false;
        }
    }
    return true;
}

std::atomic<unsigned> thread_count{0};

} // namespace

EigenMesh eigen_read_stl(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
    {
        fail(path, "it cannot be opened");
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
    {
        fail(path, "reading failed");
    }
    std::vector<double> coordinates;
    if (looks_ascii(bytes))
    {
        coordinates = read_ascii(path, bytes);
    }
    else if (bytes.size() >= header_size + 4)
    {
        coordinates = read_binary(path, bytes);
    }
    else
    {
        fail(path, "it is shorter than a binary header");
    }
    if (coordinates.empty())
    {
        fail(path, "it holds no triangle");
    }
    // An infinite corner would make the bounding box infinite, and with it the centre that
    // midpoint_voxelize subtracts from every vertex.
    for (double x : coordinates)
    {
        if (!std::isfinite(x))
        {
            fail(path, "it holds a coordinate that is not finite");
        }
    }
    const auto num_vertices = static_cast<Eigen::Index>(coordinates.size() / 3);
    // The face matrix holds int, so the last vertex index, three times the triangle count less
    // one, has to fit.
    if (num_vertices / 3 > std::numeric_limits<int>::max() / 3)
    {
        fail(path, "it holds too many triangles");
    }
    EigenMesh mesh;
    mesh.vertices.resize(num_vertices, 3);
    std::copy(coordinates.begin(), coordinates.end(), mesh.vertices.data());
    mesh.faces.resize(num_vertices / 3, 3);
    // No corners are shared: triangle 2 gets vertex rows 6, 7 and 8.
    for (Eigen::Index i = 0; i < num_vertices; ++i)
    {
        mesh.faces.data()[i] = static_cast<int>(i);
    }
    return mesh;
}

std::array<double, 3> stl_origin(const EigenMesh& mesh)
{
    const Eigen::RowVector3d low = mesh.vertices.colwise().minCoeff();
    return {low(0), low(1), low(2)};
}

std::array<double, 3> stl_end(const EigenMesh& mesh)
{
    const Eigen::RowVector3d high = mesh.vertices.colwise().maxCoeff();
    return {high(0), high(1), high(2)};
}

std::array<unsigned long long, 3> uniform_voxel_size(const EigenMesh& mesh, double voxel_size)
{
    const auto origin = stl_origin(mesh);
    const auto end = stl_end(mesh);
    std::array<unsigned long long, 3> counts{};
    for (int d = 0; d < 3; ++d)
    {
        // Rounds up so that the cells reach the far side: an extent of 10 at edge length 3 gives 4
        // cells. An axis without extent gives 0.
        counts[d] = static_cast<unsigned long long>(std::ceil((end[d] - origin[d]) / voxel_size));
    }
    return counts;
}

std::vector<bool> midpoint_voxelize(const EigenMesh& mesh, fcm::GridGeometry<3> grid)
{
    const auto& n = grid.num_cells();
    std::uint64_t cells = 1;
    for (std::uint64_t count : n)
    {
        // A wrapped product would size the arrays below too small for the loops that fill them.
        if (__builtin_mul_overflow(cells, count, &cells))
        {
            util::assertion_failed("no overflow of the cell count", "the voxel grid has too many cells");
        }
    }
    // Coordinates relative to the mesh's box centre, so that single precision resolves cells of a
    // part far from the world origin as well as near it.
    const auto low = stl_origin(mesh);
    const auto high = stl_end(mesh);
    const Eigen::RowVector3d centre(0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]),
                                    0.5 * (low[2] + high[2]));
    const FloatPoints vertices = (mesh.vertices.rowwise() - centre).cast<float>();
    const WindingNumberTree tree(vertices, mesh.faces);

    const auto h = grid.cell_size();
    FloatPoints midpoints(static_cast<Eigen::Index>(cells), 3);
    Eigen::Index row = 0;
    // This nesting makes row equal i + n[0] * (j + n[1] * k): in a 4 x 3 x 2 grid, cell (1, 2, 1)
    // is row 1 + 4 * (2 + 3) = 21.
    for (std::uint64_t k = 0; k < n[2]; ++k)
        for (std::uint64_t j = 0; j < n[1]; ++j)
            for (std::uint64_t i = 0; i < n[0]; ++i, ++row)
            {
                const std::uint64_t ijk[3] = {i, j, k};
                for (int d = 0; d < 3; ++d)
                {
                    // Shifted in double and narrowed last: origin 1000, cell size 0.5, index 3 and
                    // centre 1001 give 1000 + 1.75 - 1001 = 0.75.
                    midpoints(row, d) =
                        static_cast<float>(grid.origin()[d] + (double(ijk[d]) + 0.5) * h[d] - centre(d));
                }
            }
    const std::vector<float> winding = tree.evaluate(midpoints, 2.0f);
    std::vector<bool> flags(cells);
    for (std::uint64_t c = 0; c < cells; ++c)
    {
        // A closed mesh with outward normals gives about 1 inside and 0 outside, so 0.5 is the
        // midpoint. With the normals turned inward the inside gives -1 and no cell is marked. The
        // vector packs its flags as bits, so filling neighbours from several threads would race.
        flags[c] = winding[c] > 0.5f;
    }
    return flags;
}

// The cells divide the box exactly, so their edges may be shorter than the length passed to
// uniform_voxel_size: 4 cells over an extent of 10 are 2.5 long, not 3.
std::vector<bool> midpoint_voxelize(const EigenMesh& mesh, const std::array<unsigned long long, 3>& num_cells)
{
    const auto origin = stl_origin(mesh);
    const auto end = stl_end(mesh);
    return midpoint_voxelize(
        mesh, fcm::GridGeometry<3>(origin, {end[0] - origin[0], end[1] - origin[1], end[2] - origin[2]},
                                   {num_cells[0], num_cells[1], num_cells[2]}));
}

std::unique_ptr<util::VoxelDomain<3>> make_voxel_domain(fcm::GridGeometry<3> grid, std::vector<bool> flags)
{
    if (flags.size() != grid.flat_num_cells())
    {
        util::assertion_failed("flags.size() == grid cells", "the flags do not match the voxel grid");
    }
    return std::make_unique<util::VoxelDomainData<3, bool>>(std::move(grid), std::move(flags));
}

void set_num_threads(unsigned count)
{
    // Zero stands for "not set". The exchange succeeds only while the count is still zero, so
    // later calls change nothing, and passing 0 leaves the choice open.
    unsigned unset = 0;
    thread_count.compare_exchange_strong(unset, count);
}

unsigned num_threads()
{
    const unsigned count = thread_count.load();
    return count != 0 ? count : static_cast<unsigned>(omp_get_max_threads());
}

} // namespace quenta::fast_io
