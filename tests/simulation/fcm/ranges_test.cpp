/*
 * Checks the minimum and maximum that get_range, postprocess_ranges and write_ranges find for one
 * component of a postprocessor, and the text written for them. TwoDomains supplies two voxel
 * domains with their meshes, and column_values turns a table into a field that depends on x alone,
 * so each expected range can be read off the table. An evaluation with no cell or inside voxel
 * gives a NaN pair, not an error. The file form leaves an earlier file untouched when evaluation
 * fails, while the stream form keeps what it wrote before the failure.
 */
#include "quenta/fcm/ranges.h"

#include "../util/log_capture.h"
#include "../util/scratch_folder.h"
#include "quenta/fcm/grid_postprocessors.h"
#include "quenta/fcm/point_postprocessors.h"
#include "quenta/fcm/postprocess.h"
#include "result_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// A float point postprocessor of the voxel's x column: table[x index of the unit voxel].
Postprocessor<3> column_values(std::vector<float> table, std::uint64_t num_fields = 1)
{
    // Component k is the table value times k + 1, which makes components distinguishable: with
    // three fields, the entry 4 gives 4, 8 and 12. The lambda captures the table by value, so the
    // processor outlives the argument. Truncating x to an index needs a table entry for each
    // integer x the points reach.
    return Postprocessor<3>(
        "col", num_fields,
        Postprocessor<3>::Callback<float>(
            [table](const TensorBasisEval&, const ElementCoords<3>& coords, util::Span<float> target)
            {
                for (std::uint64_t k = 0; k < target.size(); ++k)
                    target[k] = table[static_cast<std::size_t>(coords.xyz[0])] * float(k + 1);
            }));
}

// Two unit-voxel domains over one 8 x 1 x 1 grid; domain 0 is inside at x < 4, domain 1 at x >= 4
// unless it is empty. One voxel per element.
struct TwoDomains
{
    explicit TwoDomains(bool second_empty) : voxelizations(GridGeometry<3>({0, 0, 0}, {8, 1, 1}, {8, 1, 1}))
    {
        voxelizations.add(make_domain({0, 0, 0}, {8, 1, 1}, [](const Ijk& v) { return v[0] < 4; }), "grid",
                          "0");
        voxelizations.add(make_domain({0, 0, 0}, {8, 1, 1},
                                      [second_empty](const Ijk& v) { return !second_empty && v[0] >= 4; }),
                          "grid", "1");
        // Built in the constructor body because the domains must be added first; the unique_ptr
        // allows this late construction.
        assembly = std::make_unique<MeshAssembly<3>>(make_mesh_assembly(voxelizations, {8, 1, 1}, {1, 1, 1}));
    }

    MatchingVoxelizations voxelizations;
    std::unique_ptr<MeshAssembly<3>> assembly;
    BasisEvaluator evaluator = point_basis_evaluator(1, 3, integrated_legendre<1>);
};

// Domain 0 sees the first four entries, range (1, 4), and domain 1 the last four, range (-2, 3).
// The overall minimum and maximum thus lie in different domains, so reading just one domain cannot
// give (-2, 4).
const std::vector<float> table{1, 2, 3, 4, -2, 0, 3, 1};

bool both_nan(const Range& range)
{
    // NaN never equals itself, so comparing with Range(NAN, NAN) would fail even for the right
    // result.
    return std::isnan(range.first) && std::isnan(range.second);
}

TEST(Ranges, OverGridsDomainsAndAssemblies)
{
    // No cell: (NaN, NaN) and the processor is never called.
    std::uint64_t calls = 0;
    const GridPostprocessor<3> counting(
        "c", 2,
        GridPostprocessor<3>::Callback<float>([&calls](MultiIndex<3>, util::Span<float>) { ++calls; }));
    EXPECT_TRUE(both_nan(get_range<3>({3, 0, 2}, counting, 1)));
    EXPECT_EQ(calls, 0u);

    // NaN components are skipped.
    const GridPostprocessor<3> some_nan("n", 1,
                                        GridPostprocessor<3>::Callback<float>(
                                            [](MultiIndex<3> index, util::Span<float> target) {
                                                // Flat indices 0 to 4 give 0, NaN, 2, NaN, 4, so the
                                                // remaining values span (0, 4).
                                                target[0] =
                                                    index.flat_index % 2 ? NAN : float(index.flat_index);
                                            }));
    EXPECT_EQ(get_range<3>({5, 1, 1}, some_nan, 0), Range(0, 4));

    for (bool empty : {false, true})
    {
        TwoDomains d(empty);
        const Range first = get_range<3>(d.voxelizations.domain(0), d.assembly->domain(0), d.evaluator,
                                         column_values(table), 0);
        EXPECT_EQ(first, Range(1, 4));
        const Range second = get_range<3>(d.voxelizations.domain(1), d.assembly->domain(1), d.evaluator,
                                          column_values(table), 0);
        const Range all = get_range<3>(d.voxelizations, *d.assembly, d.evaluator, column_values(table), 0);
        if (empty)
        {
            EXPECT_TRUE(both_nan(second));
            // The NaN pair of the empty domain must not spread into the combined range.
            EXPECT_EQ(all, Range(1, 4));
        }
        else
        {
            EXPECT_EQ(second, Range(-2, 3));
            EXPECT_EQ(all, Range(-2, 4));
        }
    }
    TwoDomains d(false);
    // A constant field: minimum and maximum coincide.
    EXPECT_EQ(
        get_range<3>(d.voxelizations, *d.assembly, d.evaluator, column_values({7, 7, 7, 7, 7, 7, 7, 7}), 0),
        Range(7, 7));
    // Component 2 carries the factor 3, so the table's extremes -2 and 4 become -6 and 12.
    EXPECT_EQ(get_range<3>(d.voxelizations, *d.assembly, d.evaluator, column_values(table, 3), 2),
              Range(-6, 12));
    // An assembly without meshes gives NaN although two voxel domains exist. The opposite
    // mismatch, more meshes than domains, throws std::out_of_range in the file form tested below.
    const MeshAssembly<3> no_mesh(GridGeometry<3>({0, 0, 0}, {8, 1, 1}, {8, 1, 1}));
    EXPECT_TRUE(both_nan(get_range<3>(d.voxelizations, no_mesh, d.evaluator, column_values(table), 0)));
}

TEST(Ranges, Failures)
{
    TwoDomains d(false);
    LinearFieldMesh f(1);
    const auto as_double = make_solution_processor<3, double>("u", f.map.view(), 1, f.solution);
    try
    {
        get_range<3>(*f.domain, f.mesh, f.evaluator, as_double, 0);
        // Reached only if get_range returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "postprocessor data type mismatch: float versus double");
    }
    // Components count from 0, so with three fields 2 is the last valid one and 3 the first
    // rejected.
    expect_failure([&]
                   { get_range<3>(d.voxelizations, *d.assembly, d.evaluator, column_values(table, 3), 3); },
                   "component < processor.num_fields()",
                   "range component exceeds the postprocessor's number of components [3]");
}

TEST(RangesFile, GoldenText)
{
    ScratchFolder scratch;
    TwoDomains d(false);
    const auto path = scratch / "ranges.txt";
    // The mesh comes before the voxel domain here, the reverse of get_range. Domain 0 covers x <
    // 4, so the second table contributes only 0.5, 0.25, 1e-3 and 1; its larger entries 2 to 5
    // must not show up in the maximum.
    postprocess_ranges<3>(path, {column_values(table, 3), column_values({0.5f, 0.25f, 1e-3f, 1, 2, 3, 4, 5})},
                          d.assembly->domain(0), d.voxelizations.domain(0), d.evaluator);
    EXPECT_EQ(read_bytes(path.string()), "col min,1.00000e+00, 2.00000e+00, 3.00000e+00\n"
                                         "col max,4.00000e+00, 8.00000e+00, 1.20000e+01\n"
                                         "col min,1.00000e-03\n"
                                         "col max,1.00000e+00\n");

    // An assembly: one file, the domains' blocks in assembly order.
    postprocess_ranges<3>(path, {column_values(table)}, *d.assembly, d.voxelizations, d.evaluator);
    // The ranges stay separate per domain, (1, 4) and then (-2, 3), where get_range over the same
    // assembly merges them to (-2, 4). The path is reused, so the match also shows that the
    // earlier text is replaced and not appended to.
    EXPECT_EQ(read_bytes(path.string()), "col min,1.00000e+00\n"
                                         "col max,4.00000e+00\n"
                                         "col min,-2.00000e+00\n"
                                         "col max,3.00000e+00\n");

    // A domain without inside voxels writes NaN; no processor gives an empty file.
    TwoDomains empty(true);
    postprocess_ranges<3>(path, {column_values(table)}, empty.assembly->domain(1),
                          empty.voxelizations.domain(1), empty.evaluator);
    EXPECT_EQ(read_bytes(path.string()), "col min,nan\ncol max,nan\n");
    // The file still holds the NaN lines, so an empty result proves that it was truncated.
    postprocess_ranges<3>(path, {}, d.assembly->domain(0), d.voxelizations.domain(0), d.evaluator);
    EXPECT_EQ(read_bytes(path.string()), "");
}

TEST(RangesFile, ZeroCellGridAndStreamForm)
{
    // Several postprocessors over a grid without cells: the (empty) result is valid and gives NaN.
    const auto evaluated = postprocess_grid({0, 1, 1}, {constant_grid_processor<3, float>("a", 1.0f, 2),
                                                        constant_grid_processor<3, float>("b", 1.0f, 1)});
    std::ostringstream text;
    write_ranges(text, *evaluated);
    EXPECT_EQ(text.str(), "a min,nan, nan\na max,nan, nan\nb min,nan\nb max,nan\n");

    const auto mixed = postprocess_grid({1, 1, 1}, {constant_grid_processor<3, float>("a", 1.0f, 1),
                                                    constant_grid_processor<3, double>("b", 1.0, 1)});
    std::ostringstream partial;
    // The float array comes first, so its two lines are already in the stream when the double
    // array is rejected.
    expect_failure([&] { write_ranges(partial, *mixed); },
                   "std::holds_alternative<std::span<float>>( array.data )",
                   "range is implemented only for float data type");
    EXPECT_EQ(partial.str(), "a min,1.00000e+00\na max,1.00000e+00\n");
}

TEST(RangesFile, FailuresLeaveEarlierFile)
{
    ScratchFolder scratch;
    TwoDomains d(false);
    LinearFieldMesh f(1);
    const auto path = scratch / "ranges.txt";
    write_bytes(path.string(), "earlier");
    // The double processor stands second in the list below, after a valid float one, so output
    // written processor by processor would already have destroyed the earlier content. The mesh
    // spans x from 1 to 3, within the indices of the table.
    const auto as_double = make_solution_processor<3, double>("u", f.map.view(), 1, f.solution);
    expect_failure(
        [&] {
            postprocess_ranges<3>(path, {column_values(table), as_double}, f.mesh, *f.domain, f.evaluator);
        },
        "std::holds_alternative<std::span<float>>( array.data )",
        "range is implemented only for float data type");
    EXPECT_EQ(read_bytes(path.string()), "earlier");

    // Fewer domains than meshes: nothing of the earlier domains is written either.
    MatchingVoxelizations one(GridGeometry<3>({0, 0, 0}, {8, 1, 1}, {8, 1, 1}));
    one.add(make_domain({0, 0, 0}, {8, 1, 1}, [](const Ijk&) { return true; }), "grid", "0");
    // The assembly has two meshes but there is one voxel domain: the first pair can be evaluated,
    // and the lookup for the second throws.
    EXPECT_THROW(postprocess_ranges<3>(path, {column_values(table)}, *d.assembly, one, d.evaluator),
                 std::out_of_range);
    EXPECT_EQ(read_bytes(path.string()), "earlier");

    // The parent folder does not exist and is not created; the call reports this by an exception.
    EXPECT_THROW(postprocess_ranges<3>(scratch / "missing" / "ranges.txt", {column_values(table)},
                                       d.assembly->domain(0), d.voxelizations.domain(0), d.evaluator),
                 std::runtime_error);
}

} // namespace
