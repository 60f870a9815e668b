/*
 * Checks the element matrices and field operators that are integrated ahead of time, one block per
 * voxel of an element. Each block spans all the element's dofs but covers just its own voxel, so
 * the blocks of a fully filled element must add up to the integral over the whole element. The
 * tests use that sum, an independent brute-force stiffness, rigid-body motions and exact relations
 * between operators as references. The element is a box with three different edge lengths, so that
 * swapped axes or a missing Jacobian factor change the numbers.
 */
#include "kernel_fixtures.h"

#include "quenta/io/preintegration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace
{

using namespace quenta;
using kernel_test::legendre_basis;
using kernel_test::trilinear_coefficients;

// Only the degree and the voxels per element are set, as the quadrature and the matrices depend on
// these; the rest of the model keeps its defaults.
io::Model model_of(std::uint64_t p, std::array<std::uint64_t, 3> n_voxels)
{
    io::Model model;
    model.discretization.p = p;
    model.discretization.n_voxels = n_voxels;
    return model;
}

// An element of size (1, 2, 0.5): J = (0.5, 1, 0.25).
const fcm::GridGeometry<3> element_grid({0.0, 0.0, 0.0}, {1.0, 2.0, 0.5}, {1, 1, 1});

// Blocks lie one after the other, so entry i of the flat data belongs to entry i % size of its
// block. At p = 1 an elastic block has 24 · 24 = 576 entries, and data[576], the first entry of
// the second block, is added to sum[0].
std::vector<double> block_sum(util::Tensor3D& blocks)
{
    const std::uint64_t size = blocks.num_rows() * blocks.num_cols();
    std::vector<double> sum(size, 0.0);
    const auto data = blocks.span();
    for (std::uint64_t i = 0; i < data.size(); ++i)
    {
        sum[i % size] += data[i];
    }
    return sum;
}

// The stiffness of the whole element by brute force, straight from the strain definitions at
// (p+1)³ Gauss points: dof (i, a) has ε_ii = ∂N_a/∂x_i and the engineering shears of i.
std::vector<double> reference_stiffness(std::uint64_t p, double E, double nu)
{
    const auto C = fcm::make_isotropic_elasticity_tensor(E, nu);
    const auto J = element_grid.jacobian();
    // The basis is differentiated in reference coordinates; on a box the chain rule is a division
    // by the constant Jacobian of each axis.
    const std::array<double, 3> inverse{1.0 / J[0], 1.0 / J[1], 1.0 / J[2]};
    std::vector<double> x;
    std::vector<double> w;
    // With p + 1 points the Gauss rule is exact up to degree 2p + 1 per axis. The products in the
    // stiffness reach degree 2p, so the reference carries rounding errors but no quadrature error.
    fcm::gauss_legendre_quadrature(p + 1, x, w);
    auto evaluator = fcm::point_basis_evaluator(p, 3, legendre_basis());
    const std::uint64_t n = (p + 1) * (p + 1) * (p + 1);
    const std::uint64_t N = 3 * n;
    std::vector<double> K(N * N, 0.0);
    // The Voigt row of the shear between axes i and j.
    const auto shear_row = [](std::uint64_t i, std::uint64_t j)
    {
        // The sum of two different axes identifies the pair: xy gives 1 and row 3, yz gives 3 and
        // row 4, xz gives 2 and row 5. It is symmetric in i and j, so the caller need not order
        // them.
        const std::uint64_t s = i + j;
        return s == 1 ? 3u : (s == 3 ? 4u : 5u);
    };
    for (std::size_t qx = 0; qx < x.size(); ++qx)
        for (std::size_t qy = 0; qy < x.size(); ++qy)
            for (std::size_t qz = 0; qz < x.size(); ++qz)
            {
                const auto& basis = evaluator.tensor_eval<3>({x[qx], x[qy], x[qz]}, inverse);
                const double weight = w[qx] * w[qy] * w[qz] * element_grid.det_j();
                std::vector<std::array<double, 6>> B(N);
                for (std::uint64_t i = 0; i < 3; ++i)
                {
                    for (std::uint64_t a = 0; a < n; ++a)
                    {
                        std::array<double, 6> e{};
                        e[i] = basis.dN_d(i, 0)[a];
                        for (std::uint64_t j = 0; j < 3; ++j)
                        {
                            if (j != i)
                            {
                                // The engineering shear is ∂u_i/∂x_j + ∂u_j/∂x_i. A dof of
                                // component i moves u_i alone, which leaves the derivative along
                                // the other axis j.
                                e[shear_row(i, j)] = basis.dN_d(j, 0)[a];
                            }
                        }
                        // Dofs are component-blocked, all n functions of x first. The matrices
                        // under test must use the same numbering, since they are compared entry by
                        // entry.
                        B[i * n + a] = e;
                    }
                }
                for (std::uint64_t r = 0; r < N; ++r)
                    for (std::uint64_t c = 0; c < N; ++c)
                    {
                        double s = 0.0;
                        for (int k = 0; k < 6; ++k)
                            for (int l = 0; l < 6; ++l)
                                s += B[r][k] * C[k][l] * B[c][l];
                        // Adds w · B_r · C · B_c, with the determinant already in the weight.
                        // Nothing uses symmetry or sparsity, which keeps this reference
                        // independent of shortcuts in the kernels.
                        K[r * N + c] += weight * s;
                    }
            }
    return K;
}

// Gives the size against which the absolute tolerances are set, because stiffness entries grow
// with E and many of them are zero. An empty vector yields 0.
double max_abs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
    {
        m = std::max(m, std::abs(x));
    }
    return m;
}

// Runs each degree with a single voxel and with 3 x 3 x 3 voxels. The single block must equal the
// reference directly, the 27 blocks after summing, so a failure at n_v = 3 alone points to the
// sub-cell ranges or their weights.
TEST(Preintegration, ElasticStiffnessMatchesTheWholeElementIntegral)
{
    const io::Material steel = io::LinearElasticDefinition{210.0, 0.3, 1.0, {}};
    for (std::uint64_t p : {1u, 2u, 3u})
    {
        const auto reference = reference_stiffness(p, 210.0, 0.3);
        const double scale = max_abs(reference);
        for (std::uint64_t n_v : {1u, 3u})
        {
            auto blocks =
                io::preintegrate_lhs<3>(model_of(p, {n_v, n_v, n_v}), steel, element_grid, legendre_basis());
            ASSERT_EQ(blocks.num_rows(), 3 * (p + 1) * (p + 1) * (p + 1));
            ASSERT_EQ(blocks.span().size(), n_v * n_v * n_v * reference.size());
            const auto sum = block_sum(blocks);
            for (std::size_t i = 0; i < sum.size(); ++i)
            {
                ASSERT_NEAR(sum[i], reference[i], 1e-11 * scale)
                    << "p " << p << " n_v " << n_v << " entry " << i;
            }
        }
    }
}

// A rigid motion has zero strain at every point, hence each block must map it to zero by itself,
// not just the sum. This matters for cut elements, where only some of the blocks are added.
TEST(Preintegration, StiffnessBlocksVanishOnRigidBodyModes)
{
    const io::Material material = io::LinearElasticDefinition{1000.0, 0.25, 1.0, {}};
    using Field = std::function<std::array<double, 3>(std::array<double, 3>)>;
    // In reference coordinates of this element a physical rotation is not a reference rotation:
    // the modes are built from physical coordinates X = J·(r + 1).
    const auto J = element_grid.jacobian();
    // The upper corner (1, 1, 1) maps to (1, 2, 0.5), the size of the element, and (-1, -1, -1)
    // maps to the origin.
    const auto X = [J](std::array<double, 3> r) {
        return std::array<double, 3>{J[0] * (r[0] + 1), J[1] * (r[1] + 1), J[2] * (r[2] + 1)};
    };
    const std::vector<Field> modes{
        [](auto) {
            return std::array<double, 3>{1, 0, 0};
        },
        [](auto) {
            return std::array<double, 3>{0, 1, 0};
        },
        [](auto) {
            return std::array<double, 3>{0, 0, 1};
        },
        [X](auto r)
        {
            // The shear of this mode is ∂(−y)/∂y + ∂x/∂x = −1 + 1 = 0. In reference coordinates
            // the two terms would be scaled differently and would not cancel.
            auto x = X(r);
            return std::array<double, 3>{-x[1], x[0], 0};
        },
        [X](auto r)
        {
            auto x = X(r);
            return std::array<double, 3>{0, -x[2], x[1]};
        },
        [X](auto r)
        {
            auto x = X(r);
            return std::array<double, 3>{x[2], 0, -x[0]};
        },
    };
    for (std::uint64_t p : {1u, 2u, 3u})
    {
        auto blocks =
            io::preintegrate_lhs<3>(model_of(p, {2, 2, 2}), material, element_grid, legendre_basis());
        const std::uint64_t N = blocks.num_rows();
        const auto data = blocks.span();
        // The largest signed entry will do as a scale: in a symmetric positive semidefinite matrix
        // no entry exceeds the largest diagonal one in magnitude.
        const double scale = *std::max_element(data.begin(), data.end());
        for (const Field& mode : modes)
        {
            const auto u = trilinear_coefficients(p, 3, mode);
            for (std::uint64_t s = 0; s < 8; ++s)
            {
                for (std::uint64_t r = 0; r < N; ++r)
                {
                    double Ku = 0.0;
                    for (std::uint64_t c = 0; c < N; ++c)
                    {
                        // Block s starts at s · N², and its entries are stored row by row.
                        Ku += data[s * N * N + r * N + c] * u[c];
                    }
                    ASSERT_NEAR(Ku, 0.0, 1e-11 * scale) << "p " << p << " block " << s << " row " << r;
                }
            }
        }
    }
}

// Compares operators with each other instead of with tabulated numbers. Operators that share a law
// must agree up to a known factor, and a field that does not fit the material must be refused.
TEST(Preintegration, FieldOperatorsOfTheMaterials)
{
    const auto quadrature = io::make_quadrature(model_of(2, {2, 2, 2}), element_grid.det_j());
    const auto evaluator = fcm::point_basis_evaluator(2, 3, legendre_basis());
    const auto J = element_grid.jacobian();
    const io::Material current = io::SteadyCurrentDefinition{2.0, 1.0, {}};
    auto density =
        io::preintegrate_field_operator<3>(io::Field::CURRENT_DENSITY, current, quadrature, evaluator, J);
    auto field =
        io::preintegrate_field_operator<3>(io::Field::ELECTRIC_FIELD, current, quadrature, evaluator, J);
    // Three rows for the vector components and 3³ = 27 columns for the functions of degree 2 in
    // the one scalar field.
    ASSERT_EQ(density.num_rows(), 3u);
    ASSERT_EQ(density.num_cols(), 27u);
    ASSERT_EQ(density.span().size(), field.span().size());
    for (std::size_t i = 0; i < field.span().size(); ++i)
    {
        // The factor −2 is the conductivity of 2 with the sign in which the two operators differ.
        ASSERT_DOUBLE_EQ(density.span()[i], -2.0 * field.span()[i]);
    }
    // The constitutive law of a steady current is the current density.
    auto evaluator_copy = evaluator;
    const auto law = io::preintegrate_constitutive_law<3>(quadrature, evaluator_copy, J, current);
    ASSERT_EQ(law.size(), density.span().size());
    for (std::size_t i = 0; i < law.size(); ++i)
    {
        ASSERT_EQ(law[i], density.span()[i]);
    }

    const io::Material steel = io::LinearElasticDefinition{210.0, 0.3, 1.0, {}};
    auto energy =
        io::preintegrate_field_operator<3>(io::Field::ENERGY_DENSITY, steel, quadrature, evaluator, J);
    auto stiffness = io::preintegrate_lhs<3>(steel, J, quadrature, evaluator_copy);
    ASSERT_EQ(energy.span().size(), stiffness.span().size());
    for (std::size_t i = 0; i < energy.span().size(); ++i)
    {
        // The energy density is ½ u·K·u. Halving is exact in binary floating point, so exact
        // equality can be asked for.
        ASSERT_EQ(energy.span()[i], 0.5 * stiffness.span()[i]);
    }
    auto stress = io::preintegrate_field_operator<3>(io::Field::STRESS, steel, quadrature, evaluator, J);
    EXPECT_EQ(stress.num_rows(), 6u);
    // Six Voigt rows, and 3 · 27 = 81 columns as the displacement has three components.
    EXPECT_EQ(stress.num_cols(), 81u);

    for (io::Field wrong : {io::Field::TEMPERATURE, io::Field::MAGNETIC_FLUX, io::Field::VON_MISES})
    {
        try
        {
            io::preintegrate_field_operator<3>(wrong, steel, quadrature, evaluator, J);
            // Reached only if the call returns; without it a missing exception would let the test
            // pass silently.
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Cannot preintegrate given field");
        }
    }
    // Stress needs an elastic record. With a heat record the failure comes from the variant
    // access, not from the message tested above.
    EXPECT_THROW(io::preintegrate_field_operator<3>(io::Field::STRESS,
                                                    io::Material{io::HeatConductionDefinition{1.0, 1.0, {}}},
                                                    quadrature, evaluator, J),
                 std::bad_variant_access);
}

// Both laws are checked at p = 2 by comparing one voxel with 27. There is no independent reference
// here: an error common to both splittings would pass, so this guards the splitting, not the laws.
TEST(Preintegration, ConductionAndCurlCurlBlocksSumToTheWholeElement)
{
    for (const io::Material& material : {io::Material{io::HeatConductionDefinition{3.0, 1.0, {}}},
                                         io::Material{io::MagnetoStaticDefinition{0.5, 1.0, {}}}})
    {
        auto whole =
            io::preintegrate_lhs<3>(model_of(2, {1, 1, 1}), material, element_grid, legendre_basis());
        auto split =
            io::preintegrate_lhs<3>(model_of(2, {3, 3, 3}), material, element_grid, legendre_basis());
        const auto sum = block_sum(split);
        const auto data = whole.span();
        const double scale = *std::max_element(data.begin(), data.end());
        ASSERT_EQ(sum.size(), data.size());
        for (std::size_t i = 0; i < sum.size(); ++i)
        {
            ASSERT_NEAR(sum[i], data[i], 1e-12 * scale) << material.index() << " " << i;
        }
    }
}

// The mass of one component must fill its diagonal block and nothing else; the overload without a
// component index fills the blocks of all three.
TEST(Preintegration, MassBlocks)
{
    const auto quadrature = io::make_quadrature(model_of(1, {2, 2, 2}), element_grid.det_j());
    const auto table = fcm::eval_basis_1d(1, quadrature.r(), legendre_basis());
    const auto one = io::preintegrate_mass<3>(quadrature, table, 1, 3, 1.0);
    const std::uint64_t n = 8;
    const std::uint64_t size = 3 * n;
    ASSERT_EQ(one.size(), 8 * size * size);
    double total = 0.0;
    for (std::uint64_t s = 0; s < 8; ++s)
    {
        for (std::uint64_t r = 0; r < size; ++r)
        {
            for (std::uint64_t c = 0; c < size; ++c)
            {
                const double value = one[s * size * size + r * size + c];
                // Component 1 owns rows and columns 8 to 15 of the 24.
                const bool inside = r >= n && r < 2 * n && c >= n && c < 2 * n;
                if (!inside)
                {
                    ASSERT_EQ(value, 0.0) << s << " " << r << " " << c;
                }
                total += value;
            }
        }
    }
    // The functions sum to 1, so all entries together give the density times the volume: 8 · 0.125
    // = 1 for this element. With three components and density 2 the total becomes 6.
    EXPECT_NEAR(total, 8.0 * element_grid.det_j(), 1e-14);
    const auto all = io::preintegrate_mass<3>(quadrature, table, 3, 2.0);
    double all_total = 0.0;
    for (double v : all)
    {
        all_total += v;
    }
    EXPECT_NEAR(all_total, 3 * 2.0 * 8.0 * element_grid.det_j(), 1e-13);
}

// Degree 4 and unequal voxel counts per axis must fail before any matrix is returned.
TEST(Preintegration, RefusedSettings)
{
    const io::Material steel = io::LinearElasticDefinition{210.0, 0.3, 1.0, {}};
    try
    {
        io::preintegrate_lhs<3>(model_of(4, {2, 2, 2}), steel, element_grid, legendre_basis());
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "invalid quadrature order");
    }
    // Each axis in turn is the odd one out, so a check that compares just two of the three counts
    // would be caught.
    for (const std::array<std::uint64_t, 3> n_voxels :
         {std::array<std::uint64_t, 3>{2, 2, 4}, {2, 3, 2}, {3, 2, 2}})
    {
        EXPECT_THROW(io::make_quadrature(model_of(1, n_voxels), 1.0), std::runtime_error);
        EXPECT_THROW(io::preintegrate_lhs<3>(model_of(1, n_voxels), steel, element_grid, legendre_basis()),
                     std::runtime_error);
    }
}

} // namespace
