/*
 * Checks the conversion of the boundary condition definitions into the two forms the assembly
 * works with: a Neumann value per unit of measure, or a weak Dirichlet condition with a value and
 * a penalty. A table covers the kinds of definition, with numbers and formulas as input. The
 * measure of the loaded region is passed as a callback, and the tests also fix when it is called,
 * what happens if it yields zero and how long the resulting functions stay usable.
 */
#include "quenta/io/standard_boundary_condition.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

using namespace quenta::io;

// Reads both alternatives of a value: a plain number ignores the point, a function is evaluated at
// it.
double value_at(const PointValue& value, std::vector<double> x)
{
    if (const double* number = std::get_if<double>(&value))
    {
        return *number;
    }
    return std::get<1>(value)(x);
}

TEST(StandardBoundaryCondition, KindsTable)
{
    const Material heat = HeatConductionDefinition{2.0, 1.0, {}};
    const Material magnet = MagnetoStaticDefinition{4.0, 1.0, {}};
    const Material graded = LinearElasticDefinition{1.0, 0.3, 1.0, "HU*1000"};
    const Material steel = LinearElasticDefinition{210000.0, 0.3, 1.0, {}};
    struct Case
    {
        const char* name;
        BoundaryConditionDefinition definition;
        const Material* material;
        double penalty_factor;
        double measure;
        bool total; // whether the measure may be asked
        bool neumann;
        double penalty;
        double value; // at (3, 0, 0)
    };
    // Totals are divided by the measure: 10 over 4 gives 2.5, and "x*y+1" at (3, 0, 0) is 1, which
    // over 0.5 gives 2. Penalties are the factor times the material's scaling: 1e6 · 2 for heat,
    // 1e6 / 4 for the magnet, 1e6 · 1 where E has a formula. The elastic support keeps its own 500
    // whatever the factor.
    const Case cases[] = {
        {"total force over 4", TotalForce{10.0}, &steel, 1e6, 4.0, true, true, 0.0, 2.5},
        {"total force x over 2", TotalForce{std::string("x")}, &steel, 1e6, 2.0, true, true, 0.0, 1.5},
        {"total flux", TotalNormalFlux{6.0}, &heat, 1e6, 3.0, true, true, 0.0, 2.0},
        {"total current", TotalNormalCurrent{std::string("x*y+1")}, &heat, 1e8, 0.5, true, true, 0.0, 2.0},
        {"temperature on a surface", FixedTemperature{20.0}, &heat, 1e6, 0.0, false, false, 2e6, 20.0},
        {"temperature on a region", FixedTemperature{20.0}, &heat, 1e8, 0.0, false, false, 2e8, 20.0},
        {"magnetic potential", FixedMagneticPotential{1.0}, &magnet, 1e6, 0.0, false, false, 250000.0, 1.0},
        {"displacement, E a formula", FixedDisplacement{std::string("x+1")}, &graded, 1e6, 0.0, false, false,
         1e6, 4.0},
        {"electric potential", ElectricPotential{5.0}, &steel, 1.0, 0.0, false, false, 210000.0, 5.0},
        {"elastic support", ElasticSupportDefinition{0.5, 500.0}, &steel, 1e8, 0.0, false, false, 500.0, 0.5},
        {"pressure", PressureDensity{3.0}, &steel, 1e6, 0.0, false, true, 0.0, 3.0},
        {"force density formula", ForcePerUnitVolume{std::string("2*x")}, &steel, 1e6, 0.0, false, true, 0.0,
         6.0},
        {"flux density", NormalFluxPerUnitArea{7.0}, &heat, 1e6, 0.0, false, true, 0.0, 7.0},
        {"current density", NormalCurrentDensity{8.0}, &heat, 1e6, 0.0, false, true, 0.0, 8.0},
    };
    for (const Case& c : cases)
    {
        int calls = 0;
        const auto result = make_standard_boundary_condition(c.definition, *c.material, c.penalty_factor,
                                                             [&]
                                                             {
                                                                 ++calls;
                                                                 return c.measure;
                                                             });
        // The measure is requested once for a total and not at all for the other kinds, so callers
        // may supply a costly integral.
        EXPECT_EQ(calls, c.total ? 1 : 0) << c.name;
        // Index 0 is the Neumann alternative, index 1 the weak Dirichlet one. The penalty column
        // is read for the latter only.
        ASSERT_EQ(result.index(), c.neumann ? 0u : 1u) << c.name;
        if (c.neumann)
        {
            EXPECT_DOUBLE_EQ(value_at(std::get<NeumannValue>(result).value_per_unit_volume, {3.0, 0.0, 0.0}),
                             c.value)
                << c.name;
        }
        else
        {
            const auto& weak = std::get<WeakDirichlet>(result);
            EXPECT_DOUBLE_EQ(weak.penalty, c.penalty) << c.name;
            EXPECT_DOUBLE_EQ(value_at(weak.value, {3.0, 0.0, 0.0}), c.value) << c.name;
        }
    }
}

// A total cannot be spread over a region of measure zero. The refusal comes at the conversion, for
// a formula too, and not later when the value is evaluated.
TEST(StandardBoundaryCondition, TotalsOverNothingAreRefused)
{
    const Material steel = LinearElasticDefinition{1.0, 0.3, 1.0, {}};
    EXPECT_THROW(make_standard_boundary_condition(TotalForce{10.0}, steel, 1e6, [] { return 0.0; }),
                 std::runtime_error);
    EXPECT_THROW(
        make_standard_boundary_condition(TotalForce{std::string("x")}, steel, 1e6, [] { return 0.0; }),
        std::runtime_error);
    // A total calls the measure, so an empty callback throws std::bad_function_call; the
    // displacement below takes an empty one because it does not ask for it.
    EXPECT_THROW(make_standard_boundary_condition(TotalForce{10.0}, steel, 1e6, {}), std::bad_function_call);
    // A formula that does not compile fails during the conversion.
    EXPECT_THROW(make_standard_boundary_condition(FixedDisplacement{std::string("x+*")}, steel, 1e6, {}),
                 std::runtime_error);
    // The functions outlive the arguments and copies keep their own.
    std::function<double()> measure = [] { return 2.0; };
    auto result = make_standard_boundary_condition(TotalForce{std::string("x")}, steel, 1e6, measure);
    // Clearing the caller's callback must not affect the result: the copy still gives 4 / 2 = 2 at
    // x = 4.
    measure = nullptr;
    auto copy = result;
    EXPECT_DOUBLE_EQ(value_at(std::get<NeumannValue>(copy).value_per_unit_volume, {4.0, 0.0, 0.0}), 2.0);
}

} // namespace
