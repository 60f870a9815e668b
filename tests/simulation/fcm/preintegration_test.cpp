// Operators integrated voxel by voxel with the split rule, summed per element, against integrations
// of the same integrands done directly: a Laplace operator and an isotropic elasticity operator.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/quadrature.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/fcm/voxel_operators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

using namespace quenta::fcm;
using quenta::util::VoxelDomainData;

namespace
{

constexpr std::uint64_t degree = 2;
// Each axis has degree + 1 = 3 one-dimensional functions, hence 3^3 = 27. This has to change
// together with degree.
constexpr std::uint64_t num_functions = 27; // (p + 1)^3
constexpr double voxel_size = 0.25;
constexpr double preintegrated_element_size = 2 * voxel_size; // 2 × 2 × 2 voxels per element
const VoxelIjk element_voxels = {2, 2, 2};
constexpr double lame_lambda = 1.7, lame_mu = 0.6;

// Adds weight × the integrand's matrix at the reference point into target.
using Integrand = std::function<void(const TensorBasisEval&, double weight, std::vector<double>& target)>;

// Entry (i, j) is the dot product of the gradients of functions i and j. It adds to target, so the
// caller must pass a zeroed matrix of 27 * 27 entries, stored row by row.
void laplace(const TensorBasisEval& shapes, double weight, std::vector<double>& target)
{
    for (std::uint64_t i = 0; i < num_functions; ++i)
    {
        for (std::uint64_t j = 0; j < num_functions; ++j)
        {
            double dot = 0.0;
            for (std::uint64_t a = 0; a < 3; ++a)
            {
                dot += shapes.dN_d(a, 0)[i] * shapes.dN_d(a, 0)[j];
            }
            target[i * num_functions + j] += weight * dot;
        }
    }
}

// BᵀCB for three displacement fields, field after field, strains in Voigt order with engineering
// shears (xx, yy, zz, yz, xz, xy).
void elasticity(const TensorBasisEval& shapes, double weight, std::vector<double>& target)
{
    // Three fields of 27 functions give 81 columns. b has one row per strain component and is
    // stored row by row, so entry (row, column) is at row * n + column.
    const std::uint64_t n = 3 * num_functions;
    std::vector<double> b(6 * n, 0.0);
    for (std::uint64_t k = 0; k < num_functions; ++k)
    {
        const double dx = shapes.dN_d(0, 0)[k], dy = shapes.dN_d(1, 0)[k], dz = shapes.dN_d(2, 0)[k];
        // Columns are grouped by field: function 5 is at column 5 for x, 32 for y and 59 for z.
        // The solution vector in the energy test uses the same grouping.
        const std::uint64_t ux = k, uy = num_functions + k, uz = 2 * num_functions + k;
        b[0 * n + ux] = dx;
        b[1 * n + uy] = dy;
        b[2 * n + uz] = dz;
        // The yz shear is du_y/dz + du_z/dy, so each shear row gets two entries, with the
        // derivatives crossed between the fields.
        b[3 * n + uy] = dz;
        b[3 * n + uz] = dy;
        b[4 * n + ux] = dz;
        b[4 * n + uz] = dx;
        b[5 * n + ux] = dy;
        b[5 * n + uy] = dx;
    }
    // The material matrix has 1.7 + 2 * 0.6 = 2.9 on the normal diagonal, 1.7 beside it and 0.6
    // for the shears. The shear entries are lame_mu and not twice that, because engineering shears
    // already contain the factor 2.
    double c[6][6] = {};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            c[i][j] = lame_lambda + (i == j ? 2 * lame_mu : 0.0);
        }
        c[i + 3][i + 3] = lame_mu;
    }
    // Forming C * B first leaves a single loop over the six strain rows in the much larger n x n
    // product below.
    std::vector<double> cb(6 * n, 0.0);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 6; ++k)
            for (std::uint64_t j = 0; j < n; ++j)
                cb[i * n + j] += c[i][k] * b[k * n + j];
    for (int k = 0; k < 6; ++k)
        for (std::uint64_t i = 0; i < n; ++i)
            for (std::uint64_t j = 0; j < n; ++j)
                target[i * n + j] += weight * b[k * n + i] * cb[k * n + j];
}

// Maps derivatives from the reference interval [-1, 1] to an element edge of 0.5: the factor is 2
// / 0.5 = 4 on each axis.
const std::array<double, 3> inverse_jacobian = {
    2 / preintegrated_element_size, 2 / preintegrated_element_size, 2 / preintegrated_element_size};
// Volume ratio between the element and the reference cube: 0.25^3 = 0.015625.
const double det_j = std::pow(preintegrated_element_size / 2, 3);

// One block per local voxel, with p + 1 Gauss points per voxel and axis from the split rule.
std::vector<double> preintegrate(const Integrand& integrand, std::uint64_t m)
{
    // Two sub-intervals with 3 points each give 6 points per axis. The split rule carries the
    // reduced volume factor det_j / 2^3 itself, so no further scaling is needed in the loop.
    const SplitQuadrature rule = make_grid_quadrature(2, 3, make_gauss_quadrature(degree + 1, det_j));
    BasisEvaluator evaluator = point_basis_evaluator(degree, 3, integrated_legendre<1>);
    // Room for 8 voxels with m entries each. One block is reused for every voxel.
    std::vector<double> operators(8 * m, 0.0), block(m);
    for_each_multi_index<3>(
        element_voxels,
        [&](const MultiIndex<3>& voxel)
        {
            // The integrands add to their target, so without this reset each voxel would also
            // contain the sums of the voxels before it.
            std::fill(block.begin(), block.end(), 0.0);
            // range(v) is the half-open range of points in sub-interval v: 0 to 3 for the lower
            // voxel and 3 to 6 for the upper one. Each voxel therefore sums 27 points.
            for (auto a = rule.range(voxel.index[0]).first; a < rule.range(voxel.index[0]).second; ++a)
                for (auto b = rule.range(voxel.index[1]).first; b < rule.range(voxel.index[1]).second; ++b)
                    for (auto c = rule.range(voxel.index[2]).first; c < rule.range(voxel.index[2]).second;
                         ++c)
                    {
                        // The points are in the reference coordinates of the whole element, not of
                        // the voxel, so all eight blocks refer to the same element functions and
                        // can simply be added.
                        const TensorBasisEval& shapes = evaluator.tensor_eval<3>(
                            {rule.r()[a], rule.r()[b], rule.r()[c]}, inverse_jacobian);
                        integrand(shapes, rule.det_j() * rule.w()[a] * rule.w()[b] * rule.w()[c], block);
                    }
            // Blocks follow each other by flat voxel index: with m = 729, voxel 3 begins at entry
            // 2187.
            std::copy(block.begin(), block.end(), operators.begin() + voxel.flat_index * m);
        });
    return operators;
}

// The integral over the reference sub-boxes [lo, hi]^3 given, each with its own Gauss rule.
std::vector<double> integrate_directly(const Integrand& integrand, std::uint64_t m, std::uint64_t num_points,
                                       const std::vector<std::array<std::array<double, 2>, 3>>& boxes)
{
    // Built with a volume factor of 1 because the scaling is worked out per box below.
    const ProductQuadrature gauss = make_gauss_quadrature(num_points, 1.0);
    BasisEvaluator evaluator = point_basis_evaluator(degree, 3, integrated_legendre<1>);
    std::vector<double> result(m, 0.0);
    for (const auto& box : boxes)
    {
        // Takes a Gauss point from [-1, 1] into the box on one axis. The point 0 lands in the
        // middle, so for the box from -1 to 0 it becomes -0.5.
        auto map = [&](std::size_t axis, std::uint64_t k)
        { return box[axis][0] + (gauss.r()[k] + 1) / 2 * (box[axis][1] - box[axis][0]); };
        // The Gauss weights sum to 2 per axis, 8 in total, which the division takes out again. A
        // box covering the whole element has edges of 2 and gives det_j; a voxel with edges of 1
        // gives det_j / 8.
        const double scale =
            det_j * (box[0][1] - box[0][0]) * (box[1][1] - box[1][0]) * (box[2][1] - box[2][0]) / 8;
        for (std::uint64_t a = 0; a < num_points; ++a)
            for (std::uint64_t b = 0; b < num_points; ++b)
                for (std::uint64_t c = 0; c < num_points; ++c)
                {
                    const TensorBasisEval& shapes =
                        evaluator.tensor_eval<3>({map(0, a), map(1, b), map(2, c)}, inverse_jacobian);
                    integrand(shapes, scale * gauss.w()[a] * gauss.w()[b] * gauss.w()[c], result);
                }
    }
    return result;
}

double max_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    // Largest absolute difference of two entries. The loop runs over a, so b must be at least as
    // long.
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}

// Two elements along x over 4 × 2 × 2 voxels: the first filled, the second with 5 of its 8 voxels
// (its lower x layer and one more), all with the given value.
struct Fixture
{
    explicit Fixture(double value)
    {
        std::vector<double> values(16, 0.0);
        for (std::uint64_t flat = 0; flat < 16; ++flat)
        {
            // Takes x as the fastest index. Flat index 11 becomes x = 3, y = 0, z = 1, the single
            // extra voxel accepted below.
            const std::uint64_t x = flat % 4, y = flat / 4 % 2, z = flat / 8;
            // x of 0 and 1 fills the first element, x = 2 is the lower layer of the second one
            // with four voxels, and the last condition adds the fifth. partial_boxes() describes
            // the same five and must change with this.
            if (x <= 2 || (x == 3 && y == 0 && z == 1))
            {
                values[flat] = value;
            }
        }
        domain = std::make_unique<VoxelDomainData<3, double>>(
            GridGeometry<3>({0, 0, 0}, {4 * voxel_size, 2 * voxel_size, 2 * voxel_size}, {4, 2, 2}), values);
    }

    std::vector<double> element_matrix(const std::vector<double>& operators, std::uint64_t size,
                                       std::uint64_t e, bool scale) const
    {
        // Starts from zeros and receives the sum of the voxel blocks for element e. With scale
        // set, the voxel values weight the blocks, which the test with values of one half relies
        // on.
        std::vector<double> matrix(size * size, 0.0);
        make_preintegrated_matrix_evaluator(mesh.sparsity(), *domain, element_voxels, operators, size, size,
                                            scale)(e, quenta::util::MatrixView<double>(matrix, size, size));
        return matrix;
    }

    std::unique_ptr<VoxelDomainData<3, double>> domain;
    // Both elements are active and their faces coincide with voxel faces, each element covering 2
    // x 2 x 2 voxels.
    SparseGridMesh<3> mesh{GridGeometry<3>({0, 0, 0},
                                           {2 * preintegrated_element_size, preintegrated_element_size,
                                            preintegrated_element_size},
                                           {2, 1, 1}),
                           SparseGrid<3>({2, 1, 1}, {0, 1})};
};

// The reference sub-boxes of the second element's inside voxels.
std::vector<std::array<std::array<double, 2>, 3>> partial_boxes()
{
    // In reference coordinates the lower voxel of an axis is [-1, 0] and the upper one [0, 1], so
    // adding the index 0 or 1 to both ends selects the voxel.
    std::vector<std::array<std::array<double, 2>, 3>> boxes;
    for (std::uint64_t z = 0; z < 2; ++z)
        for (std::uint64_t y = 0; y < 2; ++y)
            boxes.push_back({{{-1.0, 0.0}, {-1.0 + y, 0.0 + y}, {-1.0 + z, 0.0 + z}}});
    // The extra voxel: upper in x, lower in y, upper in z.
    boxes.push_back({{{0.0, 1.0}, {-1.0, 0.0}, {0.0, 1.0}}});
    return boxes;
}

} // namespace

TEST(Preintegration, LaplaceVoxelSumsMatchDirectIntegration)
{
    const std::uint64_t m = num_functions * num_functions;
    const std::vector<double> operators = preintegrate(laplace, m);
    const Fixture fixture(1.0);

    // The filled element: one Gauss rule over the whole element is exact for this integrand.
    const std::vector<double> whole =
        integrate_directly(laplace, m, degree + 1, {{{{-1, 1}, {-1, 1}, {-1, 1}}}});
    // Sums all eight voxel blocks, which has to reproduce the integral over the undivided element.
    const std::vector<double> filled = fixture.element_matrix(operators, num_functions, 0, false);
    EXPECT_LT(max_difference(filled, whole), 1e-13);
    // ∫∇N·∇N of the first vertex function over the cube of edge a: a·(1/3 + 1/3 + 1/3)·... in closed
    // form, 3·(1/a²)·(a/3)·(a/3)·a = a/3 for N = (1 - x/a)(1 - y/a)(1 - z/a).
    EXPECT_NEAR(filled[0], preintegrated_element_size / 3, 1e-14);

    const std::vector<double> partial = fixture.element_matrix(operators, num_functions, 1, false);
    // Three Gauss points are exact up to degree 5, and products of two quadratic functions reach
    // degree 4 on an axis. Both sides are therefore exact and differ by rounding alone.
    EXPECT_LT(max_difference(partial, integrate_directly(laplace, m, degree + 1, partial_boxes())), 1e-13);
    // The partial matrix must clearly differ from the full one; otherwise an evaluator that
    // ignored the voxel data could pass.
    EXPECT_GT(max_difference(partial, whole), 1e-3);

    // Voxel values of one half halve it.
    const Fixture halves(0.5);
    const std::vector<double> halved = halves.element_matrix(operators, num_functions, 1, true);
    for (std::size_t i = 0; i < m; ++i)
    {
        // The assertion stops at the first wrong entry instead of reporting up to 729 of them.
        ASSERT_NEAR(halved[i], 0.5 * partial[i], 1e-15);
    }
}

TEST(Preintegration, ElasticEnergyOfAConstantStrain)
{
    const std::uint64_t size = 3 * num_functions;
    const std::vector<double> operators = preintegrate(elasticity, size * size);
    const Fixture fixture(1.0);

    const std::vector<double> whole =
        integrate_directly(elasticity, size * size, degree + 1, {{{{-1, 1}, {-1, 1}, {-1, 1}}}});
    EXPECT_LT(max_difference(fixture.element_matrix(operators, size, 0, false), whole), 1e-12);

    // u = E·x with a symmetric E: the vertex coefficients are u at the element corners, the bubbles 0.
    const double strain[3][3] = {{1e-3, 2e-4, -3e-4}, {2e-4, -5e-4, 1e-4}, {-3e-4, 1e-4, 7e-4}};
    // Numbers the 2 * 3 * 27 = 162 entries consecutively, so the elements share no unknowns. The
    // values on their common face are therefore stored twice and have to be set for both.
    LocationMap map(2, 3, num_functions);
    std::iota(map.view().begin(), map.view().end(), 0);
    std::vector<double> solution(2 * size, 0.0);
    for (std::uint64_t e = 0; e < 2; ++e)
    {
        for_each_element_id<3>(degree,
                               [&](const MultiIndex<3>& node)
                               {
                                   std::array<double, 3> x;
                                   for (std::size_t a = 0; a < 3; ++a)
                                   {
                                       // Index 0 and index degree are the two vertex functions of
                                       // an axis. A node with another index on some axis is a
                                       // bubble, and returning early leaves its coefficient at
                                       // zero.
                                       if (node.index[a] != 0 && node.index[a] != degree)
                                       {
                                           return;
                                       }
                                       // Physical corner position. Element 1 starts at x = 0.5, so
                                       // its upper x corner is at 1.0, while y and z are the same
                                       // for both elements.
                                       x[a] = (a == 0 ? e * preintegrated_element_size : 0.0) +
                                              (node.index[a] == degree ? preintegrated_element_size : 0.0);
                                   }
                                   for (std::size_t f = 0; f < 3; ++f)
                                   {
                                       // Ordered by element, field and function, as in the matrix
                                       // columns. The last entry is 1 * 81 + 2 * 27 + 26 = 161.
                                       solution[e * size + f * num_functions + node.flat_index] =
                                           strain[f][0] * x[0] + strain[f][1] * x[1] + strain[f][2] * x[2];
                                   }
                               });
    }
    // Same component order as the rows of B, with the tensor shears doubled into engineering
    // shears: yz is 2 * 1e-4 = 2e-4.
    const double voigt[6] = {strain[0][0],     strain[1][1],     strain[2][2],
                             2 * strain[1][2], 2 * strain[0][2], 2 * strain[0][1]};
    const double trace = voigt[0] + voigt[1] + voigt[2];
    // This is strain times C times strain without a factor of one half, matching the bilinear form
    // applied to the solution on both sides. Here it is 1.7 * (1.2e-3)^2 = 2.448e-6 from the
    // trace, plus 2.088e-6 from the normal strains and 0.336e-6 from the shears, 4.872e-6 in all.
    double energy_density = lame_lambda * trace * trace;
    for (int i = 0; i < 3; ++i)
    {
        energy_density += 2 * lame_mu * voigt[i] * voigt[i] + lame_mu * voigt[i + 3] * voigt[i + 3];
    }

    std::vector<double> volumes(2);
    get_element_volumes(*fixture.domain, element_voxels, fixture.mesh.sparsity(), volumes);
    // A voxel has the volume 1/64, so the filled element has 8/64 = 0.125 and the partial one 5/64
    // = 0.078125.
    EXPECT_NEAR(volumes[0], 8 * std::pow(voxel_size, 3), 1e-15);
    EXPECT_NEAR(volumes[1], 5 * std::pow(voxel_size, 3), 1e-15);

    const ElementMatrixEvaluator stiffness = make_preintegrated_matrix_evaluator(
        fixture.mesh.sparsity(), *fixture.domain, element_voxels, operators, size, size, false);
    std::vector<double> energies(2, 0.0);
    // Applies each element matrix to the element's own solution entries from both sides, which
    // leaves a single number per element in energies.
    store_matrices(make_applied_bilinear_form_evaluator(stiffness, map.view(), solution), 2, energies);
    for (std::uint64_t e = 0; e < 2; ++e)
    {
        // The strain is constant, so the energy is the density times the filled volume. The
        // tolerance is relative because the values are below 1e-6, where a plain 1e-12 would be
        // far looser.
        EXPECT_NEAR(energies[e], energy_density * volumes[e], 1e-12 * energy_density * volumes[e]) << e;
    }
}
