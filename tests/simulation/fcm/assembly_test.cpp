#include "quenta/fcm/assembly.h"

#include "../util/log_capture.h"
#include "quenta/fcm/constraints.h"
#include "quenta/fcm/eigen_view.h"
#include "quenta/fcm/node_numbering.h"

#include "fixtures.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>

namespace
{

using namespace quenta::fcm;
using quenta::to_eigen_view;
namespace util = quenta::util;

// A constrained p = 2 mesh with one random symmetric element matrix and vector per element.
struct Problem
{
    SparseGrid<3> grid = grid_of<3>({3, 3, 2}, {0, 1, 2, 3, 4, 6, 7, 9, 10, 13, 16, 17});
    LocationMap map{grid.num_elements(), 2, num_element_nodes<3>(2)};
    std::vector<Eigen::MatrixXd> matrices;
    std::vector<Eigen::VectorXd> vectors;
    std::vector<double> constrained;

    Problem()
    {
        make_location_map(grid, 2, map.view(), 0);
        constrain<3>(grid, 2,
                     {AxisBoundaryValue(0, AxisDirection::Negative, 0, 0.0),
                      AxisBoundaryValue(2, AxisDirection::Positive, 1, 0.0)},
                     map);
        const std::uint64_t n = map.num_fields() * map.num_element_ids();
        std::mt19937 random(11);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (std::uint64_t e = 0; e < grid.num_elements(); ++e)
        {
            Eigen::MatrixXd a = Eigen::MatrixXd::NullaryExpr(n, n, [&] { return value(random); });
            matrices.push_back(a + a.transpose());
            vectors.push_back(Eigen::VectorXd::NullaryExpr(n, [&] { return value(random); }));
        }
        for (std::uint64_t k = num_free(); k < map.num_ids(); ++k)
            constrained.push_back(value(random));
    }

    std::uint64_t num_free() const { return map.view().num_global_dofs(); }

    ElementCallback callback() const
    {
        return [this](std::uint64_t e, util::Span<double> k, util::Span<double> f)
        {
            to_eigen_view(k.data(), f.size(), f.size()) += matrices[e];
            Eigen::Map<Eigen::VectorXd>(f.data(), static_cast<Eigen::Index>(f.size())) += vectors[e];
        };
    }

    // Dense full system over all ids, summed serially.
    std::pair<Eigen::MatrixXd, Eigen::VectorXd> dense() const
    {
        const auto total = static_cast<Eigen::Index>(map.num_ids());
        Eigen::MatrixXd k = Eigen::MatrixXd::Zero(total, total);
        Eigen::VectorXd f = Eigen::VectorXd::Zero(total);
        const LocationMapView view = map.view();
        for (std::uint64_t e = 0; e < grid.num_elements(); ++e)
        {
            const auto ids = view.element(e);
            for (std::uint64_t a = 0; a < ids.size(); ++a)
            {
                f(ids[a]) += vectors[e](a);
                for (std::uint64_t b = 0; b < ids.size(); ++b)
                    k(ids[a], ids[b]) += matrices[e](a, b);
            }
        }
        return {k, f};
    }

    template <std::size_t N> CRSMatrixBase<N> pattern() const
    {
        SparsityBuilder builder = get_element_self_coupling(map.view());
        builder.sort_couplings();
        return allocate_matrix<CRSMatrixBase<N>>(builder, {num_free()});
    }
};

template <std::size_t N> Eigen::MatrixXd to_dense(const CRSMatrixBase<N>& matrix)
{
    const auto n = static_cast<Eigen::Index>(matrix.num_rows());
    Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(n, n);
    for (std::uint64_t r = 0; r < matrix.num_rows(); ++r)
        for (std::uint64_t k = matrix.row_offsets()[r]; k < matrix.row_offsets()[r + 1]; ++k)
            dense(r, matrix.columns()[k]) = matrix.values()[k];
    return dense;
}

// The element loop on a team of the given size; the team size is restored after.
template <typename Map, typename Constrained, typename System>
void assemble_on(int threads, const Map& map, const Constrained& constrained, System& system,
                 const ElementCallback& callback)
{
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    assemble(map, constrained, system, callback);
    omp_set_num_threads(before);
}

// Everything a scatter wrote, as one vector to compare: the matrix values, the right-hand side,
// the constrained block.
template <std::size_t N>
std::vector<double> written(const CRSMatrixBase<N>& matrix, const std::vector<double>& rhs,
                            const std::vector<double>& block = {})
{
    std::vector<double> all(matrix.values().begin(), matrix.values().end());
    all.insert(all.end(), rhs.begin(), rhs.end());
    all.insert(all.end(), block.begin(), block.end());
    return all;
}

// A digest of the bits of every value, to compare a result with one recorded.
std::uint64_t digest(const std::vector<double>& values)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const double value : values)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        for (int byte = 0; byte < 8; ++byte)
        {
            hash = (hash ^ ((bits >> (8 * byte)) & 0xff)) * 1099511628211ull;
        }
    }
    return hash;
}

// A symmetric element matrix and a vector made from the element and entry numbers, so that every
// element adds values of its own: the sums then show any entry that lands in the wrong place.
ElementCallback numbered_element(double vector_step, double element_step, double entry_step)
{
    return [=](std::uint64_t e, util::Span<double> k, util::Span<double> f)
    {
        const std::uint64_t n = f.size();
        for (std::uint64_t a = 0; a < n; ++a)
        {
            f[a] = std::sin(vector_step * static_cast<double>(e * n + a));
            for (std::uint64_t b = 0; b < n; ++b)
                k[a * n + b] = std::cos(element_step * static_cast<double>(e) +
                                        entry_step * static_cast<double>(a * b + a + b));
        }
    };
}

// The scatter against the dense reference: the free block (upper triangle only in the symmetric
// variant), −K(r, c)·u on the right-hand side, the constrained rows of a full-length right-hand side
// and the constrained block K(c, f).
TEST(Assembly, MatchesDenseReference)
{
    const Problem problem;
    const auto [k, f] = problem.dense();
    const auto nf = static_cast<Eigen::Index>(problem.num_free());
    const Eigen::Index nc = k.rows() - nf;
    const Eigen::VectorXd u = to_eigen_view(problem.constrained);
    Eigen::VectorXd expected_rhs = f;
    expected_rhs.head(nf) -= k.topRightCorner(nf, nc) * u;

    auto upper = problem.pattern<1>();
    std::vector<double> rhs(problem.map.num_ids(), 0.0);
    std::vector<double> block(static_cast<std::size_t>(nc * nf), 0.0);
    SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(upper), rhs,
                                           util::MatrixView<double>(block, nc, nf)};
    assemble(problem.map.view(), problem.constrained, system, problem.callback());

    EXPECT_LT(
        (to_dense(upper) - Eigen::MatrixXd(k.topLeftCorner(nf, nf).triangularView<Eigen::Upper>())).norm(),
        1e-12);
    EXPECT_LT((to_eigen_view(rhs) - expected_rhs).norm(), 1e-12);
    EXPECT_LT((to_eigen_view(block.data(), nc, nf) - k.bottomLeftCorner(nc, nf)).norm(), 1e-12);

    auto general = problem.pattern<0>();
    std::vector<double> free_rhs(problem.num_free(), 0.0);
    SystemView<CRSMatrixBasePtr<0>> general_system{CRSMatrixBasePtr<0>(general), free_rhs};
    assemble(problem.map.view(), problem.constrained, general_system, problem.callback());
    EXPECT_LT((to_dense(general) - k.topLeftCorner(nf, nf)).norm(), 1e-12);
    EXPECT_LT((to_eigen_view(free_rhs) - expected_rhs.head(nf)).norm(), 1e-12);
}

TEST(Assembly, OneThreadEqualsParallel)
{
    const Problem problem;
    auto run = [&](int threads)
    {
        auto matrix = problem.pattern<1>();
        std::vector<double> rhs(problem.num_free(), 0.0);
        SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(matrix), rhs};
        assemble_on(threads, problem.map.view(), problem.constrained, system, problem.callback());
        return written(matrix, rhs);
    };
    const std::vector<double> serial = run(1);
    const std::vector<double> parallel = run(4);
    ASSERT_EQ(serial.size(), parallel.size());
    for (std::size_t i = 0; i < serial.size(); ++i)
        EXPECT_NEAR(serial[i], parallel[i], 1e-12);
}

// On one thread the element loop adds in element order: every entry, bit for bit, the sum of
// scattering the elements one after another through the shared-system scatter.
TEST(Assembly, OneThreadSumsBitForBitAsTheSharedScatterInElementOrder)
{
    const Problem problem;
    const auto nf = problem.num_free();
    const std::uint64_t nc = problem.map.num_ids() - nf;
    const std::uint64_t n = problem.map.num_fields() * problem.map.num_element_ids();
    auto run = [&](bool loop)
    {
        auto matrix = problem.pattern<1>();
        std::vector<double> rhs(problem.map.num_ids(), 0.0);
        std::vector<double> block(nc * nf, 0.0);
        SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(matrix), rhs,
                                               util::MatrixView<double>(block, nc, nf)};
        if (loop)
        {
            assemble_on(1, problem.map.view(), problem.constrained, system, problem.callback());
        }
        else
        {
            std::vector<double> k(n * n), f(n);
            for (std::uint64_t e = 0; e < problem.grid.num_elements(); ++e)
            {
                std::fill(k.begin(), k.end(), 0.0);
                std::fill(f.begin(), f.end(), 0.0);
                problem.callback()(e, k, f);
                scatter<CRSMatrixBasePtr<1>>(k, f, problem.map.view(), problem.map.view().element(e),
                                             problem.constrained, system);
            }
        }
        return written(matrix, rhs, block);
    };
    EXPECT_EQ(run(true), run(false));
}

// Enough elements for a team to scatter by element ranges: every team size adds in the same
// order (the same sums bit for bit), which are the one-thread sums up to rounding, including the
// constrained rows of a full right-hand side and the constrained block.
TEST(Assembly, TeamsOfEverySizeSumBitForBitAlikeAndAsOneThreadUpToRounding)
{
    std::vector<std::uint64_t> active;
    for (std::uint64_t flat = 0; flat < 18 * 17 * 16; ++flat)
        if (flat % 11 != 4)
            active.push_back(flat);
    const SparseGrid<3> grid = grid_of<3>({18, 17, 16}, active);
    LocationMap map(grid.num_elements(), 2, num_element_nodes<3>(1));
    make_location_map(grid, 1, map.view(), 0);
    constrain<3>(grid, 1, {AxisBoundaryValue(0, AxisDirection::Negative, 0, 0.0)}, map);
    const std::uint64_t nf = map.view().num_global_dofs();
    const std::uint64_t nc = map.num_ids() - nf;
    ASSERT_GT(nc, 0u);
    const std::vector<double> constrained(nc, 0.5);
    const ElementCallback callback = numbered_element(0.37, 0.11, 0.7);
    SparsityBuilder builder = get_element_self_coupling(map.view());
    builder.sort_couplings();
    auto run = [&](int threads, const ElementCallback& element)
    {
        auto matrix = allocate_matrix<CRSMatrixBase<1>>(builder, {nf});
        std::vector<double> rhs(map.num_ids(), 0.0);
        std::vector<double> block(nc * nf, 0.0);
        SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(matrix), rhs,
                                               util::MatrixView<double>(block, nc, nf)};
        assemble_on(threads, map.view(), constrained, system, element);
        return written(matrix, rhs, block);
    };
    const std::vector<double> serial = run(1, callback);
    const std::vector<double> team = run(2, callback);
    for (const int threads : {3, 4, 8})
        EXPECT_EQ(run(threads, callback), team) << threads << " threads";
    // A thread held back in the first range (as by another program): the ranges next to it find
    // it not done while the others are, and make their additions later, in the same order.
    const ElementCallback held_back = [&](std::uint64_t e, util::Span<double> k, util::Span<double> f)
    {
        if (e < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        callback(e, k, f);
    };
    for (const int threads : {4, 8})
        EXPECT_EQ(run(threads, held_back), team) << threads << " threads, one held back";
    // The order in which the ranges are handed out may change, the order of additions may not:
    // the team's sums as recorded.
    EXPECT_EQ(digest(team), 0x39218b327665a4cfull);
    ASSERT_EQ(serial.size(), team.size());
    for (std::size_t i = 0; i < serial.size(); ++i)
        ASSERT_NEAR(serial[i], team[i], 1e-12 * std::max(1.0, std::abs(serial[i]))) << i;
}

// The scatter written plainly: elements in order, and each entry of an element added where a
// search of its row finds it; the right-hand side of a row takes the element vector, then the
// constrained columns in ascending id order.
template <std::size_t N>
void scatter_plainly(const LocationMapView& map, const std::vector<double>& constrained,
                     const ElementCallback& callback, CRSMatrixBase<N>& matrix, std::vector<double>& rhs,
                     std::vector<double>& block)
{
    const std::uint64_t nf = map.num_global_dofs();
    const std::uint64_t n = map.num_fields() * map.num_element_ids();
    std::vector<double> k(n * n), f(n);
    for (std::uint64_t e = 0; e < map.num_elements(); ++e)
    {
        std::fill(k.begin(), k.end(), 0.0);
        std::fill(f.begin(), f.end(), 0.0);
        callback(e, k, f);
        const auto ids = map.element(e);
        std::vector<std::uint64_t> by_id(n);
        std::iota(by_id.begin(), by_id.end(), 0u);
        std::stable_sort(by_id.begin(), by_id.end(), [&](auto a, auto b) { return ids[a] < ids[b]; });
        for (std::uint64_t a = 0; a < n; ++a)
        {
            const std::uint64_t row = ids[a];
            if (row == NoId || (row >= nf && rhs.size() <= nf))
                continue;
            rhs[row] += f[a];
            if (row >= nf)
                continue;
            for (std::uint64_t b : by_id)
                if (ids[b] != NoId && ids[b] >= nf)
                {
                    rhs[row] += -k[a * n + b] * constrained[ids[b] - nf];
                    block[(ids[b] - nf) * nf + row] += k[a * n + b];
                }
            for (std::uint64_t b = 0; b < n; ++b)
                if (ids[b] < nf && (N == 0 || ids[b] >= row))
                {
                    const auto first =
                        matrix.columns().begin() + static_cast<std::ptrdiff_t>(matrix.row_offsets()[row]);
                    const auto last =
                        matrix.columns().begin() + static_cast<std::ptrdiff_t>(matrix.row_offsets()[row + 1]);
                    const auto place = std::lower_bound(first, last, ids[b]);
                    ASSERT_TRUE(place != last && *place == ids[b]);
                    matrix.values()[static_cast<std::size_t>(place - matrix.columns().begin())] +=
                        k[a * n + b];
                }
        }
    }
}

// On one thread every entry, bit for bit, is the plain scatter's in element order, whatever the
// numbering: fields one after another (the rows of a node share their places), nodes one after
// another, free ids shuffled (no row's places tell another's), one field, and p = 2; some ids of
// one field constrained, so that a node's rows differ. Ids repeated in an element sum up to
// rounding.
TEST(Assembly, OneThreadSumsBitForBitAsThePlainScatterForEveryNumbering)
{
    enum class Numbering
    {
        FieldsInTurn,
        NodesInTurn,
        Shuffled,
        Repeated
    };
    struct Case
    {
        std::uint64_t p;
        std::uint64_t fields;
        Numbering numbering;
    };
    std::vector<std::uint64_t> active;
    for (std::uint64_t flat = 0; flat < 7 * 6 * 5; ++flat)
        if (flat % 9 != 2)
            active.push_back(flat);
    const SparseGrid<3> grid = grid_of<3>({7, 6, 5}, active);
    for (const Case c : {Case{1, 3, Numbering::FieldsInTurn}, Case{1, 3, Numbering::NodesInTurn},
                         Case{1, 3, Numbering::Shuffled}, Case{1, 1, Numbering::FieldsInTurn},
                         Case{2, 2, Numbering::FieldsInTurn}, Case{1, 3, Numbering::Repeated}})
    {
        LocationMap map(grid.num_elements(), c.fields, num_element_nodes<3>(c.p));
        make_location_map(grid, c.p, map.view(), 0);
        constrain<3>(grid, c.p, {AxisBoundaryValue(0, AxisDirection::Negative, 0, 0.0)}, map);
        const std::uint64_t nf = map.view().num_global_dofs();
        const std::uint64_t nc = map.num_ids() - nf;
        ASSERT_GT(nc, 0u);
        // Free ids renumbered where the case asks; the fields' ids of a node are in turn f * n + node.
        std::vector<std::uint64_t> renumbered(nf);
        std::iota(renumbered.begin(), renumbered.end(), 0u);
        if (c.numbering == Numbering::NodesInTurn)
        {
            const std::uint64_t per_field = (nf + c.fields - 1) / c.fields;
            std::vector<std::uint64_t> keys(nf);
            for (std::uint64_t id = 0; id < nf; ++id)
                keys[id] = (id % per_field) * c.fields + id / per_field;
            std::vector<std::uint64_t> order(nf);
            std::iota(order.begin(), order.end(), 0u);
            std::sort(order.begin(), order.end(), [&](auto a, auto b) { return keys[a] < keys[b]; });
            for (std::uint64_t i = 0; i < nf; ++i)
                renumbered[order[i]] = i;
        }
        else if (c.numbering == Numbering::Shuffled)
        {
            std::mt19937 random(23);
            std::shuffle(renumbered.begin(), renumbered.end(), random);
        }
        for (std::uint64_t& id : map)
            if (id < nf)
                id = renumbered[id];
        if (c.numbering == Numbering::Repeated)
            for (std::uint64_t e = 0; e < map.num_elements(); e += 5)
                map.view().entry(e, 1, 2) = map.view().entry(e, 0, 2);
        std::vector<double> constrained(nc);
        for (std::uint64_t k = 0; k < nc; ++k)
            constrained[k] = 0.25 + 0.5 * std::sin(static_cast<double>(k));
        const ElementCallback callback = numbered_element(0.29, 0.13, 0.61);
        SparsityBuilder builder = get_element_self_coupling(map.view());
        builder.sort_couplings();
        const auto run = [&](auto variant, bool plainly)
        {
            constexpr std::size_t N = decltype(variant)::value;
            auto matrix = allocate_matrix<CRSMatrixBase<N>>(builder, {nf});
            std::vector<double> rhs(map.num_ids(), 0.0);
            std::vector<double> block(nc * nf, 0.0);
            if (plainly)
                scatter_plainly<N>(map.view(), constrained, callback, matrix, rhs, block);
            else
            {
                SystemView<CRSMatrixBasePtr<N>> system{CRSMatrixBasePtr<N>(matrix), rhs,
                                                       util::MatrixView<double>(block, nc, nf)};
                assemble_on(1, map.view(), constrained, system, callback);
            }
            return written(matrix, rhs, block);
        };
        SCOPED_TRACE(testing::Message() << "p " << c.p << ", " << c.fields << " fields, numbering "
                                        << static_cast<int>(c.numbering));
        for (const bool upper : {true, false})
        {
            const std::vector<double> ours = upper ? run(std::integral_constant<std::size_t, 1>{}, false)
                                                   : run(std::integral_constant<std::size_t, 0>{}, false);
            const std::vector<double> plain = upper ? run(std::integral_constant<std::size_t, 1>{}, true)
                                                    : run(std::integral_constant<std::size_t, 0>{}, true);
            ASSERT_EQ(ours.size(), plain.size());
            if (c.numbering != Numbering::Repeated)
                EXPECT_EQ(ours, plain) << (upper ? "upper" : "full");
            else
                for (std::size_t i = 0; i < ours.size(); ++i)
                    ASSERT_NEAR(ours[i], plain[i], 1e-12 * std::max(1.0, std::abs(plain[i])))
                        << (upper ? "upper " : "full ") << i;
        }
    }
}

TEST(Assembly, ElementOfConstrainedIdsOnlyTouchesConstrainedRhs)
{
    // Ids 0, 1 free; the element holds ids 2, 3 only.
    LocationMap map(1, 1, 2);
    map.begin()[0] = 2;
    map.begin()[1] = 3;
    map.set_num_dofs(2);
    CRSMatrixBase<1> matrix({0, 1, 2}, {0, 1}, {0.0, 0.0});
    const std::vector<double> u = {1.0, 2.0};
    const ElementCallback callback = [](std::uint64_t, util::Span<double> k, util::Span<double> f)
    {
        std::fill(k.begin(), k.end(), 3.0);
        f[0] = 5.0;
        f[1] = 7.0;
    };
    std::vector<double> short_rhs(2, 0.0);
    SystemView<CRSMatrixBasePtr<1>> short_system{CRSMatrixBasePtr<1>(matrix), short_rhs};
    assemble(map.view(), u, short_system, callback);
    EXPECT_EQ(short_rhs, (std::vector<double>{0.0, 0.0}));

    std::vector<double> full_rhs(4, 0.0);
    SystemView<CRSMatrixBasePtr<1>> full_system{CRSMatrixBasePtr<1>(matrix), full_rhs};
    assemble(map.view(), u, full_system, callback);
    EXPECT_EQ(full_rhs, (std::vector<double>{0.0, 0.0, 5.0, 7.0}));
    EXPECT_EQ(matrix.values(), (CRSMatrixBase<1>::Values{0.0, 0.0}));
}

TEST(Assembly, FailuresLeaveProcessAlive)
{
    const Problem problem;
    auto matrix = problem.pattern<1>();
    std::vector<double> rhs(problem.num_free(), 0.0);
    SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(matrix), rhs};

    // A throwing callback is rethrown after the parallel region.
    std::atomic<int> calls = 0;
    const ElementCallback throwing = [&](std::uint64_t e, util::Span<double>, util::Span<double>)
    {
        ++calls;
        if (e == 3)
            throw std::invalid_argument("element 3");
    };
    EXPECT_THROW(assemble(problem.map.view(), problem.constrained, system, throwing), std::invalid_argument);
    EXPECT_GE(calls.load(), 1);

    // A pattern that lacks a coupled entry fails instead of writing past the row.
    std::vector<std::uint64_t> offsets(problem.num_free() + 1);
    std::vector<std::uint64_t> columns(problem.num_free());
    for (std::uint64_t r = 0; r < problem.num_free(); ++r)
    {
        offsets[r + 1] = r + 1;
        columns[r] = r;
    }
    CRSMatrixBase<1> diagonal(offsets, columns, std::vector<double>(problem.num_free(), 0.0));
    SystemView<CRSMatrixBasePtr<1>> bad{CRSMatrixBasePtr<1>(diagonal), rhs};
    EXPECT_THROW(assemble(problem.map.view(), problem.constrained, bad, problem.callback()),
                 std::runtime_error);

    // An unset dof count.
    LocationMap unset(1, 1, 1);
    unset.begin()[0] = 0;
    expect_failure([&] { assemble(unset.view(), {}, system, problem.callback()); },
                   "num_global_dofs_unsafe() != NoId", "num_global_dofs is uninitialized");

    // Too many elements: rejected before the ids are looked at.
    std::uint64_t id = 0;
    const LocationMapView huge(util::Span<std::uint64_t>(&id, 2147483647u), 1, 1, 1);
    expect_failure(
        [&] { assemble(huge, {}, system, problem.callback()); },
        "num_elements < static_cast<size_t>( std::numeric_limits<long>::max() )",
        "The specified number of elements exceeds the capacity of the element storage 2147483647 > "
        "2147483647");
}

TEST(Assembly, DenseVariantSumsAllItems)
{
    std::vector<double> data(6, 0.0);
    std::vector<double> rhs(2, 0.0);
    SystemView<util::MatrixView<double>> system{util::MatrixView<double>(data, 2, 3), rhs};
    assemble(100, system,
             [](std::uint64_t item, util::Span<double> k, util::Span<double> f)
             {
                 for (std::uint64_t i = 0; i < k.size(); ++i)
                     k[i] = static_cast<double>(item * i);
                 f[1] = 1.0;
             });
    for (std::uint64_t i = 0; i < 6; ++i)
        EXPECT_EQ(data[i], 4950.0 * static_cast<double>(i));
    EXPECT_EQ(rhs, (std::vector<double>{0.0, 100.0}));
}

} // namespace
