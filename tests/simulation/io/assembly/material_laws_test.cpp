/*
 * Checks the material laws in two layers: the tensors and point functions that the integrals
 * evaluate, and the two figures the assembly derives from a material record, the row count of its
 * operator and the scaling of its penalty. Expected values are worked out by hand or taken from
 * the plain tensor function, which the first test ties down before the functors are compared with
 * it.
 */
#include "quenta/io/material_laws.h"

#include <gtest/gtest.h>

#include <variant>

namespace
{

using namespace quenta;

TEST(MaterialLaws, IsotropicElasticityTable)
{
    struct Case
    {
        double E, nu, normal, lambda, shear;
    };
    // With λ = Eν / ((1 + ν)(1 − 2ν)) and μ = E / (2(1 + ν)), E = 1 and ν = 0.25 give λ = 0.4, μ =
    // 0.4 and a normal entry λ + 2μ = 1.2. The shear entries are μ, not 2μ, because the strains
    // are engineering shears.
    const Case cases[] = {
        {1.0, 0.0, 1.0, 0.0, 0.5},
        {1.0, 0.25, 1.2, 0.4, 0.4},
        {210000.0, 0.3, 282692.3077, 121153.8462, 80769.2308},
    };
    for (const Case& c : cases)
    {
        const auto C = fcm::make_isotropic_elasticity_tensor(c.E, c.nu);
        for (std::size_t i = 0; i < 6; ++i)
        {
            for (std::size_t j = 0; j < 6; ++j)
            {
                double expected = 0.0;
                if (i < 3 && j < 3)
                {
                    expected = i == j ? c.normal : c.lambda;
                }
                else if (i == j)
                {
                    expected = c.shear;
                }
                // The absolute part 1e-4 covers the four decimals to which the steel row is
                // written.
                EXPECT_NEAR(C[i][j], expected, 1e-4 + 1e-12 * c.E) << c.E << " " << c.nu << " " << i << j;
                EXPECT_EQ(C[i][j], C[j][i]);
            }
        }
    }
}

TEST(MaterialLaws, FunctorsIgnoreThePoint)
{
    const auto elasticity = fcm::make_isotropic_elasticity_functor(210000.0, 0.3);
    const auto conductivity = fcm::make_isotropic_conductivity_functor<3>(4.0);
    const auto permeability =
        fcm::make_isotropic_permeability_functor([](std::array<double, 3>) { return 2.0; });
    const auto conductivity_of_record = fcm::make_isotropic_conductivity_functor<3>(
        io::MaterialCallable<io::HeatConductionDefinition>{{3.0, 1.0, {}}});
    for (const std::array<double, 3> x :
         {std::array{0.0, 0.0, 0.0}, std::array{-1.0, 1.0, 0.5}, std::array{7.0, -9.0, 30.0}})
    {
        EXPECT_EQ(elasticity(x), fcm::make_isotropic_elasticity_tensor(210000.0, 0.3));
        EXPECT_EQ(conductivity(x), (std::array{4.0, 4.0, 4.0}));
        EXPECT_EQ(conductivity_of_record(x), (std::array{3.0, 3.0, 3.0}));
        // The tensor holds the inverse of the permeability: μ = 2 gives 0.5 on the diagonal.
        EXPECT_EQ(permeability(x),
                  (fcm::PermeabilityTensor{{{0.5, 0.0, 0.0}, {0.0, 0.5, 0.0}, {0.0, 0.0, 0.5}}}));
    }
    // Varying callables are evaluated at the point.
    const auto graded = fcm::make_isotropic_elasticity_functor(
        [](std::array<double, 3> x) { return 1.0 + x[0]; }, [](std::array<double, 3>) { return 0.25; });
    // At x = 1 the graded modulus is 1 + 1 = 2.
    EXPECT_EQ(graded({1.0, 0.0, 0.0}), fcm::make_isotropic_elasticity_tensor(2.0, 0.25));
}

TEST(MaterialLaws, OperatorRowsAndPenaltyScalingPerMaterial)
{
    EXPECT_EQ(fcm::constitutive_operator_size(2), 3u);
    EXPECT_EQ(fcm::constitutive_operator_size(3), 6u);
    struct Case
    {
        io::Material material;
        std::uint64_t rows;
        double scaling;
    };
    // The scaling is the material's leading coefficient: E, κ or the conductivity, but 1/μ = 0.25
    // for the magnetic record with μ = 4. A record that also carries a formula, such as "HU*2",
    // still scales with its stored number, here 1.
    const Case cases[] = {
        {io::LinearElasticDefinition{210000.0, 0.3, 7.8e-9, {}}, 6, 210000.0},
        {io::LinearElasticDefinition{1.0, 0.3, 1.0, "HU*2"}, 6, 1.0},
        {io::HeatConductionDefinition{50.0, 1.0, {}}, 3, 50.0},
        {io::MagnetoStaticDefinition{4.0, 1.0, {}}, 3, 0.25},
        {io::SteadyCurrentDefinition{6.0e7, 1.0, {}}, 3, 6.0e7},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(io::constitutive_operator_rows(c.material, 3), c.rows) << c.material.index();
        EXPECT_EQ(io::penalty_scaling(c.material), c.scaling) << c.material.index();
    }
}

} // namespace
