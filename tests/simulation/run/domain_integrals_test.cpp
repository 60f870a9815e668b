/*
 * Solves a bar in tension and a slab in heat conduction, then compares volume integrals of their
 * result fields with closed forms. Each test builds its model in its own scratch folder, solves it
 * and integrates on the solution. The bar also serves for the weighting by voxel values, for
 * accumulation over repeated calls and for the fields that must be refused.
 */
#include "quenta/io/domain_integral.h"
#include "solution_fixtures.h"

#include <gtest/gtest.h>

#include <variant>

namespace
{

using namespace solution_test;
using io::Field;

// The bar in tension (ν = 0): ∫σ dV = F L along xx, ∫ε dV = F L / E, energy F² L / (2 E A). Voxel
// values of 0.5 weight the stress and the energy, not the strain.
TEST(DomainIntegrals, BarUnderAxialForce)
{
    ScratchFolder folder;
    const auto bar = solve_file(Bar::model(folder), folder);
    const double F = Bar::F, L = Bar::L, E = Bar::E, A = Bar::A;
    const std::vector<double> stress = bar->compute_domain_integral(Field::STRESS);
    const std::vector<double> strain = bar->compute_domain_integral(Field::STRAIN);
    const std::vector<double> energy = bar->compute_domain_integral(Field::ENERGY_DENSITY);
    ASSERT_EQ(stress.size(), 6u);
    ASSERT_EQ(strain.size(), 6u);
    ASSERT_EQ(energy.size(), 1u);
    EXPECT_NEAR(stress[0], F * L, 1e-9 * F * L);
    EXPECT_NEAR(strain[0], F * L / E, 1e-9 * F * L / E);
    EXPECT_NEAR(energy[0], F * F * L / (2 * E * A), 1e-9 * F * F * L / E);
    // With ν = 0 the bar does not contract sideways, so the five components other than xx vanish
    // in strain as well as in stress.
    for (std::size_t k = 1; k < 6; ++k)
    {
        EXPECT_NEAR(stress[k], 0.0, 1e-9 * F * L);
        EXPECT_NEAR(strain[k], 0.0, 1e-9 * F * L / E);
    }

    // Half the stress at unchanged strain means the solved displacements are kept. A new solve
    // under the same force at half the stiffness would instead leave the stress as it was and
    // double the strain.
    const auto half = rebuilt(*bar, [](auto& serialized) { set_voxel_values(serialized, 0.5f); });
    const std::vector<double> half_stress = half->compute_domain_integral(Field::STRESS);
    const std::vector<double> half_strain = half->compute_domain_integral(Field::STRAIN);
    EXPECT_NEAR(half_stress[0], 0.5 * stress[0], 1e-12 * F * L);
    EXPECT_NEAR(half_strain[0], strain[0], 1e-15);
    EXPECT_NEAR(half->compute_domain_integral(Field::ENERGY_DENSITY)[0], 0.5 * energy[0], 1e-15);

    // The free function adds into what the vector holds.
    std::vector<double> twice;
    // The vector starts empty, so the first call must also size it. The second call brings entry 0
    // from F L to 2 F L, so a caller reusing a vector has to clear it first.
    io::compute_domain_integral<3>(Field::STRESS, bar->model, bar->data, twice);
    io::compute_domain_integral<3>(Field::STRESS, bar->model, bar->data, twice);
    EXPECT_NEAR(twice[0], 2 * stress[0], 1e-9 * F * L);
}

TEST(DomainIntegrals, FieldsThatCannotBeIntegrated)
{
    ScratchFolder folder;
    const auto bar = solve_file(Bar::model(folder), folder);
    for (const Field field : {Field::TEMPERATURE, Field::DISPLACEMENT, Field::VON_MISES, Field::UNPROJECTED_STRESS,
                              Field::ELECTRIC_POTENTIAL, Field::INVALID})
    {
        try
        {
            bar->compute_domain_integral(field);
            // Reached only if nothing was thrown; the failure is not fatal, so the remaining
            // fields are still tried.
            ADD_FAILURE() << static_cast<int>(field);
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Cannot preintegrate given field");
        }
    }
    // These fields fail by the material the model holds, not by the field itself: the slab
    // integrates HEAT_FLUX. std::bad_variant_access does not derive from std::runtime_error, so
    // the handler above would miss it.
    EXPECT_THROW(bar->compute_domain_integral(Field::HEAT_FLUX), std::bad_variant_access);
    EXPECT_THROW(bar->compute_domain_integral(Field::CURRENT_DENSITY), std::bad_variant_access);
}

// The heat flux of the slab: κ ΔT / L over its volume along x.
TEST(DomainIntegrals, SlabHeatFlux)
{
    ScratchFolder folder;
    const auto slab = solve_file(Slab::model(folder), folder);
    const std::vector<double> flux = slab->compute_domain_integral(Field::HEAT_FLUX);
    ASSERT_EQ(flux.size(), 3u);
    // Flux κ ΔT / L times volume A L leaves κ ΔT A; the length cancels and the expected value
    // takes A = 1.
    EXPECT_NEAR(flux[0], Slab::kappa * (Slab::T2 - Slab::T1), 1e-9);
    EXPECT_NEAR(flux[1], 0.0, 1e-9);
    EXPECT_NEAR(flux[2], 0.0, 1e-9);
}

} // namespace
