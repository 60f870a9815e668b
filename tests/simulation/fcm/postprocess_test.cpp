/*
 * Runs postprocessors over grids and triangle meshes and compares the result with hand-computed
 * layouts, call sequences and values. In the grid tests, recording callbacks append to a shared
 * call list while filling their target spans, so one evaluation yields both the visiting order and
 * the stored data. The vertex and midpoint tests use a field whose components equal x and y, which
 * makes the point itself the expected value. Failure cases cover throwing callbacks, sizes that
 * overflow, misfit casts, points outside the mesh and a processor of the wrong value type.
 */
#include "quenta/fcm/postprocess.h"

#include "../util/log_capture.h"
#include "quenta/fcm/point_postprocessors.h"
#include "quenta/util/span_cast.h"
#include "result_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

using Calls = std::vector<std::array<std::uint64_t, 5>>;

// Records (processor tag, flat, x, y, z) of every call and writes the flat index into each component.
template <typename T>
GridPostprocessor<3> recording(std::uint64_t tag, std::uint64_t num_fields, Calls& calls)
{
    // The callback holds calls by reference, so the list must outlive the returned postprocessor
    // and its copies. The tag is captured by value and tells the processors apart when several
    // write to the same list.
    return GridPostprocessor<3>(
        "r" + std::to_string(tag), num_fields,
        typename GridPostprocessor<3>::template Callback<T>(
            [tag, &calls](MultiIndex<3> index, util::Span<T> target)
            {
                calls.push_back({tag, index.flat_index, index.index[0], index.index[1], index.index[2]});
                // Adding 1 keeps the value written for cell 0 distinct from the zero bytes that
                // untouched memory is expected to hold.
                for (auto& v : target)
                    v = static_cast<T>(index.flat_index + 1);
            }));
}

// Distance in bytes from the start of the raw buffer to block k. The block is a variant of typed
// spans, so visit reduces each alternative to a byte pointer before subtracting.
std::uint64_t offset_of(const EvaluatedPostprocessors& result, std::size_t k)
{
    return std::visit([&](const auto& span) { return reinterpret_cast<const std::byte*>(span.data()); },
                      result.processor_data()[k].data) -
           result.raw_data().data();
}

// Counts single values, not bytes or cells: 2 cells with 3 float fields give 6.
std::uint64_t element_count(const EvaluatedPostprocessors& result, std::size_t k)
{
    return std::visit([](const auto& span) -> std::uint64_t { return span.size(); },
                      result.processor_data()[k].data);
}

TEST(PostprocessGrid, ByteLayoutsAndCallOrder)
{
    Calls calls;
    auto result =
        postprocess_grid({2, 1, 1}, {recording<float>(0, 3, calls), recording<unsigned char>(1, 1, calls)});
    ASSERT_EQ(result->num_postprocessors(), 2u);
    // The values need 2 * 3 * 4 + 2 * 1 = 26 bytes, and the buffer is expected to be 128 bytes
    // longer than that.
    EXPECT_EQ(result->raw_data().size(), 154u);
    EXPECT_EQ(offset_of(*result, 0), 0u);
    EXPECT_EQ(element_count(*result, 0), 6u);
    EXPECT_EQ(offset_of(*result, 1), 24u);
    EXPECT_EQ(element_count(*result, 1), 2u);
    // The first processor visits both cells before the second one starts, so the outer loop runs
    // over processors and not over cells.
    EXPECT_EQ(calls, (Calls{{0, 0, 0, 0, 0}, {0, 1, 1, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 1, 0, 0}}));
    const auto floats = std::get<std::span<float>>(result->processor_data()[0].data);
    EXPECT_EQ(std::vector<float>(floats.begin(), floats.end()), (std::vector<float>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(result->processor_data()[0].name, "r0");
    EXPECT_EQ(result->processor_data()[0].num_fields, 3u);
    // Everything past the blocks stays zero.
    const auto raw = result->raw_data();
    EXPECT_TRUE(std::all_of(raw.begin() + 26, raw.end(), [](std::byte b) { return b == std::byte{0}; }));

    // The callbacks still refer to this list, so it is emptied before each new evaluation that
    // looks at it.
    calls.clear();
    result =
        postprocess_grid({3, 1, 1}, {recording<unsigned char>(0, 1, calls), recording<double>(1, 1, calls)});
    // Three one-byte values and three doubles make 3 * 9 = 27 bytes. The alignment gap is not
    // added to the size, so it has to come out of the extra 128 bytes.
    EXPECT_EQ(result->raw_data().size(), 3u * 9u + 128u);
    // The first block ends at byte 3, and a double needs an address divisible by 8, so the second
    // block starts at 8 and bytes 3 to 7 stay zero.
    EXPECT_EQ(offset_of(*result, 1), 8u);
    EXPECT_EQ(element_count(*result, 1), 3u);
    for (std::size_t i = 3; i < 8; ++i)
        EXPECT_EQ(result->raw_data()[i], std::byte{0}) << "gap byte " << i;
    EXPECT_DOUBLE_EQ(std::get<std::span<double>>(result->processor_data()[1].data)[2], 3.0);

    // Without postprocessors the buffer is empty, so the extra 128 bytes are not added in this
    // case.
    result = postprocess_grid({2, 2, 2}, {});
    EXPECT_EQ(result->num_postprocessors(), 0u);
    EXPECT_TRUE(result->raw_data().empty());

    // A grid without cells gives empty blocks, however many postprocessors there are.
    calls.clear();
    // One zero extent makes the cell count zero whatever the other extents are, and no callback
    // may run.
    result =
        postprocess_grid({0, 3, 1}, {recording<float>(0, 3, calls), recording<std::uint64_t>(1, 2, calls),
                                     recording<unsigned char>(2, 1, calls)});
    EXPECT_EQ(result->num_postprocessors(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(element_count(*result, k), 0u);
    EXPECT_TRUE(calls.empty());
}

TEST(PostprocessGrid, CellOrderOfImages)
{
    Calls calls;
    // Three different extents, so that swapping two axes in the index formula would show.
    const std::array<std::uint64_t, 3> n{4, 3, 2};
    auto result = postprocess_grid(n, {recording<std::uint64_t>(0, 2, calls)});
    ASSERT_EQ(calls.size(), 24u);
    for (std::uint64_t c = 0; c < calls.size(); ++c)
    {
        const auto& call = calls[c];
        EXPECT_EQ(call[1], c);
        // The flat index runs fastest in x, then y, then z. The last cell (3, 2, 1) gives 3 + 4 *
        // (2 + 3 * 1) = 23.
        EXPECT_EQ(call[2] + n[0] * (call[3] + n[1] * call[4]), c);
    }
    const auto values = std::get<std::span<std::uint64_t>>(result->processor_data()[0].data);
    // Components of one cell lie next to each other, so the second component of cell c is at 2 * c
    // + 1.
    for (std::uint64_t c = 0; c < 24; ++c)
        EXPECT_EQ(values[2 * c + 1], c + 1);
}

TEST(PostprocessGrid, Failures)
{
    // A callback's exception ends the evaluation.
    Calls calls;
    const GridPostprocessor<3> failing("f", 1,
                                       GridPostprocessor<3>::Callback<float>(
                                           [](MultiIndex<3> index, util::Span<float>)
                                           {
                                               // Throws at the third of four cells, after the
                                               // recording processor before it has already run, so
                                               // the exception has to pass out of an evaluation
                                               // that is partly done.
                                               if (index.flat_index == 2)
                                                   throw std::runtime_error("callback failed");
                                           }));
    EXPECT_THROW(postprocess_grid({4, 1, 1}, {recording<float>(0, 1, calls), failing}), std::runtime_error);
    // Counts whose values cannot be held are refused before anything is allocated.
    const std::string too_large = "allocate_for_grid failed: the grid's values do not fit in memory";
    expect_failure(
        [&] {
            // 2^40 * 2^30 = 2^70 cells do not fit in 64 bits, so the cell count itself is what
            // overflows.
            postprocess_grid({1ull << 40, 1ull << 30, 1}, {recording<double>(0, 6, calls)});
        },
        "no overflow of the cell count", too_large);
    expect_failure(
        [&] {
            // Here the 2^60 cells still fit in 64 bits, but at 6 * 8 = 48 bytes per cell the byte
            // count does not, which reaches the second check.
            postprocess_grid({1ull << 40, 1ull << 20, 1}, {recording<double>(0, 6, calls)});
        },
        "no overflow of num_cells * bytes per cell", too_large);
}

TEST(SpanCast, SizeAndAlignment)
{
    // The alignment of 8 makes bytes + 4 fit for float but not for double on every run. Without it
    // the outcome of the alignment checks would depend on where the array happens to lie.
    alignas(8) std::byte bytes[24] = {};
    EXPECT_EQ(util::span_cast<double>(std::span<std::byte>(bytes, 24)).size(), 3u);
    EXPECT_EQ(util::span_cast<float>(std::span<std::byte>(bytes + 4, 8)).data(),
              reinterpret_cast<float*>(bytes + 4));
    EXPECT_TRUE(util::span_cast<std::uint64_t>(std::span<std::byte>(bytes, 0)).empty());
    // 12 bytes are one and a half doubles. The start is aligned, so the size condition is the one
    // that fails.
    expect_failure([&] { util::span_cast<double>(std::span<std::byte>(bytes, 12)); },
                   "( span.size() * sizeof( From ) ) % sizeof( To ) == 0",
                   "span size is not a multiple of sizeof(T)");
    // 16 bytes are a whole number of doubles, so this call passes the size condition and fails on
    // alignment.
    expect_failure([&] { util::span_cast<double>(std::span<std::byte>(bytes + 4, 16)); },
                   "reinterpret_cast<std::uintptr_t>( span.data() ) % alignof( To ) == 0",
                   "span data is not properly aligned for the target type");
}

TEST(PostprocessStl, VerticesOfRealMesh)
{
    LinearFieldMesh f(2);
    // Two triangles share vertices 0 and 2. Results are stored per vertex, so there are 4 entries
    // for each processor and not 6.
    const util::TriangleMesh triangles({1.25, -0.75, 0.75, 2.75, -0.9, 1.4, 1.1, 0.4, 0.6, 3.0, -1.0, 1.5},
                                       {0, 1, 2, 0, 2, 3});
    const auto u = make_solution_processor<3, float>("u", f.map.view(), 2, f.solution);
    const Postprocessor<3> element(
        "e", 1,
        Postprocessor<3>::Callback<float>(
            [](const TensorBasisEval&, const ElementCoords<3>& coords, util::Span<float> target)
            { target[0] = static_cast<float>(coords.element.flat_index); }));
    const auto values = postprocess_stl(triangles, f.mesh, f.evaluator, {u, element});
    // Offsets count values, not bytes: 4 vertices * 2 components end at 8, and 4 * 1 more end at
    // 12.
    EXPECT_EQ(values.offsets(), (std::vector<std::uint64_t>{0, 8, 12}));
    for (std::uint64_t v = 0; v < 4; ++v)
    {
        const Point xyz = triangles.xyz(v);
        EXPECT_NEAR(values.span(0)[2 * v], xyz[0], 1e-5);
        EXPECT_NEAR(values.span(0)[2 * v + 1], xyz[1], 1e-5);
        // Looks up the element that contains the vertex through the grid, independently of the
        // evaluation, and compares its flat index with the one the callback received.
        EXPECT_EQ(values.span(1)[v], static_cast<float>(f.mesh.grid().ravel(f.mesh.grid().find(xyz))));
    }

    const Postprocessor<3> position(
        "x", 3,
        Postprocessor<3>::Callback<float>(
            [](const TensorBasisEval&, const ElementCoords<3>& coords, util::Span<float> target)
            {
                for (int d = 0; d < 3; ++d)
                    target[d] = static_cast<float>(coords.xyz[d]);
            }));
    // A three-component block ahead of a one-component block checks that the stride follows each
    // processor's own field count.
    const auto three_by_one = postprocess_stl(triangles, f.mesh, f.evaluator, {position, element});
    EXPECT_EQ(three_by_one.offsets(), (std::vector<std::uint64_t>{0, 12, 16}));
    for (std::uint64_t v = 0; v < 4; ++v)
        for (int d = 0; d < 3; ++d)
            EXPECT_FLOAT_EQ(three_by_one.span(0)[3 * v + d], static_cast<float>(triangles.xyz(v)[d]));

    // One vertex outside the element grid fails the whole evaluation.
    const util::TriangleMesh outside({1.25, -0.75, 0.75, 9, 0, 1, 1.1, 0.4, 0.6}, {0, 1, 2});
    EXPECT_THROW(postprocess_stl(outside, f.mesh, f.evaluator, {u}), std::runtime_error);
    // The same field as u but producing double, while the processors accepted above write float.
    const auto as_double = make_solution_processor<3, double>("u", f.map.view(), 2, f.solution);
    try
    {
        postprocess_stl(triangles, f.mesh, f.evaluator, {as_double});
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "postprocessor data type mismatch");
    }
}

TEST(CellToMidpointAdapter, EvaluatesAtCellMidpoints)
{
    LinearFieldMesh f(1);
    const auto u = make_solution_processor<3, double>("u", f.map.view(), 1, f.solution);
    // A finer grid than the mesh's, over part of it.
    const GridGeometry<3> grid({1.0, -1.0, 0.5}, {1.0, 0.5, 1.0}, {4, 2, 2});
    const GridPostprocessor<3> adapter = cell_to_midpoint_adapter<3>(grid, u, f.mesh, f.evaluator);
    EXPECT_EQ(adapter.name(), "u");
    EXPECT_EQ(adapter.num_fields(), 2u);
    // The adapter takes over the name, field count and value type of the point processor it wraps;
    // 8 is the size of a double.
    EXPECT_EQ(adapter.type_size(), 8u);
    const auto result = postprocess_grid(grid.num_cells(), {adapter});
    const auto values = std::get<std::span<double>>(result->processor_data()[0].data);
    for_each_multi_index<3>(grid.num_cells(),
                            [&](const MultiIndex<3>& index)
                            {
                                const Point mid = grid.midpoint(index.index);
                                // The field's two components equal x and y, so the midpoint
                                // coordinates are the expected values, stored in pairs by flat
                                // cell index.
                                EXPECT_NEAR(values[2 * index.flat_index], mid[0], 1e-12);
                                EXPECT_NEAR(values[2 * index.flat_index + 1], mid[1], 1e-12);
                            });
}

} // namespace
