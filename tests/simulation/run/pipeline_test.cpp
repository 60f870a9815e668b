/*
 * Runs whole models through the simulation pipeline and checks what can be seen from outside: the
 * order and wholeness of user log messages, the exceptions for input that cannot be solved, the
 * emptiness of the geometry cache afterwards, and the size of the solution. The models start from
 * one thermal slab that each test alters. Log lines travel from the logger through one callback
 * into a list shared by the tests and guarded by a mutex, so a test that reads the list registers
 * the callback and clears the list first.
 */
#include "../util/log_capture.h"
#include "pipeline_fixtures.h"
#include "quenta/run/log_callbacks.h"
#include "quenta/util/logging.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <variant>

namespace
{

using namespace pipeline_test;

// The smallest model the tests build on: two linear elements along x, with only the left face
// held, at zero. It is returned by value, so a test may change its copy freely. Whoever changes
// the analysis type must also replace the material and the conditions, which are specific to the
// type.
io::Model thermal_slab(const std::string& slab)
{
    io::Model model;
    model.type = io::AnalysisType::THERMAL;
    model.discretization.p = 1;
    model.discretization.n_elements = std::array<std::uint64_t, 3>{2, 1, 1};
    io::Domain domain;
    domain.geometry = slab;
    domain.material = io::HeatConductionDefinition{1.0, 1.0, std::nullopt};
    model.domains = {domain};
    model.boundary_conditions = {condition(io::BoundaryConditionFace::LEFT, 0, io::FixedTemperature{0.0})};
    return model;
}

// Messages reach a registered callback in the logging library's default pattern; one callback
// stays registered for the whole program, so it collects into a shared list.
std::vector<std::string>& delivered()
{
    // A local static is created at first use and lasts until the program ends, as it must for a
    // callback that stays registered beyond the test that added it.
    static std::vector<std::string> lines;
    return lines;
}

// Held around each access to the list from delivered(), since messages are also logged from
// several threads at once.
std::mutex& delivered_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// The registration sits in the initializer of a local static, which the language runs exactly
// once. Every test that needs the callback can therefore call this, in whatever order or selection
// the tests run.
void register_once()
{
    static const bool registered = []
    {
        run::register_user_log_callback(
            [](const std::string& line)
            {
                const std::lock_guard lock(delivered_mutex());
                delivered().push_back(line);
            });
        return true;
    }();
    (void)registered;
}

// The message part of a delivered line: "[date] [user_log] [info] message\n".
std::string message_of(const std::string& line)
{
    // The message is matched with [\s\S]* because a dot does not match a line break, and the echo
    // of the model spans several lines. Only the final line break, added by the pattern, is cut
    // off.
    static const std::regex pattern(R"(^\[[^\]]+\] \[user_log\] \[[a-z]+\] ([\s\S]*)\n$)");
    std::smatch match;
    // A line of another form is returned with a marker instead of being dropped, so the comparison
    // that follows fails and shows the text.
    return std::regex_match(line, match, pattern) ? match[1].str() : "unmatched: " + line;
}

// Follows one run through its log: the first and last message, the build identifier, the sequence
// of stages and the echo of the model.
TEST(Pipeline, UserLogOrderThroughTheCallback)
{
    register_once();
    ScratchFolder folder;
    const std::string slab = (folder / "slab.stl").string();
    write_box(slab, {0, 0, 0}, {2, 1, 1});
    io::Model model = thermal_slab(slab);
    // Fixes the text "running on 2 omp threads" expected below, whatever the machine's own default
    // is.
    model.settings.num_threads = 2;
    {
        // The list may still hold lines from an earlier test.
        const std::lock_guard lock(delivered_mutex());
        delivered().clear();
    }
    run::perform_simulation(model);
    std::vector<std::string> messages;
    {
        const std::lock_guard lock(delivered_mutex());
        for (const std::string& line : delivered())
            messages.push_back(message_of(line));
    }
    ASSERT_FALSE(messages.empty());
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the whole string.
    EXPECT_EQ(messages.front().rfind("simulate", 0), 0u);
    EXPECT_EQ(messages[1],
              "running simulation core version " + std::string(run::detail::get_quenta_commit_hash()));
    // The build identifier: eight hex digits and the commit date.
    EXPECT_TRUE(std::regex_match(
        std::string(run::detail::get_quenta_commit_hash()),
        std::regex(R"([0-9a-f]{8} [A-Z][a-z]{2} [A-Z][a-z]{2} \d{1,2} \d\d:\d\d:\d\d \d{4} [+-]\d{4})")))
        << run::detail::get_quenta_commit_hash();
    // The timers open in the pipeline's order; each closes after it opened.
    const std::vector<std::string> order{"simulate",
                                         "solve",
                                         "running on 2 omp threads",
                                         "preprocess",
                                         "domains transformation and segmentation",
                                         "boundary conditions geometry refinement",
                                         "constraining",
                                         "number of degrees of freedom:      ",
                                         "assembly",
                                         "constrain",
                                         "create linear system solver",
                                         "assemble inertia relief forces",
                                         "solve system",
                                         "postprocess"};
    // Each search starts one past the previous match: "simulate" is found at index 0, so "solve"
    // is looked for from index 1. Other messages may lie in between, but a stage out of order is
    // not found. The starting point also separates labels that share a beginning: "constrain"
    // would match "constraining" too, but is only looked for after "assembly".
    std::size_t position = 0;
    for (const std::string& label : order)
    {
        const auto found =
            std::find_if(messages.begin() + static_cast<std::ptrdiff_t>(position), messages.end(),
                         [&](const std::string& m) { return m.rfind(label, 0) == 0; });
        ASSERT_NE(found, messages.end()) << label;
        position = static_cast<std::size_t>(found - messages.begin()) + 1;
    }
    // The outermost timer opens first and closes last, so the log ends with the label it began
    // with.
    EXPECT_EQ(messages.back().rfind("simulate", 0), 0u);
    // The model echo is the completed model with its version.
    const auto echo = std::find_if(messages.begin(), messages.end(),
                                   [](const std::string& m) { return m.rfind("\n{", 0) == 0; });
    ASSERT_NE(echo, messages.end());
    EXPECT_NE(echo->find("\"version\": \"0.1\""), std::string::npos);
    EXPECT_NE(echo->find("\"n_elements\""), std::string::npos);
}

// Eight threads log 4000 lines at once. The count shows that none is lost or doubled, the pattern
// that none is cut or mixed with another. The order is left open, since it depends on the
// scheduling.
TEST(Pipeline, HeavyLoggingFromThreadsArrivesWhole)
{
    register_once();
    {
        const std::lock_guard lock(delivered_mutex());
        delivered().clear();
    }
#pragma omp parallel for num_threads(8)
    for (int i = 0; i < 4000; ++i)
        util::user_log().info("line {} from thread {} {}", i, omp_get_thread_num(), std::string(64, 'x'));
    const std::lock_guard lock(delivered_mutex());
    // Checked straight after the loop without a flush, so a message has to reach the callback
    // before the logging call returns.
    ASSERT_EQ(delivered().size(), 4000u);
    const std::regex whole(R"(line \d+ from thread \d+ x{64})");
    for (const std::string& line : delivered())
        ASSERT_TRUE(std::regex_match(message_of(line), whole)) << line;
}

TEST(Pipeline, MultiphysicsFileAndFailures)
{
    ScratchFolder folder;
    const std::string slab = (folder / "slab.stl").string();
    write_box(slab, {0, 0, 0}, {2, 1, 1});
    const std::string path = (folder / "pair.json").string();
    std::ofstream(path)
        << R"({"type": "multiphysics", "magnetostatic": {"steady_currents_problem": "a.json", )"
           R"("magnetostatic_problem": "b.json"}})";
    // The two referenced files are refused as they are read; a readable pair needs both files.
    io::Model electric = thermal_slab(slab);
    // Both models of the pair are derived from the thermal slab by exchanging type, material and
    // conditions, so that the referenced files exist and hold complete models.
    electric.type = io::AnalysisType::ELECTRICAL;
    electric.domains[0].material = io::SteadyCurrentDefinition{1.0, 1.0, std::nullopt};
    electric.boundary_conditions = {
        condition(io::BoundaryConditionFace::LEFT, 0, io::ElectricPotential{0.0})};
    io::Model magnetic = electric;
    magnetic.type = io::AnalysisType::MAGNETO_STATIC;
    magnetic.domains[0].material = io::MagnetoStaticDefinition{1.0, 1.0, std::nullopt};
    magnetic.boundary_conditions.clear();
    std::ofstream((folder / "a.json").string()) << io::write_json(io::ModelFile(electric), 1);
    std::ofstream((folder / "b.json").string()) << io::write_json(io::ModelFile(magnetic), 1);
    // The pair refers to its files by bare names, so the test works inside the folder while they
    // are read. The working directory belongs to the whole process and is set back afterwards.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    LogCapture log;
    EXPECT_THROW(run::solve<3>(path), std::bad_variant_access);
    // The pipeline writes its version near the start of a run. Without that line, the pair was
    // refused before any simulation began.
    const bool pipeline_logged = std::any_of(
        log.records().begin(), log.records().end(),
        [](const std::string& r) { return r.find("running simulation core version") != std::string::npos; });
    EXPECT_FALSE(pipeline_logged);
    EXPECT_THROW(run::perform_simulation(path), std::bad_variant_access);
    std::filesystem::current_path(cwd);

    // A failed validation leaves no geometry in the cache.
    io::Model bad = thermal_slab(slab);
    // The third voxel count differs from the other two. This is the only change to the slab, so it
    // is what the validation rejects.
    bad.discretization.n_voxels = {2, 2, 3};
    EXPECT_THROW(run::solve<3>(bad), std::runtime_error);
    EXPECT_TRUE(io::file_cache().empty());

    // Without strong constraints every dof is free.
    io::Model weak = thermal_slab(slab);
    const std::string left = (folder / "left.stl").string();
    write_stl(left, rectangle(0, 0.0, {0, 0}, {1, 1}));
    // A condition on a surface file is imposed weakly and takes no unknowns out of the system, so
    // num_dofs() equals the length of the full coefficient vector.
    weak.boundary_conditions = {condition(left, 0, io::FixedTemperature{1.0})};
    const auto solution = run::solve<3>(weak);
    const auto& members = std::dynamic_pointer_cast<io::Solution<3>>(solution)->data;
    EXPECT_EQ(solution->num_dofs(), members.dofs.size());
    // The projected flux has the degree of the model, 1, and one field for each of its three
    // components.
    EXPECT_EQ(members.projection.degree, 1u);
    EXPECT_EQ(members.projection.location_map.num_fields(), 3u);
}

TEST(Pipeline, ModelsTooLargeForTheMemoryStopBeforeTheyAreAssembled)
{
    // A 10 x 1 x 1 beam from a surface: in 10^9 cells of degree 3 its volume alone fills more
    // cells than any machine holds, refused before the grid is voxelized. The same beam as a
    // field of 100^3 voxels, which tells its filled cells only once voxelized: in as many
    // cells of degree 12 it is voxelized and meshed, and its 10^6 filled cells are refused
    // before they are numbered. Both fail at once, the counts in the message.
    ScratchFolder folder;
    const std::string beam = (folder / "beam.stl").string();
    write_box(beam, {0, 0, 0}, {10, 1, 1});
    io::Denfield field;
    field.lengths = {10, 1, 1};
    field.num_voxels = {100, 100, 100};
    // Every voxel is filled, and with one voxel per cell that makes 100 x 100 x 100 = 1000000
    // cells with material.
    field.is_inside = [](std::array<int, 3>) { return true; };
    field.id = "beam field";
    struct SCase
    {
        io::GeometryReference geometry;
        std::array<std::uint64_t, 3> n_elements;
        std::uint64_t p;
        std::string counts;
    };
    // The degrees of freedom per cell are 3 (p + 1)^3, for three displacement components: 3 x 4^3
    // = 192 for degree 3 and 3 x 13^3 = 6591 for degree 12. The beam fills its whole box, yet the
    // first text names half of the 10^9 cells: the message gives a lower bound.
    const SCase cases[] = {
        {beam,
         {1000, 1000, 1000},
         3,
         "1000 x 1000 x 1000 cells of 1 x 1 x 1 voxels, 500000000 of them with material, of 192 degrees of "
         "freedom each (degree 3)"},
        {field,
         {100, 100, 100},
         12,
         "100 x 100 x 100 cells of 1 x 1 x 1 voxels, 1000000 of them with material, "
         "of 6591 degrees of freedom each (degree 12)"},
    };
    for (const SCase& c : cases)
    {
        io::Model model = thermal_slab(beam);
        model.type = io::AnalysisType::LINEAR_ELASTIC;
        model.domains[0].geometry = c.geometry;
        model.domains[0].material = io::LinearElasticDefinition{1000.0, 0.3, 1.0, std::nullopt};
        model.boundary_conditions.clear();
        for (std::uint8_t k = 0; k < 3; ++k)
            model.boundary_conditions.push_back(
                condition(io::BoundaryConditionFace::LEFT, k, io::FixedDisplacement{0.0}));
        model.discretization.n_elements = c.n_elements;
        model.discretization.n_voxels = {1, 1, 1};
        model.discretization.p = c.p;
        // The lambda runs at once and turns the outcome into text, so a solve that goes through
        // fails the check below with "no failure". Only std::runtime_error is caught: running out
        // of memory throws std::bad_alloc, which escapes and fails the test.
        const std::string failure = [&]
        {
            try
            {
                run::solve<3>(model);
            }
            catch (const std::runtime_error& error)
            {
                return std::string(error.what());
            }
            return std::string("no failure");
        }();
        EXPECT_TRUE(failure.starts_with("the model needs at least ")) << failure;
        EXPECT_NE(failure.find(c.counts), std::string::npos) << failure;
        // A refusal has to empty the geometry cache as well, whether it came before or after the
        // voxelization.
        EXPECT_TRUE(io::file_cache().empty());
    }
}

} // namespace
