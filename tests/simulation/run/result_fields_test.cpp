/*
 * Checks which result fields each analysis type offers and how the others are refused. A table
 * holds the expected outcome for each field, and one test runs it against small hand-made
 * solutions of four analysis types. Further tests cover lists of fields and the lower-level
 * factories, which have preconditions of their own. The last test solves a bar under tension and
 * compares stress values with the force divided by the area. Apart from that test, postprocessors
 * are only created and not evaluated, so the solutions need no meaningful coefficients.
 */
#include "quenta/io/result_postprocessors.h"
#include "solution_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{

using namespace solution_test;
using io::AnalysisType;
using io::Field;

// The smallest model that can be postprocessed: one domain on one element. The material has to fit
// the analysis type, which solution_of takes care of.
io::Model model_of(AnalysisType type, io::Material material)
{
    io::Model model;
    model.type = type;
    model.discretization.n_elements = Ijk{1, 1, 1};
    model.domains = {domain_of("box.nii", std::move(material))};
    return model;
}

// All eight voxels are inside. The last argument, empty here, holds the values of rigid body
// elements, which these models lack.
std::shared_ptr<io::Solution<3>> solution_of(AnalysisType type)
{
    switch (type)
    {
    case AnalysisType::LINEAR_ELASTIC:
        return hand_made_solution(model_of(type, elastic(1.0, 0.3)), std::vector<bool>(8, true), {});
    case AnalysisType::THERMAL:
        return hand_made_solution(model_of(type, io::HeatConductionDefinition{1.0, 1.0, std::nullopt}),
                                  std::vector<bool>(8, true), {});
    case AnalysisType::MAGNETO_STATIC:
        return hand_made_solution(model_of(type, io::MagnetoStaticDefinition{1.0, 1.0, std::nullopt}),
                                  std::vector<bool>(8, true), {});
    // Serves ELECTRICAL; as the default branch it also gives the function a return value on each
    // path.
    default:
        return hand_made_solution(model_of(type, io::SteadyCurrentDefinition{1.0, 1.0, std::nullopt}),
                                  std::vector<bool>(8, true), {});
    }
}

// The row of a field: the analysis type it needs (none: refused in every analysis) with its
// assertion text, and the name, the kind of its component count and the failure message.
struct Row
{
    Field field;
    // Three outcomes are encoded here: equal to the current analysis means success, another type
    // means a failed assertion, and no type means a plain exception in all analyses.
    std::optional<AnalysisType> type;
    const char* condition;
    const char* name;
    // Counts are stored as the numbers 1 and 6, not as digit characters, so converting the char to
    // an integer yields them directly.
    char components; // 'p' primal fields, 'r' constitutive rows, or the count
    // Given as the expected failure text, so irregular spelling has to be kept, such as the two
    // blanks in the stress row or the capital in "Magnetic Flux".
    const char* message;
};

// The source text of the failing assertions; rewording a condition in the factory means changing
// it here as well.
constexpr const char* elastic_text = "model.type == io::AnalysisType::LINEAR_ELASTIC";
constexpr const char* thermal_text = "model.type == io::AnalysisType::THERMAL";
constexpr const char* magnetic_text = "model.type == io::AnalysisType::MAGNETO_STATIC";
constexpr const char* electrical_text = "model.type == io::AnalysisType::ELECTRICAL";

// Rows without a type leave the condition and name null, since neither is read for them. The last
// row casts 15 to Field to reach the default branch of the factory's switch.
const Row rows[] = {
    {Field::TEMPERATURE, AnalysisType::THERMAL, thermal_text, "temperature", 'p',
     "temperature postprocessor can only be specified for thermal analyses"},
    {Field::HEAT_FLUX, AnalysisType::THERMAL, thermal_text, "heat_flux", 'r',
     "heat_flux postprocessor can only be specified for thermal analyses"},
    {Field::DISPLACEMENT, AnalysisType::LINEAR_ELASTIC, elastic_text, "displacement", 'p',
     "displacement postprocessor can only be specified for elastic analyses"},
    {Field::DISPLACEMENT_MAGNITUDE, AnalysisType::LINEAR_ELASTIC, elastic_text, "Displacement Magnitude", 1,
     "displacement_magnitude postprocessor can only be specified for elastic analyses"},
    {Field::MAGNETIC_FLUX, std::nullopt, nullptr, nullptr, 0, "Magnetic Flux postprocessor is not implemented!"},
    {Field::MAGNETIC_POTENTIAL, AnalysisType::MAGNETO_STATIC, magnetic_text, "magnetic_potential", 'p',
     "magnetic_potential postprocessor can only be specified for magnetostatic analyses"},
    {Field::STRAIN, std::nullopt, nullptr, nullptr, 0, "Strain postprocessor is not implemented!"},
    {Field::STRESS, AnalysisType::LINEAR_ELASTIC, elastic_text, "stress", 'r',
     "stress postprocessor can only be specified for  elastic analyses"},
    {Field::VON_MISES, AnalysisType::LINEAR_ELASTIC, elastic_text, "Von Mises", 1,
     "von_mises postprocessor can only be specified for elastic analyses"},
    {Field::UNPROJECTED_STRESS, AnalysisType::LINEAR_ELASTIC, elastic_text, "un-projected stress", 6,
     "stress postprocessor can only be specified for elastic analyses"},
    {Field::MAGNETIC_FIELD, AnalysisType::MAGNETO_STATIC, magnetic_text, "magnetic_field", 'r',
     "magnetic_field postprocessor can only be specified for magneto_static analyses"},
    {Field::ELECTRIC_POTENTIAL, AnalysisType::ELECTRICAL, electrical_text, "electric_potential", 'p',
     "electric_potential postprocessor can only be specified for electrical analyses"},
    {Field::ELECTRIC_FIELD, std::nullopt, nullptr, nullptr, 0, "Electric_field postprocessor is not implemented!"},
    {Field::CURRENT_DENSITY, AnalysisType::ELECTRICAL, electrical_text, "current_density", 'r',
     "current_density postprocessor can only be specified for electrical analyses"},
    {Field::ENERGY_DENSITY, std::nullopt, nullptr, nullptr, 0, "Energy density postprocessing is not implemented"},
    {Field::INVALID, std::nullopt, nullptr, nullptr, 0, "Invalid postprocessing field!"},
    {static_cast<Field>(15), std::nullopt, nullptr, nullptr, 0,
     "Default switch for postprocessing field is called. It should not have happened!"},
};

// Runs 4 analyses against 17 rows, 68 combinations, so a field that becomes available in the wrong
// analysis shows up too.
TEST(ResultFields, EveryFieldInEveryAnalysis)
{
    for (const AnalysisType type : {AnalysisType::LINEAR_ELASTIC, AnalysisType::THERMAL, AnalysisType::MAGNETO_STATIC,
                                    AnalysisType::ELECTRICAL})
    {
        const auto solution = solution_of(type);
        // The expected counts depend on the analysis, not on the field: a primal field has as many
        // components as the unknown, a constitutive one as many as the material's operator has
        // rows, for example 1 and 3 in heat conduction.
        const std::uint64_t primal = io::get_num_fields(type);
        const std::uint64_t constitutive = io::constitutive_operator_rows(solution->model.domains[0].material, 3);
        for (const Row& row : rows)
        {
            // The loops share their assertions, so the trace adds the field and analysis numbers
            // to each failure message.
            SCOPED_TRACE(std::to_string(static_cast<int>(row.field)) + " in " + std::to_string(static_cast<int>(type)));
            // Wrapped in a lambda so that creation happens inside whichever check applies,
            // including those that expect it to throw.
            const auto make = [&] { return io::make_postprocessor<3>(row.field, solution->model, solution->data); };
            // An empty optional never equals a value, so rows without a type skip this branch and,
            // being false in the next test, end up in the last one.
            if (row.type == type)
            {
                const fcm::Postprocessor<3> processor = make();
                EXPECT_EQ(processor.name(), row.name);
                const std::uint64_t expected = row.components == 'p'   ? primal
                                               : row.components == 'r' ? constitutive
                                                                       : std::uint64_t(row.components);
                EXPECT_EQ(processor.num_fields(), expected);
            }
            else if (row.type)
            {
                expect_failure([&] { make(); }, row.condition, row.message);
            }
            else
            {
                // Not available in any analysis: thrown at once, nothing logged.
                LogCapture log;
                try
                {
                    make();
                    // Reached only if nothing was thrown; ADD_FAILURE records this without ending
                    // the loops.
                    ADD_FAILURE() << "no failure";
                }
                catch (const std::runtime_error& error)
                {
                    EXPECT_STREQ(error.what(), row.message);
                }
                EXPECT_TRUE(log.records().empty());
            }
        }
    }
}

// The result follows the request one to one: a repeated field gives a repeated postprocessor
// instead of being merged.
TEST(ResultFields, ListsKeepOrderAndStopAtTheFirstFailure)
{
    const auto solution = solution_of(AnalysisType::THERMAL);
    const auto list = io::make_postprocessors<3>({Field::HEAT_FLUX, Field::TEMPERATURE, Field::HEAT_FLUX},
                                                 solution->model, solution->data);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name(), "heat_flux");
    EXPECT_EQ(list[1].name(), "temperature");
    EXPECT_EQ(list[2].name(), "heat_flux");
    EXPECT_TRUE(io::make_postprocessors<3>({}, solution->model, solution->data).empty());
    // The first field is valid for this analysis, so the exception must come from the second; the
    // caller gets no partial list.
    EXPECT_THROW(io::make_postprocessors<3>({Field::TEMPERATURE, Field::STRAIN}, solution->model, solution->data),
                 std::runtime_error);
}

TEST(ResultFields, VonMisesOnlyOfASixComponentStress)
{
    const auto elastic_solution = solution_of(AnalysisType::LINEAR_ELASTIC);
    const auto thermal_solution = solution_of(AnalysisType::THERMAL);
    const auto& stress = elastic_solution->data.projection;
    const auto& flux = thermal_solution->data.projection;
    // An empty span stands in for the coefficients, which is enough because these postprocessors
    // are not evaluated.
    const util::Span<const double> none;
    EXPECT_EQ(io::make_von_mises_postprocessor<3>(Field::STRESS, stress.location_map.view(), 1, none).name(),
              "Von Mises");
    const std::string message = "incompatible field input for Von-Mises post-processing projection";
    // Three ways to break the precondition follow: a wrong field with the three-component flux
    // map, the right field with that map, and a field that is not projected with the right map.
    // The expected texts are the same for all three.
    expect_failure([&] { io::make_von_mises_postprocessor<3>(Field::HEAT_FLUX, flux.location_map.view(), 1, none); },
                   "needs_projection( field )", message);
    expect_failure([&] { io::make_von_mises_postprocessor<3>(Field::STRESS, flux.location_map.view(), 1, none); },
                   "needs_projection( field )", message);
    expect_failure([&]
                   { io::make_von_mises_postprocessor<3>(Field::DISPLACEMENT, stress.location_map.view(), 1, none); },
                   "needs_projection( field )", message);
    // The magnitude factory wants its own field value; the plain displacement it is computed from
    // is refused.
    expect_failure(
        [&]
        {
            io::make_displacement_magnitude_postprocessor<3>(Field::DISPLACEMENT,
                                                             elastic_solution->data.location_map.solids_map(), 1, none);
        },
        "field == io::Field::DISPLACEMENT_MAGNITUDE", "incompatible field input for displacement magnitude calculation");
    // This case and the next are mirror images: the primal factory refuses a field that needs
    // projection, and the projected factory refuses one that does not.
    expect_failure(
        [&] { io::make_primal_postprocessor<3>(Field::STRESS, "s", stress.location_map.view(), 1, none); },
        "not needs_projection( field )", "incompatible field input for post-processing projection");
    expect_failure(
        [&] { io::make_projected_postprocessor<3>(Field::TEMPERATURE, "t", stress.location_map.view(), 1, none); },
        "needs_projection( field )", "incompatible field input for post-processing projection");
}

// Uniaxial tension: von Mises equals |σ_xx|; the un-projected stress follows the voxel values
// (a voxel of value 0.5 is a material of half the Young's modulus) while the strain does not.
TEST(ResultFields, VonMisesAndUnprojectedStressOfABar)
{
    ScratchFolder folder;
    // 0.3 is Poisson's ratio. With a free lateral contraction it does not change the stress, so F
    // / A still holds.
    const auto bar = solve_file(Bar::model(folder, 0.3), folder);
    // Only the stored voxel values are changed and nothing is solved again. The displacement
    // therefore stays bit for bit the same, while a stress computed from the voxel value is
    // halved.
    const auto half = rebuilt(*bar, [](auto& serialized) { set_voxel_values(serialized, 0.5f); });
    const auto von_mises = bar->make_evaluator(Field::VON_MISES, 0);
    const auto sigma_xx = bar->make_evaluator(Field::STRESS, 0);
    const auto unprojected = bar->make_evaluator(Field::UNPROJECTED_STRESS, 0);
    const auto unprojected_half = half->make_evaluator(Field::UNPROJECTED_STRESS, 0);
    const auto displacement_half = half->make_evaluator(Field::DISPLACEMENT, 0);
    const auto displacement = bar->make_evaluator(Field::DISPLACEMENT, 0);
    // The availability rules of the table apply to evaluators as well, not just to the factory.
    expect_failure([&] { bar->make_evaluator(Field::TEMPERATURE, 0); }, "model.type == io::AnalysisType::THERMAL",
                   "temperature postprocessor can only be specified for thermal analyses");
    // Points near both ends and in the middle, off the axis too, since the stress should be
    // uniform over the whole bar.
    for (const Point& x : {Point{0.3, 0.2, 0.7}, Point{1.9, 0.5, 0.5}, Point{3.6, 0.9, 0.1}})
    {
        EXPECT_NEAR(von_mises(x), std::abs(sigma_xx(x)), 1e-4 * Bar::F);
        EXPECT_NEAR(von_mises(x), Bar::F / Bar::A, 1e-4 * Bar::F);
        EXPECT_NEAR(unprojected(x), Bar::F / Bar::A, 1e-4 * Bar::F);
        // A tighter tolerance than above is possible because both sides share the same strain; the
        // error of the solve cancels and only the factor 0.5 is left.
        EXPECT_NEAR(unprojected_half(x), 0.5 * unprojected(x), 1e-6 * Bar::F);
        EXPECT_EQ(displacement_half(x), displacement(x));
    }
}

} // namespace
