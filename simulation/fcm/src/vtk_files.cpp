/*
 * Writes triangle meshes and voxel grids as VTK XML files whose array bytes sit in one raw block
 * behind the markup. Both writers go through write_vtk_file, which opens the stream and hands the
 * body a context with the array writer, the stream, the running offset and the nesting depth. In
 * the body each array first gets its tag while its bytes go to the array writer; the payload
 * follows last, so no array may be added after write_appended_data. Elements close at the end of
 * their scope, so the C++ braces decide the XML nesting.
 */
#include "quenta/fcm/vtk_files.h"

#include "quenta/fcm/grid_postprocessors.h"
#include "quenta/util/logging.h"
#include "quenta/util/replace_file.h"
#include "vtk_xml.h"

#include <fstream>
#include <locale>
#include <sstream>

namespace quenta::fcm
{
namespace
{

// Writes the file beside the target through `body` and renames it over the target once whole.
template <typename Body>
void write_vtk_file(const std::filesystem::path& path, VtuArrayWriter& writer, Body&& body)
{
    util::dev_log().info("writing file {:s}", path.string());
    util::replace_file(path, "",
                       [&](const std::filesystem::path& beside)
                       {
                           // Binary mode keeps the appended payload free of newline translation,
                           // which would shift every later offset on platforms that do it.
                           std::ofstream file(beside, std::ios::binary | std::ios::trunc);
                           // Has to come before the first output: under a global locale with digit
                           // grouping a count such as 12345 could otherwise be written as
                           // "12,345".
                           file.imbue(std::locale::classic());
                           if (!file.is_open())
                               util::assertion_failed("file.is_open( )", "cannot open file " + path.string());
                           VtkXmlContext context{writer, file};
                           body(context);
                           // Closing flushes the buffer, so the check after it also catches a
                           // failure that shows up only with the last bytes, such as a full disk.
                           file.close();
                           if (!file)
                               util::assertion_failed("file.good( )", "cannot write file " + path.string());
                       });
}

std::vector<VtkXmlAttribute> root_attributes(const char* type, VtuArrayWriter& writer)
{
    std::vector<VtkXmlAttribute> attributes{
        {"type", type}, {"version", "0.1"}, {"byte_order", "LittleEndian"}};
    // The array writer adds its own root attributes, so the root tag must be built with the same
    // writer that later writes the payload.
    for (auto& [key, value] : writer.header_attributes())
        attributes.emplace_back(key, value);
    return attributes;
}

std::string to_vtk_triple(const std::array<double, 3>& values)
{
    // A new string stream takes the global locale, not that of the file, so the classic one is set
    // here again. With the default precision of 6, an origin of 0.12345678 would shrink to
    // 0.123457.
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream.precision(16);
    stream << values[0] << ' ' << values[1] << ' ' << values[2];
    return stream.str();
}

} // namespace

void write_vtu_binary_appended(const std::filesystem::path& path, const util::TriangleMesh& mesh,
                               const std::vector<VtkDataArray>& arrays, VtuArrayWriter& writer)
{
    // Both mesh arrays are flat with three entries per item: 12 connectivity indices make 4
    // triangles.
    const std::uint64_t num_points = mesh.vertices().size() / 3;
    const std::uint64_t num_cells = mesh.connectivity().size() / 3;
    // The coordinates are narrowed to float here. This vector, the types and the offsets live
    // outside the body, so their bytes stay valid until the payload is written.
    const std::vector<float> points(mesh.vertices().begin(), mesh.vertices().end());
    // 5 is VTK's cell type number for a triangle.
    const std::vector<std::uint64_t> types(num_cells, 5);
    std::vector<std::uint64_t> offsets(num_cells);
    // VTK wants the end of each cell in the connectivity, not its start: three triangles give 3,
    // 6, 9.
    for (std::uint64_t i = 0; i < num_cells; ++i)
        offsets[i] = 3 * (i + 1);

    write_vtk_file(
        path, writer,
        [&](VtkXmlContext& context)
        {
            writer.reserve(arrays.size());
            {
                // Stays open past the inner block, so that the appended data becomes a sibling of
                // the grid inside the root element.
                const VtkXmlElement file(context, "VTKFile", root_attributes("UnstructuredGrid", writer));
                {
                    const VtkXmlElement grid(context, "UnstructuredGrid");
                    const VtkXmlElement piece(context, "Piece",
                                              {{"NumberOfPoints", num_points}, {"NumberOfCells", num_cells}});
                    {
                        // The arrays are declared per vertex, so the caller must supply one tuple
                        // for each of the num_points vertices, in vertex order.
                        const VtkXmlElement point_data(context, "PointData");
                        for (const VtkDataArray& array : arrays)
                            write_data_array(context, array);
                    }
                    {
                        const VtkXmlElement points_element(context, "Points");
                        write_data_array(context, VtkDataArray("Points", 3, std::span<const float>(points)));
                    }
                    const VtkXmlElement cells(context, "Cells");
                    write_data_array(
                        context,
                        VtkDataArray("connectivity", 1, std::span<const std::uint64_t>(mesh.connectivity())));
                    write_data_array(context,
                                     VtkDataArray("offsets", 1, std::span<const std::uint64_t>(offsets)));
                    write_data_array(context,
                                     VtkDataArray("types", 1, std::span<const std::uint64_t>(types)));
                }
                // The block above has closed the cells, the piece and the grid by now, in reverse
                // order of construction.
                write_appended_data(context);
            }
        });
}

void write_vtk_image(const std::filesystem::path& path, const GridGeometry<3>& grid,
                     const std::vector<VtkDataArray>& arrays, VtuArrayWriter& writer)
{
    write_vtk_file(path, writer,
                   [&](VtkXmlContext& context)
                   {
                       writer.reserve(arrays.size());
                       const auto attributes = root_attributes("ImageData", writer);
                       // An extent counts grid points from 0 to the number of cells: 4 x 3 x 2
                       // cells give "0 4 0 3 0 2". The single piece covers the whole image, so
                       // both elements use the same text.
                       const auto& n = grid.num_cells();
                       const std::string extent = "0 " + std::to_string(n[0]) + " 0 " + std::to_string(n[1]) +
                                                  " 0 " + std::to_string(n[2]);
                       const VtkXmlElement file(context, "VTKFile", attributes);
                       {
                           const VtkXmlElement image(context, "ImageData",
                                                     {{"WholeExtent", extent},
                                                      {"Origin", to_vtk_triple(grid.origin())},
                                                      {"Spacing", to_vtk_triple(grid.cell_size())},
                                                      {"Direction", "1 0 0 0 1 0 0 0 1"}});
                           const VtkXmlElement piece(context, "Piece", {{"Extent", extent}});
                           const VtkXmlElement cell_data(context, "CellData");
                           for (const VtkDataArray& array : arrays)
                               write_data_array(context, array);
                       }
                       write_appended_data(context);
                   });
}

// Makes a cell array under the name VTK reserves for ghost flags, with the unsigned char type it
// expects. In those flags 0 is an ordinary cell and 32 a hidden one.
template <std::size_t D>
GridPostprocessor<D> make_vtk_ghost_type_processor(const util::VoxelDomain<D>& domain)
{
    return inside_grid_processor<D, unsigned char>("vtkGhostType", domain, 0, 32);
}

// The template body is visible only in this source file, so callers elsewhere can link against D =
// 3 alone.
template GridPostprocessor<3> make_vtk_ghost_type_processor(const util::VoxelDomain<3>&);

} // namespace quenta::fcm
