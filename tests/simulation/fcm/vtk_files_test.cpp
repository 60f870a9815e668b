/*
 * Tests VTK files for voxel grids and triangle meshes in three ways: exact text and bytes, reading
 * back through VTK itself, and behaviour when a write fails. In these files the XML part describes
 * each array by type and offset, while the array's bytes pass through a writer object, raw or
 * zlib-compressed, into one appended section at the end. The tests make a new writer for each
 * file. The read-back test generates a Python script with the expected values and judges it by its
 * printed output, and it is skipped where VTK's Python readers are missing.
 */
#include "quenta/fcm/vtk_files.h"

#include "../util/scratch_folder.h"
#include "quenta/zlib/zlib_compressor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// Builds one appended block: the payload size in bytes as a 64-bit integer, then the payload, so
// three doubles take 8 + 24 = 32 bytes. Both parts keep the host's byte order, which agrees with
// the LittleEndian header on a little-endian machine. Explicit lengths keep zero bytes inside
// numbers from ending the string.
template <typename T> std::string raw_block(const std::vector<T>& values)
{
    const std::uint64_t size = values.size() * sizeof(T);
    return std::string(reinterpret_cast<const char*>(&size), 8) +
           std::string(reinterpret_cast<const char*>(values.data()), size);
}

TEST(VtkFiles, GoldenTriangle)
{
    ScratchFolder scratch;
    const util::TriangleMesh mesh({0, 0, 0, 1, 0, 0, 0, 2, 0}, {0, 1, 2});
    const std::vector<double> temperature{1.5, 2.5, 3.5};
    auto writer = make_binary_appended_writer();
    write_vtu_binary_appended(scratch / "t.vtu", mesh,
                              {VtkDataArray("temperature", 1, std::span<const double>(temperature))},
                              *writer);
    // Offsets count from the byte after the underscore, and blocks follow in the order of the XML
    // entries. Temperature takes 32 bytes, the points 8 + 9 × 4 = 44 and end at 76, connectivity
    // takes 32 and ends at 108, and the one-entry offsets array takes 16 and ends at 124. Its
    // value 3 is where the triangle's point list ends, and type 5 is VTK's triangle.
    const std::string expected =
        "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\" >\n"
        "\t<UnstructuredGrid >\n"
        "\t\t<Piece NumberOfPoints=\"3\" NumberOfCells=\"1\" >\n"
        "\t\t\t<PointData >\n"
        "\t\t\t\t<DataArray type=\"Float64\" Name=\"temperature\" NumberOfComponents=\"1\" "
        "format=\"appended\" "
        "offset=\"0\" >\n"
        "\t\t\t\t</DataArray>\n"
        "\t\t\t</PointData>\n"
        "\t\t\t<Points >\n"
        "\t\t\t\t<DataArray type=\"Float32\" Name=\"Points\" NumberOfComponents=\"3\" format=\"appended\" "
        "offset=\"32\" >\n"
        "\t\t\t\t</DataArray>\n"
        "\t\t\t</Points>\n"
        "\t\t\t<Cells >\n"
        "\t\t\t\t<DataArray type=\"UInt64\" Name=\"connectivity\" NumberOfComponents=\"1\" "
        "format=\"appended\" "
        "offset=\"76\" >\n"
        "\t\t\t\t</DataArray>\n"
        "\t\t\t\t<DataArray type=\"UInt64\" Name=\"offsets\" NumberOfComponents=\"1\" format=\"appended\" "
        "offset=\"108\" >\n"
        "\t\t\t\t</DataArray>\n"
        "\t\t\t\t<DataArray type=\"UInt64\" Name=\"types\" NumberOfComponents=\"1\" format=\"appended\" "
        "offset=\"124\" >\n"
        "\t\t\t\t</DataArray>\n"
        "\t\t\t</Cells>\n"
        "\t\t</Piece>\n"
        "\t</UnstructuredGrid>\n"
        "\t<AppendedData encoding=\"raw\" >\n"
        "_" +
        raw_block(temperature) + raw_block(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 2, 0}) +
        raw_block(std::vector<std::uint64_t>{0, 1, 2}) + raw_block(std::vector<std::uint64_t>{3}) +
        raw_block(std::vector<std::uint64_t>{5}) +
        "\n"
        "\t</AppendedData>\n"
        "</VTKFile>\n";
    EXPECT_EQ(read_bytes(scratch / "t.vtu"), expected);
}

TEST(VtkFiles, ImageHeader)
{
    ScratchFolder scratch;
    struct Case
    {
        GridGeometry<3> grid;
        std::string image;
    };
    // Extents run over grid points, so 10 voxels give 0 to 10. Spacing is length divided by voxel
    // count, as in 1e-4 / 10 = 1e-05, and is expected in short form without trailing digits.
    const std::vector<Case> cases{
        {GridGeometry<3>({0, 0, 0}, {1, 2, 3}, {1, 1, 1}),
         "\t<ImageData WholeExtent=\"0 1 0 1 0 1\" Origin=\"0 0 0\" Spacing=\"1 2 3\" Direction=\"1 0 0 0 1 "
         "0 0 0 1\" "
         ">\n\t\t<Piece Extent=\"0 1 0 1 0 1\" >\n"},
        {GridGeometry<3>({-0.5, 1e-7, 2}, {1, 1e-4, 3}, {10, 10, 1}),
         "\t<ImageData WholeExtent=\"0 10 0 10 0 1\" Origin=\"-0.5 1e-07 2\" Spacing=\"0.1 1e-05 3\" "
         "Direction=\"1 0 0 0 1 0 0 0 1\" >\n\t\t<Piece Extent=\"0 10 0 10 0 1\" >\n"},
    };
    for (const Case& c : cases)
    {
        auto writer = make_binary_appended_writer();
        write_vtk_image(scratch / "i.vti", c.grid, {}, *writer);
        const std::string text = read_bytes(scratch / "i.vti");
        // The cut limits the comparison to the grid part. Without the tag, find gives npos, substr
        // returns the whole text and the comparison fails.
        EXPECT_EQ(text.substr(0, text.find("\t\t\t<CellData")),
                  "<VTKFile type=\"ImageData\" version=\"0.1\" byte_order=\"LittleEndian\" "
                  "header_type=\"UInt64\" >\n" +
                      c.image);
        // With no arrays the CellData tags are still written, and the appended section holds just
        // the underscore.
        EXPECT_NE(text.find("\t\t\t<CellData >\n\t\t\t</CellData>\n"), std::string::npos);
        EXPECT_NE(text.find("\t<AppendedData encoding=\"raw\" >\n_\n\t</AppendedData>\n</VTKFile>\n"),
                  std::string::npos);
    }
}

// A run of the system's Python; the test skips when VTK's readers are not there.
bool vtk_available()
{
    // The status is zero only if the import works, so a missing interpreter also counts as not
    // available. Error text is dropped because a failed import is a normal outcome here.
    const std::string command =
        std::string(QUENTA_SYSTEM_PYTHON) + " -c 'import vtkmodules.vtkIOXML' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

std::string run_python(const std::filesystem::path& script)
{
    // Error output is merged in, so a Python traceback appears in the failed comparison. If the
    // pipe cannot be opened the result is empty, which the caller's comparison rejects too.
    const std::string command = std::string(QUENTA_SYSTEM_PYTHON) + " " + script.string() + " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    if (pipe != nullptr)
        ::pclose(pipe);
    return output;
}

// Writes the files with both writers and has VTK read them back and compare every value.
TEST(VtkFiles, ReadBackByVtk)
{
    if (!vtk_available())
        GTEST_SKIP() << "VTK's Python readers (Debian package python3-vtk9) are not installed";
    ScratchFolder scratch;

    // A 4 x 3 x 2 voxel domain: every third voxel outside.
    const GridGeometry<3> grid({1, -2, 0.5}, {2, 1.5, 1}, {4, 3, 2});
    std::vector<bool> inside(24);
    for (std::size_t i = 0; i < inside.size(); ++i)
        inside[i] = i % 3 != 0;
    const util::VoxelDomainData<3, bool> domain(grid, std::vector<bool>(inside));
    const GridPostprocessor<3> ghost = make_vtk_ghost_type_processor(domain);
    EXPECT_EQ(ghost.name(), "vtkGhostType");
    EXPECT_EQ(ghost.num_fields(), 1u);
    std::vector<unsigned char> ghosts(24);
    // Splits flat with x fastest over 4 × 3 × 2: 17 becomes (1, 1, 1), as 1 + 4 + 12 = 17. Each
    // call writes its one field through a one-element view into the vector.
    for (std::uint64_t flat = 0; flat < 24; ++flat)
        ghost(MultiIndex<3>{flat, {flat % 4, (flat / 4) % 3, flat / 12}},
              util::Span<unsigned char>(&ghosts[flat], 1));
    std::vector<float> stress(24 * 6);
    std::vector<double> energy(24);
    std::vector<std::uint64_t> ids(24);
    // Multiples of 0.25 in this range are exact in float, so the script can compare with plain
    // equality.
    for (std::size_t i = 0; i < stress.size(); ++i)
        stress[i] = 0.25f * static_cast<float>(i) - 3.0f;
    for (std::size_t i = 0; i < 24; ++i)
    {
        // Most of these energies have no exact binary form, so they show whether full double
        // precision survives. The ids start at 2^40, too large for 32 bits but below 2^53, so
        // Python's float conversion keeps them exact.
        energy[i] = 1e-3 * static_cast<double>(i * i);
        ids[i] = (1ull << 40) + i;
    }
    const std::vector<VtkDataArray> cell_arrays{
        VtkDataArray("stress", 6, std::span<const float>(stress)),
        VtkDataArray("energy", 1, std::span<const double>(energy)),
        VtkDataArray("id", 1, std::span<const std::uint64_t>(ids)),
        VtkDataArray("vtkGhostType", 1, std::span<const unsigned char>(ghosts))};

    // A small surface: two triangles.
    const util::TriangleMesh mesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5}, {0, 1, 2, 0, 2, 3});
    std::vector<float> displacement{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<VtkDataArray> point_arrays{VtkDataArray("u", 3, std::span<const float>(displacement))};

    for (bool compressed : {false, true})
    {
        const std::string suffix = compressed ? "_zlib" : "_raw";
        auto image_writer = compressed ? make_zlib_binary_appended_writer(Compressor(quenta::zlib::Zlib()))
                                       : make_binary_appended_writer();
        write_vtk_image(scratch / ("g" + suffix + ".vti"), grid, cell_arrays, *image_writer);
        auto mesh_writer = compressed ? make_zlib_binary_appended_writer(Compressor(quenta::zlib::Zlib()))
                                      : make_binary_appended_writer();
        write_vtu_binary_appended(scratch / ("s" + suffix + ".vtu"), mesh, point_arrays, *mesh_writer);
    }

    // Turns values into a Python list literal. 17 digits let a double survive the trip through
    // text, the unary plus makes unsigned char print as a number instead of a character, and
    // Python accepts the trailing comma.
    auto list = [](const auto& values)
    {
        std::ostringstream text;
        text.precision(17);
        text << "[";
        for (const auto& v : values)
            text << +v << ",";
        text << "]";
        return text.str();
    };
    std::ostringstream script;
    // Both suffixes run through the same checks, so raw and compressed files must give identical
    // data. values also returns the component count, which catches a wrong tuple size. check exits
    // at the first mismatch, so ok is printed only if nothing differed.
    script
        << "from vtkmodules.vtkIOXML import vtkXMLImageDataReader, vtkXMLUnstructuredGridReader\n"
           "from vtkmodules.util.numpy_support import vtk_to_numpy\n"
           "import sys\n"
           "def values(data, name):\n"
           "    array = data.GetArray(name)\n"
           "    return [float(v) for v in vtk_to_numpy(array).ravel()], array.GetNumberOfComponents()\n"
           "def check(label, got, expected):\n"
           "    if got != expected:\n"
           "        print(label, got, expected)\n"
           "        sys.exit(1)\n"
           "for suffix in ['_raw', '_zlib']:\n"
           "    r = vtkXMLImageDataReader()\n"
           "    r.SetFileName('"
        << scratch.path().string()
        << "/g' + suffix + '.vti')\n"
           "    r.Update()\n"
           "    image = r.GetOutput()\n"
           "    check('extent', list(image.GetExtent()), [0, 4, 0, 3, 0, 2])\n"
           "    check('origin', list(image.GetOrigin()), [1.0, -2.0, 0.5])\n"
           "    check('spacing', list(image.GetSpacing()), [0.5, 0.5, 0.5])\n"
           "    cells = image.GetCellData()\n"
           "    check('stress', values(cells, 'stress'), ("
        << list(stress) << ", 6))\n"
        << "    check('energy', values(cells, 'energy'), (" << list(energy) << ", 1))\n"
        << "    check('id', values(cells, 'id'), (" << list(ids) << ", 1))\n"
        << "    check('ghost', values(cells, 'vtkGhostType'), (" << list(ghosts) << ", 1))\n"
        << "    check('ghost type', cells.GetArray('vtkGhostType').GetDataTypeAsString(), 'unsigned char')\n"
           "    check('hidden', [image.IsCellVisible(i) for i in range(24)], "
        <<
        [&]
    {
        // VTK hides cells through the unsigned char array named vtkGhostType. The expected list
        // comes from inside and not from ghosts, so this tests what the ghost values mean to VTK,
        // beyond their storage: voxels 0, 3, 6 and so on must be hidden.
        std::string visible = "[";
        for (bool in : inside)
            visible += in ? "1," : "0,";
        return visible + "]";
    }() << ")\n"
        << "    u = vtkXMLUnstructuredGridReader()\n"
           "    u.SetFileName('"
        << scratch.path().string()
        << "/s' + suffix + '.vtu')\n"
           "    u.Update()\n"
           "    mesh = u.GetOutput()\n"
           "    check('points', [float(v) for v in vtk_to_numpy(mesh.GetPoints().GetData()).ravel()], "
        << list(mesh.vertices())
        << ")\n"
           "    check('cells', [list(mesh.GetCell(i).GetPointIds().GetId(k) for k in range(3)) for i in "
           "range(mesh.GetNumberOfCells())], [[0, 1, 2], [0, 2, 3]])\n"
           "    check('types', [mesh.GetCellType(i) for i in range(2)], [5, 5])\n"
           "    check('u', values(mesh.GetPointData(), 'u'), ("
        << list(displacement)
        << ", 3))\n"
           "print('ok')\n";
    write_bytes(scratch / "check.py", script.str());
    EXPECT_EQ(run_python(scratch / "check.py"), "ok\n");
}

// A file that cannot be written fails clearly and leaves the earlier file byte for byte.
TEST(VtkFiles, HostilePaths)
{
    ScratchFolder scratch;
    const GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {1, 1, 1});
    const std::vector<float> value{1.0f};
    const std::vector<VtkDataArray> arrays{VtkDataArray("v", 1, std::span<const float>(value))};

    auto writer = make_binary_appended_writer();
    // The writer is expected not to create missing parent folders, and to leave none behind when
    // it throws.
    EXPECT_THROW(write_vtk_image(scratch / "missing" / "i.vti", grid, arrays, *writer), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));

    // Root is not bound by permission bits, so the locked folder would not stop the write.
    if (::geteuid() != 0)
    {
        std::filesystem::create_directory(scratch / "locked");
        write_bytes(scratch / "locked" / "i.vti", "earlier");
        ::chmod((scratch / "locked").c_str(), 0555);
        // Mode 0555 forbids new names in the folder, yet by itself does not stop an existing
        // writable file from being opened. Write permission returns afterwards, since deleting
        // i.vti needs it.
        auto second = make_binary_appended_writer();
        EXPECT_THROW(write_vtk_image(scratch / "locked" / "i.vti", grid, arrays, *second),
                     std::runtime_error);
        ::chmod((scratch / "locked").c_str(), 0755);
        EXPECT_EQ(read_bytes(scratch / "locked" / "i.vti"), "earlier");
    }

    // A folder where the file should go stays a folder.
    std::filesystem::create_directory(scratch / "taken.vti");
    auto third = make_binary_appended_writer();
    EXPECT_THROW(write_vtk_image(scratch / "taken.vti", grid, arrays, *third), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "taken.vti"));
    std::filesystem::remove(scratch / "taken.vti");

    // A compressor failing mid-file leaves the earlier file as it was.
    struct Failing : CompressorConcept
    {
        std::unique_ptr<CompressorConcept> clone() const override { return std::make_unique<Failing>(); }
        std::uint64_t compressed_size_bound(std::uint64_t n) const override { return n; }
        // The size bound returns normally and only compress throws, so the exception starts in the
        // compression step and has to travel through the writer to the caller.
        std::uint64_t compress(std::span<const std::byte>, std::span<std::byte>) const override
        {
            throw std::runtime_error("compressor failed");
        }
    };
    write_bytes(scratch / "i.vti", "earlier");
    auto failing = make_zlib_binary_appended_writer(Compressor(Failing()));
    EXPECT_THROW(write_vtk_image(scratch / "i.vti", grid, arrays, *failing), std::runtime_error);
    // Truncating i.vti before compression had succeeded would already have lost the earlier bytes.
    EXPECT_EQ(read_bytes(scratch / "i.vti"), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
