/*
 * Compares the matrix patterns that SparsityBuilder produces with patterns collected in plain
 * sets. A builder takes couplings, either blocks of rows and columns or the element blocks of a
 * location map, and sort_couplings has to run before crs_arrays or allocate_matrix reads them; one
 * sorted builder can then serve the full and the upper variant. num_free cuts the pattern: NoId
 * and ids at or above it leave no row and no column. Several tests change the OpenMP team size
 * around these calls, since the result must not depend on it.
 */
#include "quenta/fcm/sparsity.h"

#include "../util/log_capture.h"
#include "quenta/fcm/node_numbering.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <omp.h>
#include <random>
#include <set>

namespace
{

using namespace quenta::fcm;
using Ids = std::vector<std::uint64_t>;
namespace util = quenta::util;

// Rows of the pattern as sets, from the brute-force union of element blocks.
std::vector<std::set<std::uint64_t>> brute_force(const LocationMapView& map, std::uint64_t num_free,
                                                 bool upper)
{
    // One comparison drops both constrained ids and NoId, and it also guards rows[r]: a NoId that
    // passed it would index far outside the num_free rows.
    std::vector<std::set<std::uint64_t>> rows(num_free);
    for (std::uint64_t e = 0; e < map.num_elements(); ++e)
        for (std::uint64_t r : map.element(e))
            for (std::uint64_t c : map.element(e))
                if (r < num_free && c < num_free && (!upper || c >= r))
                    rows[r].insert(c);
    return rows;
}

template <typename M> std::vector<std::set<std::uint64_t>> rows_of(const M& matrix)
{
    std::vector<std::set<std::uint64_t>> rows(matrix.num_rows());
    for (std::uint64_t r = 0; r < matrix.num_rows(); ++r)
    {
        for (std::uint64_t k = matrix.row_offsets()[r]; k < matrix.row_offsets()[r + 1]; ++k)
        {
            // A set would hide columns that are repeated or out of order, so strict ascent is
            // checked before the insert. The first entry of a row has no predecessor there: k - 1
            // would reach into the row before, or below 0 in the first row.
            EXPECT_TRUE(k == matrix.row_offsets()[r] || matrix.columns()[k - 1] < matrix.columns()[k]);
            rows[r].insert(matrix.columns()[k]);
        }
    }
    return rows;
}

// The p = 1 location map of a grid without the cells whose flat index is rest modulo modulus.
LocationMap map_with_holes(const std::array<std::uint64_t, 3>& cells, std::uint64_t modulus,
                           std::uint64_t rest, std::uint64_t fields)
{
    // With modulus 7 and rest 3 the cells 3, 10, 17 and so on are left out. Where the modulus
    // divides the number of cells along x, as 7 divides 14, these form whole layers.
    std::vector<std::uint64_t> active;
    for (std::uint64_t flat = 0; flat < cells[0] * cells[1] * cells[2]; ++flat)
        if (flat % modulus != rest)
            active.push_back(flat);
    const auto domain_grid = grid_of<3>(cells, active);
    LocationMap map(domain_grid.num_elements(), fields, num_element_nodes<3>(1));
    make_location_map(domain_grid, 1, map.view(), 0);
    return map;
}

TEST(Sparsity, ElementSelfCouplingMatchesBruteForce)
{
    // Elements sharing ids, constrained ids and a NoId entry.
    std::mt19937 random(5);
    const auto domain_grid = grid_of<3>({3, 2, 2}, {0, 1, 2, 4, 5, 7, 9, 11});
    LocationMap map(domain_grid.num_elements(), 2, num_element_nodes<3>(2));
    make_location_map(domain_grid, 2, map.view(), 0);
    const std::uint64_t num_ids = map.num_ids();
    const std::uint64_t num_free = num_ids - 10; // the last ten ids count as constrained
    map.begin()[7] = NoId;
    map.set_num_dofs(num_free);

    SparsityBuilder builder = get_element_self_coupling(map.view());
    builder.sort_couplings();
    // Variant 1 stores the columns from the diagonal on, variant 0 the whole row; both come from
    // one sorted builder.
    const auto upper = allocate_matrix<CRSMatrixBase<1>>(builder, {num_free});
    const auto full = allocate_matrix<CRSMatrixBase<0>>(builder, {num_free});
    EXPECT_EQ(rows_of(upper), brute_force(map.view(), num_free, true));
    EXPECT_EQ(rows_of(full), brute_force(map.view(), num_free, false));
    EXPECT_EQ(upper.values(), CRSMatrixBase<1>::Values(upper.num_nonzeros(), 0.0));
    EXPECT_EQ(upper.row_offsets().size(), num_free + 1);
}

TEST(Sparsity, ElementBlocksCollectedOnManyThreadsAfterOtherCouplingsMatchBruteForce)
{
    // Enough elements for many chunks, holes in the grid, NoId entries, and a coupling added
    // before the blocks: the pattern is the brute-force union on one thread and on four.
    LocationMap map = map_with_holes({14, 13, 12}, 7, 3, 2);
    const std::uint64_t num_free = map.num_ids() - 40;
    // Steps of 97 spread 60 distinct NoId entries over the map; the largest offset is 59 * 97 =
    // 5723.
    for (std::uint64_t k = 0; k < 60; ++k)
        map.begin()[k * 97 % map.view().size()] = NoId;
    map.set_num_dofs(num_free);
    // Couples rows near both ends of the range with columns far from them and out of order, which
    // the blocks of neighbouring nodes would not give.
    const Ids extra_rows = {3, num_free - 1};
    const Ids extra_columns = {num_free - 1, 3, 0};
    auto expected = brute_force(map.view(), num_free, false);
    for (std::uint64_t r : extra_rows)
        expected[r].insert(extra_columns.begin(), extra_columns.end());
    for (const int threads : {1, 4})
    {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        SparsityBuilder builder;
        builder.add_coupling(extra_rows, extra_columns.begin(), extra_columns.end());
        add_element_self_coupling(map.view(), builder);
        builder.sort_couplings();
        const auto full = allocate_matrix<CRSMatrixBase<0>>(builder, {num_free});
        omp_set_num_threads(before);
        EXPECT_EQ(rows_of(full), expected) << threads << " threads";
    }
}

TEST(Sparsity, LargePatternOfEveryTeamMatchesBruteForceWithZeroValues)
{
    // Columns and values of several MiB, which a team makes present and zeroes on two threads
    // at once while it copies the merged rows: every team size gives the one-thread arrays, the
    // brute-force rows and only zero values.
    LocationMap map = map_with_holes({36, 36, 36}, 13, 5, 1);
    const std::uint64_t num_free = map.num_ids() - 100;
    map.set_num_dofs(num_free);
    // Collected and sorted once, before the loop, so the passes differ in nothing but the team
    // that allocates and fills the matrix.
    SparsityBuilder builder = get_element_self_coupling(map.view());
    builder.sort_couplings();
    const auto expected = brute_force(map.view(), num_free, true);
    // Filled by the one-thread pass, which therefore has to come first in the list; the later
    // teams are compared with it.
    std::vector<std::uint64_t> serial_offsets;
    CRSMatrixBase<1>::Columns serial_columns;
    for (const int threads : {1, 3, 8})
    {
        // The team size would outlast the test if it were not put back. Restoring it before the
        // checks keeps it right even when the ASSERT below leaves the test early.
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        const auto upper = allocate_matrix<CRSMatrixBase<1>>(builder, {num_free});
        omp_set_num_threads(before);
        // 4 MiB is 4194304 bytes, so the upper pattern needs more than 524288 doubles. A much
        // smaller grid would no longer reach the array sizes this test is about.
        ASSERT_GT(upper.num_nonzeros() * sizeof(double), std::size_t(4) << 20);
        EXPECT_EQ(rows_of(upper), expected) << threads << " threads";
        EXPECT_TRUE(
            std::all_of(upper.values().begin(), upper.values().end(), [](double v) { return v == 0.0; }))
            << threads << " threads";
        EXPECT_EQ(upper.values().size(), upper.num_nonzeros());
        if (threads == 1)
        {
            serial_offsets = upper.row_offsets();
            serial_columns = upper.columns();
        }
        EXPECT_EQ(upper.row_offsets(), serial_offsets) << threads << " threads";
        EXPECT_EQ(upper.columns(), serial_columns) << threads << " threads";
    }
}

TEST(Sparsity, ElementBlocksOfManyFieldsWithRepeatedIdsMatchBruteForce)
{
    // Three fields whose ids at a node often share their elements (rows of one group), ids that
    // repeat within an element and across its fields, NoId, constrained ids, and a second map
    // that shares some rows: the brute-force pattern on one thread and on four.
    std::mt19937 random(17);
    const std::uint64_t num_elements = 900, num_nodes = 4, num_fields = 3, nodes = 700;
    LocationMap map(num_elements, num_fields, num_nodes);
    std::uniform_int_distribution<std::uint64_t> node(0, nodes - 1), pick(0, 19);
    for (std::uint64_t e = 0; e < num_elements; ++e)
        for (std::uint64_t k = 0; k < num_nodes; ++k)
        {
            // Three consecutive elements draw from the same six nodes: elements 6 to 8 use nodes 2
            // to 7. This makes them share ids and lets an id repeat within an element.
            const std::uint64_t at = e / 3 + node(random) % 6;
            for (std::uint64_t f = 0; f < num_fields; ++f)
            {
                // One roll in twenty gives NoId and one in twenty the next node's id in field 0,
                // whatever f is, so that ids also repeat across fields. The remaining rolls give
                // field f its own range: node 5 of field 2 is 5 + 2 * 700 = 1405.
                const std::uint64_t roll = pick(random);
                map.view().entry(e, f, k) = roll == 0 ? NoId : roll == 1 ? (at + 1) % nodes : at + f * nodes;
            }
        }
    LocationMap second(40, 1, 5);
    // The ids are multiples of 3 up to 2097. With num_free = 2050 below, drawn nodes from 684 on
    // (684 * 3 = 2052) count as constrained.
    for (std::uint64_t i = 0; i < second.view().size(); ++i)
        second.begin()[i] = node(random) * num_fields;
    const std::uint64_t num_free = num_fields * nodes - 50;
    map.set_num_dofs(num_free);
    second.set_num_dofs(num_free);
    const auto expected = [&](bool upper)
    {
        std::vector<std::set<std::uint64_t>> rows = brute_force(map.view(), num_free, upper);
        const auto extra = brute_force(second.view(), num_free, upper);
        for (std::uint64_t r = 0; r < num_free; ++r)
            rows[r].insert(extra[r].begin(), extra[r].end());
        return rows;
    };
    for (const int threads : {1, 4})
    {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        SparsityBuilder builder;
        // Both maps go into the same builder before the one sort, so the rows they share have to
        // be merged.
        add_element_self_coupling(map.view(), builder);
        add_element_self_coupling(second.view(), builder);
        builder.sort_couplings();
        const auto upper = allocate_matrix<CRSMatrixBase<1>>(builder, {num_free});
        const auto full = allocate_matrix<CRSMatrixBase<0>>(builder, {num_free});
        omp_set_num_threads(before);
        EXPECT_EQ(rows_of(upper), expected(true)) << threads << " threads";
        EXPECT_EQ(rows_of(full), expected(false)) << threads << " threads";
    }
}

TEST(Sparsity, PoolAndSpanCouplingsAndEmptyRows)
{
    SparsityBuilder builder;
    const Ids rows = {4, NoId, 1};
    const Ids columns = {5, 1, 4, 4, NoId, 9};
    builder.add_coupling(rows, columns.begin(), columns.end());
    const Ids rows2 = {1, 9};
    const Ids columns2 = {0, 2};
    builder.add_coupling(rows2, util::Span<const std::uint64_t>(columns2));
    builder.sort_couplings();
    // With 6 free ids, rows and columns NoId and 9 fall away. Row 4 keeps 1, 4 and 5, the double 4
    // counted once; row 1 gets the same three plus 0 and 2 from the second block. Hence the 5 and
    // 3 entries.
    const auto [offsets, cols] = builder.crs_arrays<CRSMatrixBase<0>>({6});
    EXPECT_EQ(offsets, (Ids{0, 0, 5, 5, 5, 8, 8}));
    EXPECT_EQ(cols, (Ids{0, 1, 2, 4, 5, 1, 4, 5}));
    // Row 1 loses column 0 and row 4 loses column 1, as they lie left of the diagonal: 4 and 2
    // entries are left.
    const auto [upper_offsets, upper_cols] = builder.crs_arrays<CRSMatrixBase<1>>({6});
    EXPECT_EQ(upper_offsets, (Ids{0, 0, 4, 4, 4, 6, 6}));
    EXPECT_EQ(upper_cols, (Ids{1, 2, 4, 5, 4, 5}));

    // No sort is needed here since an empty list counts as sorted; three rows give four zero
    // offsets.
    const auto [empty_offsets, empty_cols] = SparsityBuilder().crs_arrays<CRSMatrixBase<1>>({3});
    EXPECT_EQ(empty_offsets, (Ids{0, 0, 0, 0}));
    EXPECT_TRUE(empty_cols.empty());
}

TEST(Sparsity, ManyCouplingsSortOnEveryCoreIntoTheBruteForcePattern)
{
    // Blocks of random ids, in counts that make the sort split its work into several runs
    // (and none for the empty builder): the pattern is the union of the blocks.
    for (const std::uint64_t num_blocks : {0, 1, 700, 5000})
    {
        std::mt19937 random(static_cast<unsigned>(num_blocks));
        std::uniform_int_distribution<std::uint64_t> id(0, 1999);
        // Sized up front and alive until the matrix is built, so the spans given to the builder
        // stay valid while further blocks are filled.
        std::vector<Ids> blocks(num_blocks);
        SparsityBuilder builder;
        std::vector<std::set<std::uint64_t>> expected(2000);
        for (Ids& block : blocks)
        {
            for (int k = 0; k < 8; ++k)
                block.push_back(id(random));
            builder.add_coupling(util::Span<const std::uint64_t>(block),
                                 util::Span<const std::uint64_t>(block));
            for (std::uint64_t r : block)
                expected[r].insert(block.begin(), block.end());
        }
        builder.sort_couplings();
        const auto full = allocate_matrix<CRSMatrixBase<0>>(builder, {2000});
        EXPECT_EQ(rows_of(full), expected) << num_blocks;
    }
}

TEST(Sparsity, PatternOnOneThreadAndManyWithNearAndFarRowsIsTheBruteForcePattern)
{
    // Rows near one another (counted into place) and far apart (sorted); constrained columns
    // (at and above num_free) and NoId are left out; the upper variant keeps columns >= row.
    struct Case
    {
        int threads;
        std::uint64_t num_ids;
        std::uint64_t num_free;
    };
    for (const Case c :
         {Case{1, 3000, 2500}, Case{4, 3000, 2500}, Case{1, 2000000, 1500000}, Case{4, 2000000, 1500000}})
    {
        std::mt19937 random(static_cast<unsigned>(c.num_ids + c.threads));
        std::uniform_int_distribution<std::uint64_t> id(0, c.num_ids - 1);
        std::vector<Ids> blocks(3000);
        SparsityBuilder builder;
        // Maps instead of one set per row: 3000 blocks of six ids touch at most 18000 of up to
        // 1500000 rows.
        std::map<std::uint64_t, std::set<std::uint64_t>> full, upper;
        for (Ids& block : blocks)
        {
            // The sixth entry turns into NoId in blocks whose first id is a multiple of 3. The k
            // == 5 test comes first, so block[0] exists when it is read.
            for (int k = 0; k < 6; ++k)
                block.push_back(k == 5 && block[0] % 3 == 0 ? NoId : id(random));
            builder.add_coupling(util::Span<const std::uint64_t>(block),
                                 util::Span<const std::uint64_t>(block));
            for (std::uint64_t r : block)
                for (std::uint64_t col : block)
                    if (r < c.num_free && col < c.num_free)
                    {
                        full[r].insert(col);
                        if (col >= r)
                            upper[r].insert(col);
                    }
        }
        const int before = omp_get_max_threads();
        omp_set_num_threads(c.threads);
        builder.sort_couplings();
        const auto [full_offsets, full_columns] = builder.crs_arrays<CRSMatrixBase<0>>({c.num_free});
        const auto [upper_offsets, upper_columns] = builder.crs_arrays<CRSMatrixBase<1>>({c.num_free});
        omp_set_num_threads(before);
        const auto check = [&](const Ids& offsets, const Ids& columns,
                               const std::map<std::uint64_t, std::set<std::uint64_t>>& expected)
        {
            // A failed ASSERT leaves just this lambda, so the upper variant is still checked after
            // the full one.
            ASSERT_EQ(offsets.size(), c.num_free + 1);
            ASSERT_EQ(offsets.back(), columns.size());
            // Rows missing from expected have to be empty. They are not visited; instead the
            // entries of the visited rows must add up to the number of columns, which leaves none
            // for another row.
            std::uint64_t entries = 0;
            for (const auto& [row, set] : expected)
            {
                ASSERT_EQ(Ids(set.begin(), set.end()),
                          Ids(columns.begin() + static_cast<std::ptrdiff_t>(offsets[row]),
                              columns.begin() + static_cast<std::ptrdiff_t>(offsets[row + 1])))
                    << row;
                entries += set.size();
            }
            EXPECT_EQ(entries, columns.size());
        };
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.num_ids << " ids");
        check(full_offsets, full_columns, full);
        check(upper_offsets, upper_columns, upper);
    }
}

TEST(Sparsity, UnsortedCouplingsFail)
{
    SparsityBuilder builder;
    const Ids rows = {2, 1};
    // Row 2 stands before row 1, so without sort_couplings the list is out of order and crs_arrays
    // has to refuse it.
    builder.add_coupling(rows, rows.begin(), rows.end());
    expect_failure([&] { builder.crs_arrays<CRSMatrixBase<1>>({3}); },
                   "std::is_sorted( couplings_.begin(), couplings_.end(), coupling_comparer )",
                   "crs_arrays should be called on after sorting the couplings. did you forget to call "
                   "SparsityBuilder.sort()?");
}

TEST(Sparsity, ZeroWarningCountsZeros)
{
    LogCapture capture;
    // Both offsets are 0, so the one row is empty and the count has to run over the 12 values
    // themselves. 0.0 twice and -0.0 make three zeros, NaN is none: 3 / 12 = 25 %.
    CRSMatrixBase<1> matrix(Ids(2, 0), CRSMatrixBase<1>::Columns(12, 0),
                            {1, 0.0, 2, -0.0, 3, 4, 5, 6, 0.0, 7, 8, std::nan("")});
    warn_zeros_in_sparsity(matrix);
    ASSERT_FALSE(capture.records().empty());
    EXPECT_NE(capture.records().back().find("there are 3 [2.50e+01%] zeros in the sparsity pattern"),
              std::string::npos)
        << capture.records().back();
}

} // namespace
