// −Δu = 3π² sin πx sin πy sin πz on the unit cube with u = 0 on its faces, assembled in parallel
// with the loads integrated in the element callback and solved by conjugate gradients to a residual
// far below the discretisation error (a sparse Cholesky factorisation of the cubic elements on 8³
// takes seconds): the L2 error falls at rate p + 1 under mesh refinement.

#include "quenta/fcm/assembly.h"
#include "quenta/fcm/basis.h"
#include "quenta/fcm/constraints.h"
#include "quenta/fcm/eigen_view.h"
#include "quenta/fcm/node_numbering.h"
#include "quenta/fcm/quadrature.h"

#include "eigen_fixtures.h"
#include "fixtures.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;
using std::numbers::pi;

// Each second derivative brings a factor of -π², so the negative Laplacian is 3π² times this
// function. The sines vanish at 0 and 1, which fits the zero boundary values.
double exact(const std::array<double, 3>& x)
{
    return std::sin(pi * x[0]) * std::sin(pi * x[1]) * std::sin(pi * x[2]);
}

// Shape values and reference gradients at the Gauss points of the reference element, read by all
// threads.
struct ReferenceElement
{
    std::uint64_t num_points_1d;
    std::vector<std::array<double, 3>> points;
    std::vector<double> weights;
    std::vector<std::vector<double>> values;                   // per point, per function
    std::vector<std::array<std::vector<double>, 3>> gradients; // per point, per axis, per function

    ReferenceElement(std::uint64_t p, std::uint64_t num_points, double h) : num_points_1d(num_points)
    {
        const ProductQuadrature gauss = make_gauss_quadrature(num_points, 1.0);
        BasisEvaluator evaluator = point_basis_evaluator(p, 3, integrated_legendre<1>);
        // The reference coordinate runs over a length of 2 while the cell has edge h, so a
        // derivative in x is 2 / h times the one in r. With h = 0.5 the factor is 4. As it is
        // handed to the evaluator here, the stiffness sum below applies no further scaling to the
        // gradients.
        const double inverse = 2 / h;
        for_each_multi_index<3>(
            num_points,
            [&](const MultiIndex<3>& q)
            {
                const std::array<double, 3> r = {gauss.r()[q.index[0]], gauss.r()[q.index[1]],
                                                 gauss.r()[q.index[2]]};
                const TensorBasisEval& shapes = evaluator.tensor_eval<3>(r, {inverse, inverse, inverse});
                points.push_back(r);
                // The weight includes the volume ratio (h / 2)³ of cell to reference element. For
                // h = 0.5 that is 1/64, and since the Gauss weights on [-1, 1] sum to 2 per axis,
                // the products add up to 8/64 = 0.5³, the cell volume.
                weights.push_back(std::pow(h / 2, 3) * gauss.w()[q.index[0]] * gauss.w()[q.index[1]] *
                                  gauss.w()[q.index[2]]);
                values.emplace_back(shapes.N(0).begin(), shapes.N(0).end());
                gradients.push_back({});
                for (int a = 0; a < 3; ++a)
                    gradients.back()[a].assign(shapes.dN_d(a, 0).begin(), shapes.dN_d(a, 0).end());
            });
    }
};

// Solves the problem with degree p on n³ cells and returns the L2 norm of the error. The steps
// depend on each other: nodes are numbered, boundary ids are split from free ones, and only then
// is the number of unknowns known that sizes the matrix and load vector.
double l2_error(std::uint64_t p, std::uint64_t n)
{
    const double h = 1.0 / static_cast<double>(n);
    // All cells are active, so the list is simply every flat index, 0 to 7 for n = 2.
    std::vector<std::uint64_t> all(n * n * n);
    std::iota(all.begin(), all.end(), 0);
    const SparseGrid<3> grid = grid_of<3>({n, n, n}, all);
    const std::uint64_t nf = num_element_nodes<3>(p);
    LocationMap map(grid.num_elements(), 1, nf);
    make_location_map(grid, p, map.view(), 0);
    std::vector<AxisBoundaryValue> values;
    for (std::uint8_t axis = 0; axis < 3; ++axis)
        for (AxisDirection direction : {AxisDirection::Negative, AxisDirection::Positive})
            values.emplace_back(axis, direction, 0, 0.0);
    // This must follow the numbering, since it works on the ids already in the map, and precede
    // num_global_dofs, which fails while the count is unset. With p = 1 and n = 4 there are 5³ =
    // 125 nodes, of which the 3³ = 27 interior ones stay free.
    constrain<3>(grid, p, values, map);
    const LocationMapView view = map.view();
    const std::uint64_t num_free = view.num_global_dofs();

    // The degrees 1, 2 and 3 get 3, 4 and 4 points. Four points integrate degree 7 exactly, enough
    // for the stiffness products of cubic shapes, which reach degree 6 per axis.
    const ReferenceElement reference(p, std::min<std::uint64_t>(p + 2, 4),
                                     h); // Gauss rules go up to 4 points
    // Maps r from [-1, 1] into cell e. In cell 1 along an axis with h = 0.5, r = 0 gives (1 + 0.5)
    // * 0.5 = 0.75.
    auto position = [&](std::uint64_t e, const std::array<double, 3>& r)
    {
        const auto cell = grid.cell_multi_index(e);
        std::array<double, 3> x;
        for (int d = 0; d < 3; ++d)
            x[d] = (static_cast<double>(cell[d]) + (r[d] + 1) / 2) * h;
        return x;
    };

    // Every element has the same stiffness.
    std::vector<double> stiffness(nf * nf, 0.0);
    // Sums weight times the dot product of gradients i and j. The cells are equal cubes and the
    // equation has a constant coefficient, so one matrix serves for all of them.
    for (std::uint64_t q = 0; q < reference.points.size(); ++q)
        for (std::uint64_t i = 0; i < nf; ++i)
            for (std::uint64_t j = 0; j < nf; ++j)
                for (int a = 0; a < 3; ++a)
                    stiffness[i * nf + j] +=
                        reference.weights[q] * reference.gradients[q][a][i] * reference.gradients[q][a][j];

    SparsityBuilder builder = get_element_self_coupling(view);
    builder.sort_couplings();
    auto matrix = allocate_matrix<CRSMatrixBase<1>>(builder, {num_free});
    std::vector<double> rhs(num_free, 0.0);
    // Values for the ids from num_free upwards, which are the constrained ones; zero here because
    // u vanishes on the faces.
    const std::vector<double> constrained(map.num_ids() - num_free, 0.0);
    SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(matrix), rhs};
    assemble(view, constrained, system,
             [&](std::uint64_t e, util::Span<double> k, util::Span<double> f)
             {
                 // The callback runs on several threads, so it writes only to its own k and f and
                 // just reads the captured tables. It overwrites k whole but adds to f, which
                 // therefore has to arrive zeroed.
                 std::copy(stiffness.begin(), stiffness.end(), k.begin());
                 for (std::uint64_t q = 0; q < reference.points.size(); ++q)
                 {
                     const double load = 3 * pi * pi * exact(position(e, reference.points[q]));
                     for (std::uint64_t i = 0; i < nf; ++i)
                         f[i] += reference.weights[q] * load * reference.values[q][i];
                 }
             });

    const Eigen::SparseMatrix<double> k = to_eigen_upper(matrix);
    // Conjugate gradients need a symmetric positive definite matrix, which the stiffness is once
    // the boundary nodes are removed. The Upper argument makes the solver read one triangle and
    // take the other from symmetry.
    Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Upper> solver(k);
    solver.setTolerance(1e-12);
    const Eigen::VectorXd u = solver.solve(quenta::to_eigen_view(rhs));
    EXPECT_EQ(solver.info(), Eigen::Success);

    double error = 0.0;
    for (std::uint64_t e = 0; e < grid.num_elements(); ++e)
    {
        const auto ids = view.element(e);
        for (std::uint64_t q = 0; q < reference.points.size(); ++q)
        {
            double uh = 0.0;
            // Constrained ids have no entry in u, and their value of zero would add nothing to the
            // sum.
            for (std::uint64_t i = 0; i < nf; ++i)
                if (ids[i] < num_free)
                    uh += u(static_cast<Eigen::Index>(ids[i])) * reference.values[q][i];
            const double difference = uh - exact(position(e, reference.points[q]));
            error += reference.weights[q] * difference * difference;
        }
    }
    return std::sqrt(error);
}

class ManufacturedSolution : public testing::TestWithParam<std::uint64_t>
{
};

TEST_P(ManufacturedSolution, ConvergesAtRatePPlusOne)
{
    const std::uint64_t p = GetParam();
    const double coarse = l2_error(p, 2), medium = l2_error(p, 4), fine = l2_error(p, 8);
    EXPECT_LT(medium, coarse);
    // Halving h should divide the error by 2 to the power p + 1, so the log2 of the ratio is the
    // rate. For p = 1 the tolerance admits ratios from about 3.2 to 4.9. The coarsest grid is left
    // out of the rate and only has to be worse than the medium one.
    EXPECT_NEAR(std::log2(medium / fine), static_cast<double>(p + 1), 0.3) << medium << " " << fine;
}

INSTANTIATE_TEST_SUITE_P(Degrees, ManufacturedSolution, testing::Values(1u, 2u, 3u));

} // namespace
