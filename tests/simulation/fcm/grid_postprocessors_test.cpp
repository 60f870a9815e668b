/*
 * Exercises processors that give every cell of a regular grid a fixed number of values.
 * postprocess_grid calls each processor cell by cell and returns one typed array per processor,
 * with the components of a cell next to each other. Some processors depend on whether a cell is
 * inside, which is answered either by a sparse grid or by a voxel domain, and
 * point_to_grid_processor evaluates a point processor at the middle of each inside voxel. A
 * processor's value type is known only at run time, so readers must ask for the matching span
 * type.
 */
#include "quenta/fcm/grid_postprocessors.h"

#include "../util/log_capture.h"
#include "quenta/fcm/point_postprocessors.h"
#include "quenta/fcm/postprocess.h"
#include "result_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// Cell 0 of two is active (inside), cell 1 not.
struct HalfGrid
{
    // The grid and the domain describe the same two cells, so a processor built from either must
    // give the same answer.
    SparseGrid<3> grid = grid_of<3>({2, 1, 1}, {0});
    std::unique_ptr<util::VoxelDomainData<3, bool>> domain =
        make_domain({0, 0, 0}, {2, 1, 1}, [](const Ijk& v) { return v[0] == 0; });
};

// The values of a one-type processor over both cells, as bit patterns (NaN compares).
template <typename T> std::vector<std::uint64_t> bits_over_cells(const GridPostprocessor<3>& processor)
{
    // The result is kept in a local because the span read below does not own its values. std::get
    // throws if T is not the type the processor writes.
    const auto result = postprocess_grid({2, 1, 1}, {processor});
    std::vector<std::uint64_t> bits;
    for (T value : std::get<std::span<T>>(result->processor_data()[0].data))
    {
        // Cleared first, since memcpy fills only sizeof(T) bytes and the rest would be
        // indeterminate. On a little-endian machine an unsigned char 255 then compares equal to
        // the plain number 255.
        std::uint64_t b = 0;
        std::memcpy(&b, &value, sizeof(T));
        bits.push_back(b);
    }
    return bits;
}

// Must convert exactly as bits_over_cells does, as the results of both are compared with each
// other.
template <typename T> std::uint64_t bits(T value)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &value, sizeof(T));
    return b;
}

TEST(GridPostprocessors, FactoriesOverInsideAndOutsideCells)
{
    HalfGrid h;
    const float nan_f = std::numeric_limits<float>::quiet_NaN();
    const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    // Each row expects cells × components values. For the mesh index the outside cell holds the
    // largest value of the type, 255 or 2^64 - 1; a mesh index of 255 stored as unsigned char
    // therefore cannot be told from outside, as the fourth row shows.
    const struct
    {
        const char* label;
        GridPostprocessor<3> processor;
        std::vector<std::uint64_t> expected; // inside cell first, component by component
    } cases[] = {
        {"constant float",
         constant_grid_processor<3, float>("c", 2.5f, 3),
         {bits(2.5f), bits(2.5f), bits(2.5f), bits(2.5f), bits(2.5f), bits(2.5f)}},
        {"constant double zero", constant_grid_processor<3, double>("c", 0.0, 1), {0, 0}},
        {"mesh index uchar sparse", mesh_index_grid_processor<3, unsigned char>("m", h.grid, 2), {2, 255}},
        {"mesh index 255", mesh_index_grid_processor<3, unsigned char>("m", h.grid, 255), {255, 255}},
        {"mesh index uchar voxels", mesh_index_grid_processor<3, unsigned char>("m", *h.domain, 7), {7, 255}},
        {"mesh index u64 sparse", mesh_index_grid_processor<3, std::uint64_t>("m", h.grid, 3), {3, all}},
        {"mesh index u64 voxels", mesh_index_grid_processor<3, std::uint64_t>("m", *h.domain, 0), {0, all}},
        {"inside float voxels", inside_grid_processor<3, float>("i", *h.domain, 1.0f, 0.0f), {bits(1.0f), 0}},
        {"inside uchar sparse", inside_grid_processor<3, unsigned char>("i", h.grid, 0, 32), {0, 32}},
        {"inside u64 voxels", inside_grid_processor<3, std::uint64_t>("i", *h.domain, 5, 6), {5, 6}},
        {"inside processors sparse",
         inside_grid_processor<3>("i", h.grid, constant_grid_processor<3, float>("a", 1.5f, 2),
                                  constant_grid_processor<3, float>("b", nan_f, 2)),
         {bits(1.5f), bits(1.5f), bits(nan_f), bits(nan_f)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The table mixes value types, so the visit takes T from the callback each processor
        // really holds and reads the result with that type.
        const std::vector<std::uint64_t> got = std::visit(
            [&](const auto& callback)
            {
                using T = typename detail::CallbackValue<std::decay_t<decltype(callback)>>::type;
                return bits_over_cells<T>(c.processor);
            },
            c.processor.evaluator());
        EXPECT_EQ(got, c.expected);
    }
    // Picks the row "inside uchar sparse" by position, so rows added before it shift what is
    // checked here.
    EXPECT_EQ(cases[8].processor.name(), "i");
    EXPECT_EQ(cases[8].processor.num_fields(), 1u);

    // Zero components write nothing, whatever the span holds.
    std::vector<float> untouched{-1, -1, -1};
    constant_grid_processor<3, float>("c", 2.5f, 0)(MultiIndex<3>{0, {0, 0, 0}},
                                                    util::Span<float>(untouched));
    EXPECT_EQ(untouched, (std::vector<float>{-1, -1, -1}));
    // A flat index beyond the sparse grid.
    std::vector<unsigned char> one(1);
    // The grid has two cells, so flat index 2 is the first one past its end. It must throw rather
    // than count as an outside cell.
    const auto mesh_index = mesh_index_grid_processor<3, unsigned char>("m", h.grid, 1);
    EXPECT_THROW(mesh_index(MultiIndex<3>{2, {0, 1, 0}}, util::Span<unsigned char>(one)), std::out_of_range);
}

TEST(GridPostprocessors, InsideProcessorChecks)
{
    HalfGrid h;
    // Three components against one are refused when the processor is built, before any cell is
    // evaluated.
    expect_failure(
        [&]
        {
            inside_grid_processor<3>("i", *h.domain, constant_grid_processor<3, float>("a", 1.0f, 3),
                                     constant_grid_processor<3, float>("b", 1.0f, 1));
        },
        "in_processor.num_fields() == out_processor.num_fields()",
        "processors must have the same field number");

    // A float inside processor with a double outside one builds; only an outside cell fails.
    const auto mixed = inside_grid_processor<3>("i", h.grid, constant_grid_processor<3, float>("a", 1.0f, 1),
                                                constant_grid_processor<3, double>("b", 2.0, 1));
    // A float target suits the inside processor, so cell 0 works although the other branch could
    // not serve it.
    std::vector<float> value(1);
    mixed(MultiIndex<3>{0, {0, 0, 0}}, util::Span<float>(value));
    EXPECT_EQ(value[0], 1.0f);
    // Cell 1 selects the double processor while the target is float. The try block is there to
    // compare the exact message, and ADD_FAILURE catches the case that nothing is thrown.
    try
    {
        mixed(MultiIndex<3>{1, {1, 0, 0}}, util::Span<float>(value));
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "postprocessor data type mismatch: float versus double");
    }
}

TEST(GridPostprocessors, VoxelValues)
{
    // The domain stores doubles but the processor writes floats, so 0.1 arrives rounded to 0.1f
    // and the comparison can be exact.
    util::VoxelDomainData<3, double> domain(GridGeometry<3>({0, 0, 0}, {2, 1, 1}, {2, 1, 1}), {0.1, -3.0});
    const auto result = postprocess_grid({2, 1, 1}, {voxel_value_processor<3>("v", domain)});
    const auto values = std::get<std::span<float>>(result->processor_data()[0].data);
    EXPECT_EQ(values[0], 0.1f);
    EXPECT_EQ(values[1], -3.0f);
}

TEST(GridPostprocessors, PointToGrid)
{
    // The solution field is linear with components x and y, so its value at a voxel's middle is
    // the middle's own coordinates.
    LinearFieldMesh f(1);
    // Six double components: x, y and four constants.
    const auto u = make_solution_processor<3, double>("u", f.map.view(), 1, f.solution);
    // Wraps u by handing it the first two entries of the target, then fills entries 2 to 5 with
    // their own index. Six components are declared, so the target must have room for six.
    const Postprocessor<3> six(
        "six", 6,
        Postprocessor<3>::Callback<double>(
            [u](const TensorBasisEval& shapes, const ElementCoords<3>& coords, util::Span<double> target)
            {
                u(shapes, coords, target.subspan(0, 2));
                for (int k = 2; k < 6; ++k)
                    target[k] = k;
            }));
    const GridPostprocessor<3> grid = point_to_grid_processor<3>(six, *f.domain, f.mesh, f.evaluator);
    EXPECT_EQ(grid.name(), "six");
    EXPECT_EQ(grid.num_fields(), 6u);
    // The width of one value in bytes, here a double, not of all six components.
    EXPECT_EQ(grid.type_size(), 8u);
    const auto result = postprocess_grid(f.domain->num_voxels(), {grid});
    const auto values = std::get<std::span<double>>(result->processor_data()[0].data);
    const GridGeometry<3> voxels = f.domain->grid();
    std::uint64_t inside = 0;
    for_each_multi_index<3>(voxels.num_cells(),
                            [&](const MultiIndex<3>& index)
                            {
                                // Six values per voxel, one voxel after the other: voxel 3 starts
                                // at entry 18.
                                const double* v = values.data() + 6 * index.flat_index;
                                if (f.domain->inside(index.index))
                                {
                                    ++inside;
                                    const Point mid = voxels.midpoint(index.index);
                                    // The tolerance allows for rounding in the basis evaluation;
                                    // the constant below passes through untouched and is compared
                                    // exactly.
                                    EXPECT_NEAR(v[0], mid[0], 1e-12);
                                    EXPECT_NEAR(v[1], mid[1], 1e-12);
                                    EXPECT_EQ(v[5], 5.0);
                                }
                                else
                                {
                                    for (int k = 0; k < 6; ++k)
                                    {
                                        // Outside voxels hold NaN in all six components, the
                                        // constants included, so the point processor's own values
                                        // do not show there. The sign bit must be clear too, which
                                        // isnan alone would not notice.
                                        EXPECT_TRUE(std::isnan(v[k]));
                                        EXPECT_FALSE(std::signbit(v[k]));
                                    }
                                }
                            });
    // Guards against a domain without inside voxels, for which the coordinate checks above would
    // pass without running.
    EXPECT_EQ(inside, 16u);

    // The list form appends after what out holds, in order.
    std::vector<GridPostprocessor<3>> out{constant_grid_processor<3, float>("old", 1.0f, 1)};
    // An empty list leaves out as it was; in particular it does not clear it.
    point_to_grid_processor<3>({}, *f.domain, f.mesh, f.evaluator, out);
    EXPECT_EQ(out.size(), 1u);
    // The processors keep their own component counts, 6 and 2, and follow the order of the list.
    point_to_grid_processor<3>({six, u}, *f.domain, f.mesh, f.evaluator, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].name(), "old");
    EXPECT_EQ(out[1].name(), "six");
    EXPECT_EQ(out[2].name(), "u");
    EXPECT_EQ(out[2].num_fields(), 2u);
}

} // namespace
