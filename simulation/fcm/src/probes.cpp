/*
 * Writes a text table with one row per probe point: its coordinates, then the components of each
 * postprocessor evaluated there. The header uses the same column order as the rows. Everything is
 * written inside the callback given to replace_file, to the path that callback receives, so the
 * destination is not opened here.
 */
#include "quenta/fcm/probes.h"

#include "quenta/fcm/point_location.h"
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/replace_file.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <locale>

namespace quenta::fcm
{
namespace
{

void write_probe_header(std::ostream& file, const std::vector<Postprocessor<3>>& processors)
{
    for (const char* label : {"x", "y", "z"})
        file << '"' << label << "\", ";
    for (const auto& processor : processors)
        for (std::uint64_t j = 0; j < processor.num_fields(); ++j)
        {
            file << '"' << processor.name();
            // Components are numbered only if there are several: three components of u give u_0,
            // u_1 and u_2, a single one just u.
            if (processor.num_fields() > 1)
                file << '_' << j;
            file << "\", ";
        }
    file << '\n';
}

} // namespace

template <>
void write_probes<3>(const std::string& path, const std::vector<std::array<double, 3>>& points,
                     const SparseGridMesh<3>& mesh, BasisEvaluator& evaluator,
                     const std::vector<Postprocessor<3>>& processors)
{
    util::dev_log().info("writing file {:s}", path);
    util::replace_file(
        path, "",
        [&](const std::filesystem::path& beside)
        {
            std::ofstream file(beside, std::ios::binary | std::ios::trunc);
            if (!file.is_open())
                util::assertion_failed("file.is_open( )", "cannot open file " + path);
            // A stream takes over the global locale when constructed. One with decimal commas
            // would clash with the comma between columns, so the classic locale is set before any
            // output.
            file.imbue(std::locale::classic());
            file << std::scientific;
            // Together with the scientific format, 1.5 is written as 1.50000e+00.
            file.precision(5);
            write_probe_header(file, processors);

            std::uint64_t width = 0;
            for (const auto& processor : processors)
                width = std::max(width, processor.num_fields());
            // One buffer as wide as the largest processor serves them all; each call gets a span
            // of just its own component count.
            std::vector<float> buffer(width);
            const auto inverse_jacobian = util::invert(mesh.grid().jacobian());
            for (const auto& point : points)
            {
                const ElementCoords<3> coords = find_element(point, mesh);
                const TensorBasisEval& shapes = evaluator.tensor_eval<3>(coords.rst, inverse_jacobian);
                for (double x : point)
                    file << x << ", ";
                for (const auto& processor : processors)
                {
                    // A component the callback leaves unwritten shows as NaN, never as the value
                    // of an earlier processor or point.
                    std::fill(buffer.begin(), buffer.end(), std::numeric_limits<float>::quiet_NaN());
                    processor(shapes, coords, util::Span<float>(buffer.data(), processor.num_fields()));
                    for (std::uint64_t j = 0; j < processor.num_fields(); ++j)
                        file << buffer[j] << ", ";
                }
                file << '\n';
            }
            // Closing flushes the buffered rest, which can still fail, for instance on a full
            // disk. The stream state is therefore tested after the close, not before.
            file.close();
            if (!file)
                util::assertion_failed("file.good( )", "cannot write file " + path);
        });
}

} // namespace quenta::fcm
