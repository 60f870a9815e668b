/*
 * Tests sums of precomputed values over the inside voxels of an element, and the lookup of voxels
 * from points. Data run from a voxel grid and a table with one block per local voxel, through the
 * direct sum, matrix evaluators or cell integrators, into a buffer owned by the caller. Value
 * vectors and block tables share one flat order with x fastest, which the worked indices rely on.
 * The numbers are small enough to check by hand, and failing input is checked together with the
 * order in which errors are found.
 */
#include "../util/log_capture.h"

#include "quenta/fcm/point_location.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/fcm/voxel_operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

using namespace quenta::fcm;
using quenta::util::Span;
using quenta::util::VoxelDomainData;

namespace
{

// A domain of unit-free voxels of the given size with one value per voxel in flat order.
std::unique_ptr<VoxelDomainData<3, double>> make_domain(const VoxelIjk& num_voxels, double voxel_size,
                                                        std::vector<double> values)
{
    const std::array<double, 3> lengths = {num_voxels[0] * voxel_size, num_voxels[1] * voxel_size,
                                           num_voxels[2] * voxel_size};
    return std::make_unique<VoxelDomainData<3, double>>(GridGeometry<3>({0, 0, 0}, lengths, num_voxels),
                                                        std::move(values));
}

// Every cell of the grid active, numbered in flat order.
SparseGrid<3> all_active(const VoxelIjk& num_cells)
{
    // Entry i holds i, so a cell's number equals its flat index: for {2, 1, 1}, cell {1, 0, 0} is
    // element 1.
    std::vector<std::uint64_t> table(num_cells[0] * num_cells[1] * num_cells[2]);
    std::iota(table.begin(), table.end(), 0);
    return SparseGrid<3>(num_cells, table);
}

ElementCoords<3> coords_in(const VoxelIjk& cell, const std::array<double, 3>& rst)
{
    ElementCoords<3> coords{};
    coords.rst = rst;
    coords.element.cell = cell;
    return coords;
}

} // namespace

TEST(VoxelSums, InsideVoxelsAndValues)
{
    const VoxelIjk n = {2, 2, 2};
    // With m = 1 a block is one number and local voxel f contributes f + 1, so leaving out a voxel
    // changes the total of 36.
    std::vector<double> blocks(8);
    std::iota(blocks.begin(), blocks.end(), 1.0);
    struct Case
    {
        std::vector<double> values;
        bool scale;
        double expected;
    };
    std::vector<double> only_101(8, 0.0);
    only_101[5] = 1.0; // local voxel (1, 0, 1)
    // Voxel 5 alone picks the block value 6. The last two cases share values of 0.5: scaling turns
    // 36 into 18, while without it such a voxel counts in full.
    const Case cases[] = {
        {only_101, false, 6.0},
        {std::vector<double>(8, 0.0), false, 0.0},
        {std::vector<double>(8, 1.0), false, 36.0},
        {std::vector<double>(8, 0.5), true, 18.0},
        {std::vector<double>(8, 0.5), false, 36.0},
    };
    for (const Case& c : cases)
    {
        auto domain = make_domain({2, 2, 2}, 1.0, c.values);
        // Starting from 1 shows that assemble adds to the target and does not overwrite it.
        std::vector<double> target = {1.0};
        assemble(blocks, 1, *domain, {0, 0, 0}, n, c.scale, target);
        EXPECT_EQ(target[0], 1.0 + c.expected);
    }

    // A cell whose voxels lie past the domain's grid adds nothing.
    auto domain = make_domain({2, 2, 2}, 1.0, std::vector<double>(8, 1.0));
    // At two voxels per element, cell 1 covers x = 2 and 3, while the domain ends at x = 1.
    std::vector<double> target = {0.0};
    assemble(blocks, 1, *domain, {1, 0, 0}, n, false, target);
    EXPECT_EQ(target[0], 0.0);
    std::vector<std::uint64_t> visited;
    // The temporary domain lives until this full expression ends, which covers the callbacks.
    // Element {0, 0, 0} has no offset, so local index 5 and global {1, 0, 1} are the same voxel.
    for_each_inside_element_voxel(*make_domain({2, 2, 2}, 1.0, only_101), {0, 0, 0}, n,
                                  [&](const MultiIndex<3>& local, const VoxelIjk& global)
                                  {
                                      visited.push_back(local.flat_index);
                                      EXPECT_EQ(global, (VoxelIjk{1, 0, 1}));
                                  });
    EXPECT_EQ(visited, std::vector<std::uint64_t>{5});

    std::vector<double> empty;
    // Seven entries are one short of eight voxels with m = 1, and an empty target is one short of
    // a block. Both conditions are lower bounds, so longer buffers pass.
    expect_failure(
        [&] {
            assemble(Span<double const>(blocks.data(), 7), 1, *domain, {0, 0, 0}, n, false, target);
        },
        "voxel_matrices.size() >= util::prod( num_element_voxels ) * m",
        "voxel_matrices are shorter than the voxels of an element in assemble");
    expect_failure(
        [&] {
            assemble(blocks, 1, *domain, {0, 0, 0}, n, false, empty);
        },
        "target.size() >= m", "target is shorter than a voxel matrix in assemble");
}

TEST(VoxelSums, EvaluatorAndIntegrators)
{
    // Two elements of 3 × 3 × 3 voxels along x; the second has its first voxel layer inside.
    const VoxelIjk n = {3, 3, 3};
    std::vector<double> values(6 * 3 * 3, 0.0);
    // Six voxels along x make flat % 6 the x index. Layers 0 to 2 fill the first element with 1,
    // layer 3 gives the second nine voxels of 2, and layers 4 and 5 stay outside.
    for (std::uint64_t flat = 0; flat < values.size(); ++flat)
    {
        const std::uint64_t x = flat % 6;
        values[flat] = x < 3 ? 1.0 : (x == 3 ? 2.0 : 0.0);
    }
    auto domain = make_domain({6, 3, 3}, 0.1, values);
    SparseGridMesh<3> mesh(GridGeometry<3>({0, 0, 0}, {0.6, 0.3, 0.3}, {2, 1, 1}), all_active({2, 1, 1}));

    // 27 voxels × 9 entries: entry k of voxel f is k + 1.
    std::vector<double> operators(27 * 9);
    for (std::uint64_t i = 0; i < operators.size(); ++i)
    {
        operators[i] = static_cast<double>(i % 9 + 1);
    }
    std::vector<double> expected_0(9), expected_1(9);
    for (std::uint64_t k = 0; k < 9; ++k)
    {
        // Equal blocks reduce each sum to the inside voxel count times k + 1, so the last entries
        // are 243 and 81.
        expected_0[k] = 27.0 * (k + 1);
        expected_1[k] = 9.0 * (k + 1);
    }

    const ElementMatrixEvaluator evaluator =
        make_preintegrated_matrix_evaluator(mesh.sparsity(), *domain, n, operators, 3, 3, false);
    std::vector<double> stored(18, 0.0);
    store_matrices(evaluator, 2, stored);
    EXPECT_EQ(std::vector<double>(stored.begin(), stored.begin() + 9), expected_0);
    EXPECT_EQ(std::vector<double>(stored.begin() + 9, stored.end()), expected_1);
    // Scaled by the voxel values: the inside layer of the second element holds 2.
    const ElementMatrixEvaluator scaled =
        make_preintegrated_matrix_evaluator(mesh.sparsity(), *domain, n, operators, 3, 3, true);
    std::vector<double> one(9, 0.0);
    scaled(1, quenta::util::MatrixView<double>(one, 3, 3));
    EXPECT_EQ(one[8], 2.0 * expected_1[8]);

    std::vector<double> wrong(9, 0.0);
    // A 1 × 9 view has the right number of entries but the wrong shape, so comparing the product
    // of rows and columns would miss it.
    expect_failure([&] { evaluator(0, quenta::util::MatrixView<double>(wrong, 1, 9)); },
                   "target.num_rows() == num_rows",
                   "target num_rows mismatches matrix size in make_preintegrated_matrix_evaluator");
    expect_failure([&] { evaluator(0, quenta::util::MatrixView<double>(wrong, 3, 2)); },
                   "target.num_cols() == num_cols",
                   "target num_cols mismatches matrix size in make_preintegrated_matrix_evaluator");
    // The size is checked first, even without data.
    expect_failure(
        [&]
        {
            make_preintegrated_matrix_evaluator(mesh.sparsity(), *domain, n, Span<double const>(nullptr, 242),
                                                3, 3, false);
        },
        "voxel_operators.size() == util::prod( num_element_voxels ) * num_rows * num_cols",
        "voxel_operators mismatches num_element_voxels in get_element_operator");
    // 27 voxels times 3 × 3 entries make 243, so the size now fits and only the null pointer is
    // left to report.
    expect_failure(
        [&]
        {
            make_preintegrated_matrix_evaluator(mesh.sparsity(), *domain, n, Span<double const>(nullptr, 243),
                                                3, 3, false);
        },
        "voxel_operators", "voxel_operators has a nullptr to data in make_preintegrated_matrix_evaluator");

    // Integrators: 9 values per inside voxel; combined ones add both sums; an empty list adds nothing.
    const CellIntegrator integrator = make_preintegrated_integrator(operators, n, false);
    std::vector<double> target(9, 0.0);
    integrator(*domain, mesh, 1, target);
    EXPECT_EQ(target, expected_1);
    combine({})(*domain, mesh, 1, target);
    make_empty_integrator()(*domain, mesh, 0, target);
    EXPECT_EQ(target, expected_1);
    std::fill(target.begin(), target.end(), 0.0);
    combine({integrator, make_preintegrated_integrator(operators, n, true)})(*domain, mesh, 1, target);
    // For entry 0 the plain integrator adds 9 and the scaled one 9 × 2 = 18, together 27.
    EXPECT_EQ(target[0], 3.0 * expected_1[0]);
    // An empty integrator in the list is reached after the ones before it added their parts.
    std::fill(target.begin(), target.end(), 0.0);
    // Nothing is rolled back when a later integrator throws, so after the exception a caller must
    // treat target as partly filled.
    EXPECT_THROW(combine({integrator, CellIntegrator()})(*domain, mesh, 1, target), std::bad_function_call);
    EXPECT_EQ(target, expected_1);
    expect_failure([&] { make_preintegrated_integrator(std::vector<double>(28), n, false); },
                   "voxel_operators.size() % util::prod( num_element_voxels ) == 0",
                   "voxel_operators mismatches num_element_voxels in make_preintegrated_integrator");
}

TEST(ElementVoxels, VolumesAndLookup)
{
    // Voxels of 0.1; the first element has 5 inside voxels, the second none.
    std::vector<double> values(4 * 2 * 2, 0.0);
    // In the 4 × 2 × 2 grid these are (0,0,0), (1,0,0), (0,1,0), (1,1,0) and (0,0,1), all with x
    // below 2.
    for (std::uint64_t flat : {0, 1, 4, 5, 8})
    {
        values[flat] = 1.0;
    }
    auto domain = make_domain({4, 2, 2}, 0.1, values);
    const SparseGrid<3> elements = all_active({2, 1, 1});
    // Starting at -1 tells a volume of 0 that was written from an entry left alone.
    std::vector<double> volumes(2, -1.0);
    get_element_volumes(*domain, {2, 2, 2}, elements, volumes);
    EXPECT_NEAR(volumes[0], 0.005, 1e-15);
    EXPECT_EQ(volumes[1], 0.0);
    std::vector<double> three(3, -1.0);
    expect_failure(
        [&] {
            get_element_volumes(*domain, {2, 2, 2}, elements, three);
        },
        "target.size() == elements.num_elements()",
        "target_volumes mismatches elements in get_element_volumes");
    EXPECT_EQ(three, std::vector<double>(3, -1.0));
    expect_failure(
        [&] {
            get_element_volumes(*domain, {2, 2, 2}, elements, Span<double>(nullptr, 2));
        },
        "target", "target has a nullptr to data in get_element_volumes");

    struct Case
    {
        double r;
        std::uint64_t voxel;
    };
    // The voxel coordinate is (r + 1) / 2 × 4. So -0.49 gives 1.02 and voxel 1, while 0.0 lies on
    // a shared face and goes to the higher voxel 2. The upper end 1.0 gives 4 and is pulled back
    // to voxel 3, and an overshoot of 1e-9 is treated like the end itself.
    for (const Case& c : {Case{-1.0, 0}, Case{0.0, 2}, Case{1.0, 3}, Case{1.0 + 1e-9, 3},
                          Case{-1.0 - 1e-9, 0}, Case{-0.49, 1}, Case{0.5, 3}})
    {
        EXPECT_EQ(get_element_voxel_ijk({0.0, c.r, 0.0}, {1, 4, 1}), (VoxelIjk{0, c.voxel, 0})) << c.r;
    }
    const std::string range_condition =
        "util::in_range( voxel_coordinate, 0., num_voxels, util::stl_tolerance<double>() )";
    const std::string range_message = "get_element_voxel_ijk failed: local coordinate is mapped outside the "
                                      "expected range [0, num_voxels] along axis ";
    expect_failure(
        [] {
            get_element_voxel_ijk({0.0, 0.0, 1.01}, {4, 4, 4});
        },
        range_condition, range_message + "2");
    expect_failure(
        [] {
            get_element_voxel_ijk({-1.1, 0.0, 0.0}, {4, 4, 4});
        },
        range_condition, range_message + "0");
    expect_failure(
        [] {
            // Ordered comparisons with NaN are false, so it counts as out of range and is never
            // used as an index.
            get_element_voxel_ijk({std::nan(""), 0.0, 0.0}, {4, 4, 4});
        },
        range_condition, range_message + "0");
    // Within the range tolerance of the voxel coordinate but not of the local one.
    expect_failure(
        [] {
            // This maps to 4.000003, which passes the range check but is not pulled back as 1.0 +
            // 1e-9 is, so the index check has to catch it.
            get_element_voxel_ijk({0.0, 1.0 + 1.5e-6, 0.0}, {4, 4, 4});
        },
        "voxel_ijk[d] < num_element_voxels[d]",
        "get_element_voxel_ijk failed: obtained index (4) bigger than number of element voxels (4) along "
        "axis 1");

    // Voxel values at points: the element grid of 3 voxels per element reaches past the domain of 4.
    std::vector<double> numbered(4 * 2 * 2);
    std::iota(numbered.begin(), numbered.end(), 1.0);
    auto counted = make_domain({4, 2, 2}, 0.1, numbered);
    // Along x the voxel is 1 × 3 + 0 = 3, y = 1.0 is pulled back to 1, and z = 0.1 maps to 1.1.
    // Flat index 3 + 1 × 4 + 1 × 8 = 15 holds 16.
    EXPECT_EQ(get_domain_voxel_ijk(coords_in({1, 0, 0}, {-1.0, 1.0, 0.1}), {3, 2, 2}), (VoxelIjk{3, 1, 1}));
    EXPECT_EQ(get_voxel_value(*counted, coords_in({1, 0, 0}, {-1.0, 1.0, 0.1}), {3, 2, 2}), 16.0);
    EXPECT_EQ(get_voxel_value(*counted, coords_in({0, 0, 0}, {0.0, -1.0, -1.0}), {3, 2, 2}), 2.0);
    // Local voxel 1 of element 1 is x = 4, one past the domain. The index lookup is not given the
    // domain and returns it anyway; the value lookup turns it into 0.
    EXPECT_EQ(get_domain_voxel_ijk(coords_in({1, 0, 0}, {0.0, 0.0, 0.0}), {3, 2, 2}), (VoxelIjk{4, 1, 1}));
    EXPECT_EQ(get_voxel_value(*counted, coords_in({1, 0, 0}, {0.0, 0.0, 0.0}), {3, 2, 2}), 0.0);
}
