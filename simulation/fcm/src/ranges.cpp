/*
 * Reduces postprocessed float fields to their smallest and largest value, either for one component
 * as a returned pair or for all components as text lines in a file. Pointwise processors are first
 * bound to a voxel domain, its mesh and the basis evaluator, then evaluated cell by cell, and the
 * values are folded into ranges that start as NaN. For an assembly of grids, the returned range is
 * merged over the grids, while the file receives separate lines for each. File output checks the
 * processors' value types first and then writes to a path beside the target.
 */
#include "quenta/fcm/ranges.h"

#include "quenta/fcm/grid_postprocessors.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/postprocess.h"
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/replace_file.h"

#include <fstream>
#include <functional>
#include <limits>
#include <locale>
#include <string>

namespace quenta::fcm
{
namespace
{

// The seed of every minimum and maximum below. The folding helpers are relied on to drop it for
// the first real number, so a range over no cells, or over nothing but NaN, stays NaN instead of
// showing an infinite or made-up bound.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Shared by the check on the processors before evaluation and the check on the evaluated arrays,
// so both report the same message.
void fail_not_float()
{
    util::assertion_failed("std::holds_alternative<std::span<float>>( array.data )",
                           "range is implemented only for float data type");
}

// Checked before anything is evaluated or opened, so a bad list leaves the file alone.
template <std::size_t D> void check_float(const std::vector<Postprocessor<D>>& processors)
{
    for (const Postprocessor<D>& processor : processors)
    {
        // The evaluator is a variant over callback types, and the one for float is the sole
        // alternative accepted. An empty list of processors passes.
        if (!std::holds_alternative<typename Postprocessor<D>::template Callback<float>>(
                processor.evaluator()))
        {
            fail_not_float();
        }
    }
}

// For the name u, the label min and the values 1 and 2 the line reads "u min,1.00000e+00,
// 2.00000e+00". The number format is not set here but comes from write_ranges, which prepares the
// stream. With no values the line ends after the first comma.
void write_values(std::ostream& stream, const std::string& name, const char* label,
                  const std::vector<float>& values)
{
    stream << name << ' ' << label << ',';
    for (std::size_t j = 0; j < values.size(); ++j)
    {
        if (j > 0)
        {
            stream << ", ";
        }
        stream << values[j];
    }
    stream << '\n';
}

// The ranges of one domain's processors, written to the stream.
template <std::size_t D>
void write_domain_ranges(std::ostream& stream, const std::vector<Postprocessor<D>>& processors,
                         const SparseGridMesh<D>& mesh, const util::VoxelDomain<D>& domain,
                         BasisEvaluator& evaluator)
{
    std::vector<GridPostprocessor<D>> grid_processors;
    grid_processors.reserve(processors.size());
    point_to_grid_processor<D>(processors, domain, mesh, evaluator, grid_processors);
    // The values of the whole domain are evaluated before write_ranges reduces them, so memory
    // grows with the number of voxels; get_range gets by with the fields of a single cell. The
    // result has to stay alive during the call, as its arrays are read through spans.
    const auto evaluated = postprocess_grid(domain.num_voxels(), grid_processors);
    write_ranges(stream, *evaluated);
}

// Runs the given writer on a stream opened at the path that replace_file hands in, not at the
// target. Error messages name the target nevertheless, since that is the path the caller knows.
void write_ranges_file(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write)
{
    util::dev_log().info("writing file {:s}", path.string());
    util::replace_file(path, "",
                       [&](const std::filesystem::path& beside)
                       {
                           // Binary mode keeps line ends as a single newline on every platform.
                           std::ofstream file(beside, std::ios::binary | std::ios::trunc);
                           if (!file.is_open())
                           {
                               util::assertion_failed("file.is_open( )", "cannot open file " + path.string());
                           }
                           write(file);
                           // Closed by hand because buffered output may fail only when it is
                           // flushed. The destructor would close the file too, but would swallow
                           // that error, and an incomplete file would pass for a finished one.
                           file.close();
                           if (!file)
                           {
                               util::assertion_failed("file.good( )", "cannot write file " + path.string());
                           }
                       });
}

} // namespace

// Visits the cells one after another and keeps the extremes of a single component. The component
// is checked before the loop because it indexes the buffer unchecked; a processor without fields
// therefore fails for any component.
template <std::size_t D>
Range get_range(const std::array<std::uint64_t, D>& num_cells, const GridPostprocessor<D>& processor,
                std::uint64_t component)
{
    if (!(component < processor.num_fields()))
    {
        util::assertion_failed("component < processor.num_fields()",
                               "range component exceeds the postprocessor's number of components [" +
                                   std::to_string(component) + "]");
    }
    // Sized for all fields, as the processor writes them together even though one is read. The
    // buffer is not cleared between cells: a component left unwritten is either still NaN or
    // repeats a value already folded in, and neither changes the range.
    std::vector<float> buffer(processor.num_fields(), nan);
    Range range(nan, nan);
    for_each_multi_index<D>(num_cells,
                            [&](const MultiIndex<D>& index)
                            {
                                processor(index, util::Span<float>(buffer));
                                const float v = buffer[component];
                                range.first = util::min_ignore_nan(range.first, v);
                                range.second = util::max_ignore_nan(range.second, v);
                            });
    return range;
}

// Binds the pointwise processor to the domain's voxels and leaves the loop to the overload above.
template <std::size_t D>
Range get_range(const util::VoxelDomain<D>& domain, const SparseGridMesh<D>& mesh, BasisEvaluator& evaluator,
                const Postprocessor<D>& processor, std::uint64_t component)
{
    const GridPostprocessor<D> grid_processor =
        point_to_grid_processor<D>(processor, domain, mesh, evaluator);
    return get_range<D>(domain.num_voxels(), grid_processor, component);
}

// Merges the ranges of the grids, pairing grid i of the assembly with voxel domain i, so both must
// be in the same order. Parts of (1, 4), (NaN, NaN) and (-2, 3) give (-2, 4), and an assembly
// without grids gives (NaN, NaN).
template <std::size_t D>
Range get_range(const MatchingVoxelizations& voxelizations, const MeshAssembly<D>& assembly,
                BasisEvaluator& evaluator, const Postprocessor<D>& processor, std::uint64_t component)
{
    Range range(nan, nan);
    for (std::uint64_t i = 0; i < assembly.num_grids(); ++i)
    {
        const Range part =
            get_range<D>(voxelizations.domain(i), assembly.domain(i), evaluator, processor, component);
        range.first = util::min_ignore_nan(range.first, part.first);
        range.second = util::max_ignore_nan(range.second, part.second);
    }
    return range;
}

// Writes a min line and a max line per evaluated array, with one number per field. The locale,
// notation and precision set here stay on the stream after the call.
void write_ranges(std::ostream& stream, const EvaluatedPostprocessors& evaluated)
{
    // A locale with a decimal comma would make the numbers indistinguishable from the
    // comma-separated list they stand in.
    stream.imbue(std::locale::classic());
    stream << std::scientific;
    stream.precision(5);
    for (const PostprocessedData& array : evaluated.processor_data())
    {
        const auto* values = std::get_if<std::span<float>>(&array.data);
        if (values == nullptr)
        {
            fail_not_float();
        }
        const std::uint64_t k = array.num_fields;
        std::vector<float> mins(k, nan);
        std::vector<float> maxs(k, nan);
        // The fields of a cell lie next to each other, so six values with k = 2 are three cells,
        // and field 1 reads the entries 1, 3 and 5. An array without fields has to skip the
        // division and still gets its two lines, with empty lists.
        const std::uint64_t num_cells = k == 0 ? 0 : values->size() / k;
        for (std::uint64_t cell = 0; cell < num_cells; ++cell)
        {
            for (std::uint64_t j = 0; j < k; ++j)
            {
                const float value = (*values)[cell * k + j];
                mins[j] = util::min_ignore_nan(value, mins[j]);
                maxs[j] = util::max_ignore_nan(value, maxs[j]);
            }
        }
        write_values(stream, array.name, "min", mins);
        write_values(stream, array.name, "max", maxs);
    }
}

template <std::size_t D>
void postprocess_ranges(const std::filesystem::path& path, const std::vector<Postprocessor<D>>& processors,
                        const SparseGridMesh<D>& mesh, const util::VoxelDomain<D>& domain,
                        BasisEvaluator& evaluator)
{
    // Has to stay ahead of write_ranges_file, which opens its output before the processors are
    // evaluated.
    check_float(processors);
    write_ranges_file(path, [&](std::ostream& stream)
                      { write_domain_ranges<D>(stream, processors, mesh, domain, evaluator); });
}

// Writes the grids one after another into a single file, in the order of the assembly. The ranges
// are not merged, so the same names come back for each grid; a reader who wants the overall range
// has to combine the lines or call get_range.
template <std::size_t D>
void postprocess_ranges(const std::filesystem::path& path, const std::vector<Postprocessor<D>>& processors,
                        const MeshAssembly<D>& assembly, const MatchingVoxelizations& voxelizations,
                        BasisEvaluator& evaluator)
{
    check_float(processors);
    write_ranges_file(path,
                      [&](std::ostream& stream)
                      {
                          for (std::uint64_t i = 0; i < assembly.num_grids(); ++i)
                          {
                              write_domain_ranges<D>(stream, processors, assembly.domain(i),
                                                     voxelizations.domain(i), evaluator);
                          }
                      });
}

// The templates are defined in this source file, so other files can link against just the
// instantiations listed here. Another dimension needs its own set of five.
template Range get_range<3>(const std::array<std::uint64_t, 3>&, const GridPostprocessor<3>&, std::uint64_t);
template Range get_range<3>(const util::VoxelDomain<3>&, const SparseGridMesh<3>&, BasisEvaluator&,
                            const Postprocessor<3>&, std::uint64_t);
template Range get_range<3>(const MatchingVoxelizations&, const MeshAssembly<3>&, BasisEvaluator&,
                            const Postprocessor<3>&, std::uint64_t);
template void postprocess_ranges<3>(const std::filesystem::path&, const std::vector<Postprocessor<3>>&,
                                    const SparseGridMesh<3>&, const util::VoxelDomain<3>&, BasisEvaluator&);
template void postprocess_ranges<3>(const std::filesystem::path&, const std::vector<Postprocessor<3>>&,
                                    const MeshAssembly<3>&, const MatchingVoxelizations&, BasisEvaluator&);

} // namespace quenta::fcm
