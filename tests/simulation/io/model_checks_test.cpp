/*
 * Checks how a model is validated and completed with defaults, comparing the texts of warnings and
 * failures word for word. The validation tests start from one valid elastic bar and change a few
 * members, so an outcome can be traced to that change. Findings take two routes: soft ones go to
 * the log, where a capture must exist before the call, and hard ones are thrown and turned into
 * text by a helper. The memory test passes in its own counts and memory size, and the tests of
 * defaults call the completion directly and inspect the changed model.
 */
#include "../util/log_capture.h"
#include "../util/scratch_folder.h"
#include "../util/stl_fixture.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/model.h"
#include "quenta/io/model_checks.h"
#include "quenta/util/array_math.h"
#include "quenta/util/nifti.h"
#include "quenta/util/voxel_domain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace
{

using namespace quenta;
using namespace quenta::io;

const double inf = std::numeric_limits<double>::infinity();

// The default numbers pass validation without a warning, so a test names only what it wants to be
// wrong. The id is stored as the geometry, and it is the name by which couplings and messages
// refer to the domain.
Domain elastic_domain(const std::string& id, double E = 210000, double nu = 0.3, double rho = 1.0)
{
    Domain domain;
    domain.geometry = id;
    LinearElasticDefinition material;
    material.E = E;
    material.nu = nu;
    material.rho = rho;
    domain.material = material;
    return domain;
}

// Components count from zero. The face defaults to LEFT, the one that held_bar fixes; tests that
// add loads choose another face.
BoundaryCondition face_bc(std::uint8_t component, BoundaryConditionDefinition definition,
                          BoundaryConditionFace face = BoundaryConditionFace::LEFT)
{
    BoundaryCondition bc;
    bc.geometry = face;
    bc.component = component;
    bc.definition = std::move(definition);
    return bc;
}

// An elastic bar held on its left face in all three components.
Model held_bar()
{
    Model model;
    model.type = AnalysisType::LINEAR_ELASTIC;
    // An explicit count keeps set_defaults from deriving one from the geometry, which fails for a
    // surface file such as an STL.
    model.discretization.n_elements = std::array<std::uint64_t, 3>{4, 1, 1};
    model.domains = {elastic_domain("bar.stl")};
    for (std::uint8_t c = 0; c < 3; ++c)
        model.boundary_conditions.push_back(face_bc(c, FixedDisplacement{0.0}));
    return model;
}

// The user-log warnings of a validation.
std::vector<std::string> warnings_of(const Model& model)
{
    // The capture has to exist before validate runs, or the records would be missed.
    LogCapture log;
    validate(model);
    std::vector<std::string> warnings;
    // Only warnings of the user log count, and their prefix is cut off. Lines meant for developers
    // are dropped, so tests about those read the records themselves.
    for (const std::string& record : log.records())
        if (record.starts_with("user_log|warning|"))
            warnings.push_back(record.substr(std::string("user_log|warning|").size()));
    return warnings;
}

// Gives the text of the exception, or "no failure" when the call returns. Tables may use that text
// as the expected outcome, so a row can also state that a call must succeed.
std::string failure_of(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "no failure";
}

TEST(ModelValidation, SoftChecksWarnInOrder)
{
    EXPECT_TRUE(warnings_of(held_bar()).empty());

    // A bare elastic model: one warning per unfixed component, in order.
    Model bare = held_bar();
    // With no conditions left, none of the three displacement components is fixed.
    bare.boundary_conditions.clear();
    const std::vector<std::string> expected_bare{"No fixed-solution boundary condition is defined for the "
                                                 "solution component 0. Fix a solution value to make "
                                                 "the problem solvable.",
                                                 "No fixed-solution boundary condition is defined for the "
                                                 "solution component 1. Fix a solution value to make "
                                                 "the problem solvable.",
                                                 "No fixed-solution boundary condition is defined for the "
                                                 "solution component 2. Fix a solution value to make "
                                                 "the problem solvable."};
    EXPECT_EQ(warnings_of(bare), expected_bare);

    // `warnings` is the complete expected list in order: an extra, missing or swapped warning
    // fails the row. An empty list means that the change must pass silently.
    struct Case
    {
        std::string name;
        std::function<void(Model&)> change;
        std::vector<std::string> warnings;
    };
    // The first rows sit on both sides of a limit. A Poisson coefficient of 0 passes while -1e-14
    // warns, and a modulus of 1e-14 passes while 1e-15 warns. Numbers are printed with few digits,
    // so 0.5000001 appears as 0.5 in its message.
    const std::vector<Case> cases{
        {"nu 0", [](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).nu = 0.0; }, {}},
        {"nu 0.5000001",
         [](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).nu = 0.5000001; },
         {"Material Poisson coefficient 0.5 is invalid"}},
        {"nu -1e-14",
         [](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).nu = -1e-14; },
         {"Material Poisson coefficient -1e-14 is invalid"}},
        {"E 1e-15",
         [](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).E = 1e-15; },
         {"Material Young's modulus 1e-15 is invalid"}},
        {"E 1e-14", [](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).E = 1e-14; }, {}},
        {"E negative", [](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).E = -5; }, {}},
        {"empty ids",
         [](Model& m) {
             // Three domains with one empty id among them give three lines, so the number of lines
             // is not the number of empty ids.
             m.domains = {elastic_domain("a.stl"), elastic_domain(""), elastic_domain("c.stl")};
         },
         {"One of the domains has empty id ", "One of the domains has empty id ",
          "One of the domains has empty id "}},
        {"repeated ids",
         [](Model& m) {
             // The message counts the domains sharing the id, and it comes once for each of the
             // two.
             m.domains = {elastic_domain("a.stl"), elastic_domain("a.stl")};
         },
         {"The domain id: a.stl has been used for 2 different domains.",
          "The domain id: a.stl has been used for 2 different domains."}},
        {"zero elements",
         [](Model& m) {
             // Zero elements on an axis only warn here, whereas zero voxels per element throw in
             // the hard checks. The message names the axis by its position: index 1 is Y.
             m.discretization.n_elements = std::array<std::uint64_t, 3>{4, 0, 1};
         },
         {"0 is an invalid number of elements along Y direction. The value must be non-zero positive."}},
        {"cg tolerance",
         [](Model& m) {
             // Both members are bad and both are reported, the tolerance first; one finding does
             // not end the checks.
             m.solver.method = DCGSolver{-0.1, 0};
         },
         {"conjugate gradient tolerance is not positive [-0.100000]",
          "conjugate gradient maximum number of iteration is not positive [0]"}},
        {"igl threads",
         [](Model& m) { m.settings.igl_num_threads = 0; },
         {"igl num threads is not positive [0]"}},
        {"elastic support with the displacement",
         [](Model& m) {
             // An elastic support counts as holding its component: it replaces the fixed
             // displacement of component 1 and no warning follows. The total force in the next row
             // does not count, so component 0 is reported as unfixed.
             m.boundary_conditions[1].definition = ElasticSupportDefinition{0.0, 5.0};
         },
         {}},
        {"total force fixes nothing",
         [](Model& m) { m.boundary_conditions[0].definition = TotalForce{1.0}; },
         {"No fixed-solution boundary condition is defined for the solution component 0. Fix a solution "
          "value to "
          "make the problem solvable."}},
    };
    for (const Case& c : cases)
    {
        // A fresh bar for each row, so that changes do not pile up.
        Model model = held_bar();
        c.change(model);
        EXPECT_EQ(warnings_of(model), c.warnings) << c.name;
    }
}

// A constant body force of three numbers in a thermal model: the kind warning, only the first
// number checked, and the developer-only line about the components applied.
TEST(ModelValidation, SourceTermLines)
{
    Model model = held_bar();
    model.type = AnalysisType::THERMAL;
    // Material and condition are switched to the thermal kind too, which leaves the source term as
    // the one thing that does not fit.
    model.domains[0].material = HeatConductionDefinition{1, 1, std::nullopt};
    model.boundary_conditions = {face_bc(0, FixedTemperature{0.0})};
    // The infinity sits at index 1, beyond the single thermal component, so validation must not
    // throw. In the elastic model of the hard checks an infinite third number is refused, because
    // three components apply there.
    model.source_term = SourceTerms(SourceTerm<BodyForce>(ConstantSource(std::array<double, 3>{1, inf, 0})));
    LogCapture log;
    validate(model);
    std::vector<std::string> lines;
    // Cuts off the name of the log and keeps the level, so the lines can be compared whichever log
    // they went to.
    for (const std::string& record : log.records())
        if (record.find("source term") != std::string::npos)
            lines.push_back(record.substr(record.find('|')));
    const std::vector<std::string> expected{
        "|warning|failed assertion: model.type matches the source term",
        "|warning|The body force source term does not fit the simulation type",
        "|warning|only the first 1 source term components (out of 3) will be applied"};
    EXPECT_EQ(lines, expected);
    // The previous comparison ignored the log name, so this one makes sure that the line about
    // applied components did not reach the user log.
    EXPECT_EQ(std::count_if(log.records().begin(), log.records().end(),
                            [](const std::string& r) {
                                return r.starts_with("user_log|") &&
                                       r.find("only the first") != std::string::npos;
                            }),
              0);
}

TEST(ModelValidation, HardChecks)
{
    // `message` is the whole text of the exception. A change that validation accepts yields "no
    // failure" and so fails its row.
    struct Case
    {
        std::string name;
        std::function<void(Model&)> change;
        std::string message;
    };
    // Builds a change that sets the Poisson coefficient. The value is captured by copy because the
    // returned function runs long after this call has ended. In the rows, 0.5 + 1e-16 rounds to
    // the next double above 0.5, so an exact comparison with 0.5 would miss it; it must be refused
    // like 0.5 itself, while 0.5000001 merely warns in the soft checks.
    const auto nu = [](double value)
    { return [value](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).nu = value; }; };
    // Conditions are numbered from zero in the messages: the infinite load is appended after the
    // three held components and is therefore condition 3. NaN needs its own rows because it
    // compares false with both limits of a range.
    const std::vector<Case> cases{
        {"eigenvalue type", [](Model& m) { m.type = AnalysisType::EIGENVALUE; },
         "invalid analysis type encountered"},
        {"invalid face", [](Model& m) { m.boundary_conditions[2].geometry = BoundaryConditionFace::INVALID; },
         "Invalid face type specified for boundary condition 2"},
        {"component",
         [](Model& m)
         {
             // A thermal model has one component, number 0, so 1 is the first number out of range.
             // The material changes along with the type, or the model would also have a material
             // mismatch.
             m.type = AnalysisType::THERMAL;
             m.domains[0].material = HeatConductionDefinition{1, 1, std::nullopt};
             m.boundary_conditions = {face_bc(1, FixedTemperature{1.0})};
         },
         " Boundary condition 0: component number is out of range."},
        {"inertia relief with a constraint",
         [](Model& m)
         {
             // A single fixed component is enough to clash with inertia relief.
             m.inertia_relief = InertiaRelief{};
             m.boundary_conditions = {face_bc(2, FixedDisplacement{0.0})};
         },
         "Inertia relief is not implemented for partially-constrained systems"},
        {"coupling domain",
         [](Model& m) {
             // The second id is a real domain and only the first is unknown, so the message must
             // name x.stl.
             m.couplings = {CouplingDefinition{"x.stl", "bar.stl", "i.stl", {}}};
         },
         "Domain x.stl in coupling definition does not match any domain id"},
        {"coupling fields",
         [](Model& m) {
             // The three fields are distinct and within range; only their order is wrong.
             m.couplings = {CouplingDefinition{"bar.stl", "bar.stl", "i.stl", {0, 2, 1}}};
         },
         "The fields chosen for the coupling of domain bar.stl to domain bar.stl are invalid. For the "
         "specified "
         "simulation type they must be 3 separated fields in sorted order."},
        {"pardiso core mode",
         [](Model& m) { m.solver.method = PardisoSolver{PardisoSolver::CoreMode::Invalid}; },
         R"(invalid option entered for Intel MKL Pardiso solver core mode (valid options are "memory_only", "memory_disk_hybrid", "disk_mostly"))"},
        // Mended: each of these crashed the assembly or solved into a silent wrong result.
        {"material kind",
         [](Model& m) {
             // The type stays linear elastic and only the material changes.
             m.domains[0].material = HeatConductionDefinition{1, 1, std::nullopt};
         },
         "The simulation type mismatches the material (heat conduction) assigned to domain \"bar.stl\""},
        {"zero voxels",
         [](Model& m) {
             // These counts are also unequal, yet the message is about the zero, so the check for
             // zero has to come before the one for equal counts.
             m.discretization.n_voxels = {2, 0, 2};
         },
         "0 is an invalid number of voxels along Y direction. The value must be non-zero positive."},
        {"unequal voxels",
         [](Model& m) {
             // Every count is positive here, which gets past the zero check and reaches the one
             // for equality.
             m.discretization.n_voxels = {2, 2, 4};
         },
         "the cell quadrature needs equal voxel counts per element on all axes, but n_voxels is (2, 2, 4)"},
        {"infinite modulus",
         [](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).E = inf; },
         "Material Young's modulus inf is invalid"},
        {"NaN density",
         [](Model& m) { std::get<LinearElasticDefinition>(m.domains[0].material).rho = std::nan(""); },
         "Material density nan is invalid"},
        {"NaN nu", nu(std::nan("")), "Material Poisson coefficient nan is invalid"},
        {"nu 0.5", nu(0.5),
         "Material Poisson coefficient 0.5 is invalid: a Poisson coefficient of 0.5 (incompressible) cannot "
         "be solved"},
        {"nu 0.5 + 1e-16", nu(0.5 + 1e-16),
         "Material Poisson coefficient 0.5 is invalid: a Poisson coefficient of 0.5 (incompressible) cannot "
         "be solved"},
        {"infinite gravity",
         [](Model& m) {
             m.gravity = ConstantSource(std::array<double, 3>{0, inf, 0});
         },
         "gravity is not finite [inf]"},
        {"infinite load",
         [](Model& m)
         { m.boundary_conditions.push_back(face_bc(0, TotalForce{inf}, BoundaryConditionFace::RIGHT)); },
         "Boundary condition 3 has a value that is not finite [inf]"},
        {"infinite body force",
         [](Model& m) {
             // All three numbers apply in an elastic model, so an infinity in the last one is
             // found.
             m.source_term =
                 SourceTerms(SourceTerm<BodyForce>(ConstantSource(std::array<double, 3>{0, 0, -inf})));
         },
         "-inf is not a valid source term value"},
        {"region source component",
         [](Model& m)
         {
             // Three fields are numbered 0 to 2, so component 3 is one past the end. Type and
             // material are changed together to keep the rest of the model consistent.
             m.type = AnalysisType::MAGNETO_STATIC;
             m.domains[0].material = MagnetoStaticDefinition{1, 1, std::nullopt};
             CurrentDensity c;
             c.geometry = std::string("r.nii");
             c.component = 3;
             c.value = 1.0;
             m.source_term = SourceTerms(SourceTerm<CurrentDensity>(std::vector<CurrentDensity>{c}));
         },
         "the source term on 'r.nii' loads component 3, but the analysis has 3 field(s)"},
        {"body forces on subdomains",
         [](Model& m) { m.source_term = SourceTerms(SourceTerm<BodyForce>(std::vector<BodyForce>{})); },
         "body forces on subdomains are not available yet"},
    };
    for (const Case& c : cases)
    {
        Model model = held_bar();
        c.change(model);
        EXPECT_EQ(failure_of([&] { validate(model); }), c.message) << c.name;
    }
}

TEST(ModelValidation, SolveThatCannotFitTheMemoryIsRefusedWithItsCounts)
{
    // The bound, by hand: per voxel 16 bytes, per cell 8, per filled cell 40 per dof plus the
    // dofs squared; a linear elastic cell of degree 1 has 3 x 2^3 = 24 dofs.
    Model model = held_bar();
    // 10 x 4 x 2 gives 80 cells, and 2 x 2 x 2 voxels in each gives 640 voxels. The grid alone
    // takes 640 x 16 + 80 x 8 = 10880 bytes. With all 80 cells filled, 80 x (960 + 576) = 122880
    // bytes are added.
    model.discretization.n_elements = std::array<std::uint64_t, 3>{10, 4, 2};
    model.discretization.n_voxels = {2, 2, 2};
    EXPECT_EQ(estimate_solve_bytes(model, 0), 80u * 8 * 16 + 80 * 8);
    EXPECT_EQ(estimate_solve_bytes(model, 80), 80u * 8 * 16 + 80 * 8 + 80 * (24 * 40 + 24 * 24));
    // Thermal fields carry one component; degree 3 has 4^3 shape functions per component.
    model.type = AnalysisType::THERMAL;
    model.discretization.p = 3;
    // The difference of the two estimates cancels the grid part and leaves the cost of one filled
    // cell: 64 x 40 + 64 x 64 = 6656 bytes.
    EXPECT_EQ(estimate_solve_bytes(model, 1) - estimate_solve_bytes(model, 0), 64u * 40 + 64 * 64);

    // `filled` is the number of cells with material. `failure` is only the beginning of the
    // expected text, so a row may leave out the rest of a long message.
    struct SCase
    {
        std::array<std::uint64_t, 3> n_elements;
        std::uint64_t p, filled;
        std::string failure;
    };
    // 8 x 2^30 bytes is 8589934592, which the messages show as 8.6 GB because they count 10^9
    // bytes to the GB.
    const std::uint64_t memory = 8ull << 30;
    // In the second row, 10^9 cells of one voxel take 24 bytes each, 24 GB together. Each filled
    // cell has 3 x 4^3 = 192 degrees of freedom and takes 192 x 40 + 192 x 192 = 44544 bytes,
    // 22272 GB for 5 x 10^8 cells, so 22296 GB in all. The last row has 2^81 cells: a wrapped
    // 64-bit product would be 0 and seem to fit, so the estimate must stop at the largest 64-bit
    // value, about 18446744073.7 GB.
    const SCase cases[] = {
        {{20, 2, 2}, 3, 80, "no failure"},
        {{1000, 1000, 1000},
         3,
         500000000,
         "the model needs at least 22296.0 GB of memory, more than the 8.6 GB installed: "
         "1000 x 1000 x 1000 cells of 1 x 1 x 1 voxels, 500000000 of them with material, "
         "of 192 degrees of freedom each (degree 3); lower n_elements, n_voxels or p"},
        // The grid alone: 10^12 voxels.
        {{10000, 10000, 10000},
         1,
         0,
         "the model needs at least 24000.0 GB of memory, more than the 8.6 GB installed: "
         "10000 x 10000 x 10000 cells of 1 x 1 x 1 voxels, 0 of them with material, "
         "of 24 degrees of freedom each (degree 1); lower n_elements, n_voxels or p"},
        // Counts whose product passes 64 bits.
        {{1ull << 40, 1ull << 40, 2}, 1, 1, "the model needs at least 18446744073.7 GB of memory"},
    };
    for (const SCase& c : cases)
    {
        Model m = held_bar();
        m.discretization.n_elements = c.n_elements;
        // One voxel per cell makes the voxel count equal to the cell count.
        m.discretization.n_voxels = {1, 1, 1};
        m.discretization.p = c.p;
        // The memory size is an argument, so the result does not depend on the machine running the
        // test.
        const std::string failure = failure_of([&] { check_solve_fits(m, c.filled, memory); });
        EXPECT_TRUE(failure.starts_with(c.failure)) << failure;
    }
}

TEST(ModelDefaults, ElementCounts)
{
    // Declared before the cache guard and therefore destroyed after it: the cache is emptied while
    // the folder object still exists.
    ScratchFolder scratch;
    // The element counts read the geometry files into the process-wide cache: emptied on the way out.
    const FileCacheGuard cache;
    const std::string image = (scratch / "block.nii").string();
    // A completely filled box of 10 x 5 x 2 with 100 x 50 x 20 voxels, so a voxel measures 0.1
    // along each axis.
    util::dump_to_nifti(
        *util::make_voxel_domain({0, 0, 0}, {10, 5, 2}, {100, 50, 20}, [](int, int, int) { return true; }),
        image);
    Model model;
    model.type = AnalysisType::LINEAR_ELASTIC;
    model.domains = {elastic_domain(image)};
    // Counts are rounded up so that the elements cover the whole image. With 30 voxels per
    // element, 100 / 30 = 3.3 becomes 4, 50 / 30 = 1.7 becomes 2 and 20 / 30 = 0.7 becomes 1.
    const struct
    {
        std::uint64_t n_voxels;
        std::array<std::uint64_t, 3> elements;
    } table[] = {{10, {10, 5, 2}}, {30, {4, 2, 1}}};
    for (const auto& row : table)
    {
        model.discretization.n_voxels = {row.n_voxels, row.n_voxels, row.n_voxels};
        // 100 voxels of 0.1 make 10.000000000000002 element lengths of 10 voxels: still 10.
        EXPECT_EQ(get_default_num_elements<3>(model), row.elements) << row.n_voxels;
    }
    // A count given in the model wins over the image, which would still give 4, 2, 1 with the 30
    // voxels left from the last row.
    model.discretization.n_elements = std::array<std::uint64_t, 3>{4, 4, 4};
    EXPECT_EQ(get_default_num_elements<3>(model), (std::array<std::uint64_t, 3>{4, 4, 4}));

    // A surface file (one triangle) fixes no voxel grid.
    const std::string surface = (scratch / "bar.stl").string();
    // The nine numbers are the three corners of the triangle.
    stl_fixture::write_stl(surface, {{0, 0, 0, 1, 0, 0, 0, 1, 0}});
    Model surfaces = held_bar();
    surfaces.domains = {elastic_domain(surface)};
    // held_bar sets a count, which has to go before a default is looked for.
    surfaces.discretization.n_elements.reset();
    EXPECT_EQ(failure_of([&] { set_defaults(surfaces); }),
              "n_elements must be specified when simulating non-voxelized domains");
    // Without domains there is no geometry to ask, and the failure has its own text.
    surfaces.domains.clear();
    EXPECT_EQ(failure_of([&] { set_defaults(surfaces); }),
              "cannot compute the default number of elements without any domain");
}

TEST(ModelDefaults, CompletionAndRemoval)
{
    Model model = held_bar();
    // The empty field list is to be filled with the three displacement components in sorted order.
    model.couplings = {CouplingDefinition{"bar.stl", "bar.stl", "i.stl", {}}};
    ProbePostprocessing probe;
    // The probe names no domain. With a single domain in the model the choice is clear, and
    // set_defaults fills it in.
    model.postprocessing_entities = {PostprocessingEntity{"probe", {}, probe}};
    Rbe2Definition rbe2;
    rbe2.interface_path = "tie.stl";
    // The first axis is zero and has to be derived from the other two: Y cross Z gives X. The
    // lengths 2 and 3 must come out as 1.
    rbe2.coordinate_system = CoordinateSystem{{0, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    model.rbe2 = {rbe2};
    // The formula is the text "0" and not the number 0. It is not evaluated, so this condition
    // must survive the removal of zero loads.
    const BoundaryCondition formula = face_bc(0, TotalForce{std::string("0")}, BoundaryConditionFace::RIGHT);
    // Placed between the held components, so that the removal has to close a gap in the middle
    // without disturbing the order.
    model.boundary_conditions.insert(model.boundary_conditions.begin() + 1,
                                     face_bc(0, TotalForce{0.0}, BoundaryConditionFace::RIGHT));
    model.boundary_conditions.push_back(face_bc(1, NormalFluxPerUnitArea{0.0}, BoundaryConditionFace::TOP));
    model.boundary_conditions.push_back(formula);
    // The list now holds seven conditions: three displacements, two numeric zero loads, the
    // formula and the infinite load. Removing the two zeros leaves five, with the formula at index
    // 3 and the infinite load at index 4.
    model.boundary_conditions.push_back(face_bc(2, TotalForce{inf}, BoundaryConditionFace::TOP));

    LogCapture log;
    set_defaults(model);
    EXPECT_EQ(model.couplings[0].fields, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(std::get<ProbePostprocessing>(model.postprocessing_entities[0].definition).domain, "bar.stl");
    EXPECT_EQ(model.rbe2[0].id, "tie.stl");
    EXPECT_EQ(model.rbe2[0].domain, "bar.stl");
    EXPECT_EQ(model.rbe2[0].coordinate_system.axis_0, (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(model.rbe2[0].coordinate_system.axis_2, (std::array<double, 3>{0, 0, 1}));
    // The zero loads go, in order; the displacements, the formula and the infinite load stay.
    ASSERT_EQ(model.boundary_conditions.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<FixedDisplacement>(model.boundary_conditions[1].definition));
    EXPECT_TRUE(std::holds_alternative<TotalForce>(model.boundary_conditions[3].definition));
    EXPECT_TRUE(std::holds_alternative<std::string>(
        std::get<TotalForce>(model.boundary_conditions[3].definition).total_force));
    EXPECT_EQ(std::get<double>(std::get<TotalForce>(model.boundary_conditions[4].definition).total_force),
              inf);
    const std::vector<std::string> expected{
        "user_log|info|using kinematic-point coordinate system(1, 0, 0),  (0, 1, 0),  (0, 0, 1).",
        "user_log|info|Removed 2 insignificant conditions (zero-force or zero-flux conditions)."};
    // The whole log is compared without a filter, so an unexpected line of any kind fails here.
    EXPECT_EQ(log.records(), expected);

    // Again: nothing more to do, the axes only logged once more.
    const Model once = model;
    set_defaults(model);
    EXPECT_EQ(model.boundary_conditions.size(), once.boundary_conditions.size());
    EXPECT_EQ(model.couplings[0].fields, once.couplings[0].fields);

    // Axis completion and its failures and warnings.
    struct Axes
    {
        CoordinateSystem given;
        std::string outcome;
    };
    // In the first row the dot product of the first two axes is 1, which only warns, and the axes
    // are still normalised. The second shows that a length other than 1 is no reason to warn. In
    // the third two axes are zero, so no cross product can supply the missing ones.
    const std::vector<Axes> table{
        {{{1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, "user_log|warning|axes are not orthogonal"},
        {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, ""},
        {{{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "axis_1 (0, 0, 0) is zero"},
    };
    for (const Axes& row : table)
    {
        CoordinateSystem axes = row.given;
        // A new capture for each row keeps the warning of one row out of the next.
        LogCapture capture;
        const std::string failure = failure_of([&] { complete_coordinate_system(model, axes); });
        if (row.outcome.ends_with("is zero"))
        {
            EXPECT_EQ(failure, row.outcome);
            // A refused system has no completed axes to look at.
            continue;
        }
        std::string warning;
        for (const std::string& record : capture.records())
            if (record.starts_with("user_log|warning|"))
                warning = record;
        EXPECT_EQ(warning, row.outcome);
        // Dividing by a length such as the square root of 2 rounds, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(util::norm(axes.axis_1), 1.0, 1e-15);
    }

    Model two = held_bar();
    // A second domain makes an omitted domain ambiguous, so the defaults that were filled in above
    // must now fail.
    two.domains.push_back(elastic_domain("other.stl"));
    // The local definition still has no domain, because set_defaults completed the copy held by
    // the first model.
    two.rbe2 = {rbe2};
    EXPECT_EQ(failure_of([&] { set_defaults(two); }), "Domain is not specified in rbe2 kinematic point");
    // Removed so that the next call gets past the kinematic points and reaches the probe.
    two.rbe2.clear();
    two.postprocessing_entities = {PostprocessingEntity{"probe", {}, probe}};
    EXPECT_EQ(failure_of([&] { set_defaults(two); }),
              "The domain must be specified in probe postprocessing there are multiple domains");
}

} // namespace
