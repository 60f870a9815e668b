/*
 * Checks that a solved analysis survives the trip to disk and back, and that bad files and failed
 * saves end in exceptions. Small slab and bar models are solved in a scratch folder, written with
 * to_file or turned into bytes by file_bytes, and read back through make_solution or load_bytes.
 * Damage is done at two levels: on the io::v1 records before they are encoded, where a single
 * field can be broken on purpose, and on the encoded bytes themselves. The last test lowers the
 * file size limit of the whole process, so it restores the limit before it asserts anything.
 */
#include "quenta/io/model_file.h"
#include "quenta/io/named_location_map.h"
#include "solution_fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#include <sys/resource.h>

namespace
{

using namespace solution_test;
using io::Field;

// Gives the file content in memory. SaveAndLoadARealSolve checks that to_file writes exactly these
// bytes, so the other tests can work on the string instead of a file.
std::string file_bytes(const io::Solution<3>& solution)
{
    std::ostringstream stream;
    io::serialize(stream, solution);
    return stream.str();
}

// Decodes through the same deserialize template as a typed load but returns the abstract
// interface, so callers are held to the public queries. Exceptions from decoding pass through
// unchanged; the corruption tests depend on their types.
std::shared_ptr<io::AbsSolution<3>> load_bytes(const std::string& bytes)
{
    std::istringstream stream(bytes);
    return std::make_shared<io::Solution<3>>(io::deserialize<io::Solution<3>>(stream));
}

// A bar with a rigid body element, so that both blocks of the numbering hold ids.
std::shared_ptr<io::Solution<3>> bar_with_rbe2(const ScratchFolder& folder)
{
    // Bar::model has to run first: it also writes end.stl, which the rigid body element names as
    // its interface below.
    io::Model model = Bar::model(folder, 0.3);
    io::Rbe2Definition tip;
    tip.location = {Bar::L, 0.5, 0.5};
    tip.interface_path = (folder / "end.stl").string();
    tip.id = "tip";
    tip.coordinate_system = io::identity_coordinate_system();
    model.rbe2 = {tip};
    // Removes the last condition of Bar::model, the total force on the end face. Bar::F enters
    // through the first value of the rigid body element instead, so the end face is not loaded
    // twice.
    model.boundary_conditions.pop_back();
    model.rbe2[0].dof_values[0] = Bar::F;
    return solve_file(model, folder);
}

// The ASSERT checks return from this helper only, not from the calling test. They stand where a
// mismatch would make the following loop index past the end of the shorter solution.
void expect_equal_solutions(const io::Solution<3>& a, const io::Solution<3>& b)
{
    // The models are compared through their JSON text, so a difference in any field that
    // write_json emits shows up here.
    EXPECT_EQ(io::write_json(io::ModelFile(a.model), -1), io::write_json(io::ModelFile(b.model), -1));
    ASSERT_EQ(a.data.voxelizations.num_subdomains(), b.data.voxelizations.num_subdomains());
    for (std::uint64_t i = 0; i < a.data.voxelizations.num_subdomains(); ++i)
    {
        const auto& da = a.data.voxelizations.domain(i);
        const auto& db = b.data.voxelizations.domain(i);
        EXPECT_EQ(da.grid().origin(), db.grid().origin());
        EXPECT_EQ(da.grid().lengths(), db.grid().lengths());
        EXPECT_EQ(da.grid().num_cells(), db.grid().num_cells());
        // ASSERT inside the cell loop stops at the first differing voxel; EXPECT would print one
        // failure for each cell.
        for (std::uint64_t k = 0; k < da.grid().flat_num_cells(); ++k)
            ASSERT_EQ(da.value(k), db.value(k));
    }
    const auto& ma = a.data.location_map.get_location_map();
    const auto& mb = b.data.location_map.get_location_map();
    // The overload of std::equal with four iterators also compares the lengths, so a map that is
    // merely a prefix of the other does not pass.
    EXPECT_TRUE(std::equal(ma.begin(), ma.end(), mb.begin(), mb.end()));
    EXPECT_EQ(a.data.location_map.num_dofs(), b.data.location_map.num_dofs());
    EXPECT_EQ(a.data.location_map.solids_map().num_fields(), b.data.location_map.solids_map().num_fields());
    EXPECT_EQ(a.data.location_map.rbe2s_map().size(), b.data.location_map.rbe2s_map().size());
    EXPECT_EQ(a.data.dofs, b.data.dofs);
    EXPECT_EQ(a.data.projection.values, b.data.projection.values);
    EXPECT_EQ(a.data.projection.location_map.vector(), b.data.projection.location_map.vector());
    EXPECT_EQ(a.data.projection.location_map.num_fields(), b.data.projection.location_map.num_fields());
    EXPECT_EQ(a.data.projection.degree, b.data.projection.degree);
    // The assemblies are compared by their number of grids and the element count of each grid, not
    // entry by entry.
    ASSERT_EQ(a.data.mesh_assembly.num_grids(), b.data.mesh_assembly.num_grids());
    for (std::uint64_t i = 0; i < a.data.mesh_assembly.num_grids(); ++i)
        EXPECT_EQ(a.data.mesh_assembly.domain(i).sparsity().num_elements(),
                  b.data.mesh_assembly.domain(i).sparsity().num_elements());
}

TEST(SolutionFiles, SaveAndLoadARealSolve)
{
    ScratchFolder folder;
    const auto saved = bar_with_rbe2(folder);
    const auto path = folder / "bar.kv";
    saved->to_file(path);
    const std::string bytes = read_bytes(path);
    EXPECT_EQ(bytes, file_bytes(*saved));
    // The explicit length 4 is needed because the literal contains zero bytes; without it the
    // string would end after "Kv" and the comparison would fail.
    EXPECT_EQ(bytes.substr(0, 4), std::string("Kv\x00\x00", 4));

    const auto loaded_interface = io::make_solution(path);
    // make_solution returns the interface, while the comparison needs the data and model members
    // of the concrete class. A file that loaded as some other type gives null here and stops the
    // test.
    const auto loaded = std::dynamic_pointer_cast<io::Solution<3>>(loaded_interface);
    ASSERT_TRUE(loaded);
    expect_equal_solutions(*saved, *loaded);
    // Every query answers alike.
    EXPECT_EQ(loaded->num_dofs(), saved->num_dofs());
    // Results are compared with exact equality, not a tolerance: the loaded solution holds the
    // same doubles, so the same arithmetic must give the same bits. The two points lie near the
    // left and the right end of the bar.
    for (const Field field : {Field::DISPLACEMENT, Field::STRESS, Field::VON_MISES, Field::UNPROJECTED_STRESS})
    {
        const auto a = saved->make_evaluator(field, 0);
        const auto b = loaded->make_evaluator(field, 0);
        for (const Point& x : {Point{0.3, 0.2, 0.7}, Point{3.9, 0.5, 0.5}})
            EXPECT_EQ(a(x), b(x));
        EXPECT_EQ(saved->get_range(field, 0), loaded->get_range(field, 0));
    }
    EXPECT_EQ(saved->compute_domain_integral(Field::STRESS), loaded->compute_domain_integral(Field::STRESS));
    EXPECT_EQ(saved->rigid_body_element("tip")->displacement(), loaded->rigid_body_element("tip")->displacement());
    EXPECT_EQ(saved->rigid_body_element("tip")->rotation(), loaded->rigid_body_element("tip")->rotation());
    // Saved again: the same bytes.
    loaded->to_file(folder / "again.kv");
    // Equal bytes after a second save show that loading dropped nothing the format stores and that
    // encoding is deterministic.
    EXPECT_EQ(read_bytes(folder / "again.kv"), bytes);
    // Appended bytes change nothing.
    expect_equal_solutions(*saved, dynamic_cast<const io::Solution<3>&>(*load_bytes(bytes + "tail")));
}

// How each corruption of a real file fails: the exception's type and text, in the order of the
// checks.
TEST(SolutionFiles, CorruptedFiles)
{
    ScratchFolder folder;
    const auto saved = solve_file(Slab::model(folder), folder);
    using Records = io::v1::SerializedSolution;
    // Reads the model's JSON text out of the records. std::get throws if the record holds another
    // alternative, so this works only before a case has replaced the model.
    const auto text_of = [](const Records& records)
    { return std::get<io::v1::ContainerWrapper<std::string>>(records.model).container; };
    // Parses the stored model, lets the callback edit the JSON and wraps the new text as a record.
    // The caller assigns the result; the records passed in stay unchanged.
    const auto model_with = [&](const Records& records, const std::function<void(nlohmann::json&)>& change)
    {
        nlohmann::json j = nlohmann::json::parse(text_of(records));
        change(j);
        return io::v1::ContainerWrapper<std::string>(j.dump());
    };
    // The three exception types are caught separately because std::bad_variant_access and
    // std::bad_optional_access do not derive from std::runtime_error.
    enum Kind
    {
        Runtime,
        BadVariant,
        BadOptional
    };
    // One way to break the records and the failure it must cause. A null message means that only
    // the exception type is checked, as for the two standard exceptions, whose text depends on the
    // library.
    struct Case
    {
        const char* what;
        std::function<void(Records&)> change;
        Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"model placeholder", [](Records& r) { r.model = io::v1::Placeholder{}; }, BadVariant, nullptr},
        {"empty model", [](Records& r) { r.model = io::v1::ContainerWrapper<std::string>(std::string()); }, Runtime,
         "Could not parse json string: string is empty."},
        {"multiphysics model",
         [&](Records& r)
         {
             // Its side files are never opened.
             r.model = model_with(r,
                                  [](nlohmann::json& j)
                                  {
                                      j["type"] = "multiphysics";
                                      j["magnetostatic"] = {{"steady_currents_problem", "/dev/zero"},
                                                            {"magnetostatic_problem", "/dev/zero"}};
                                  });
         },
         BadVariant, nullptr},
        {"model without n_elements",
         [&](Records& r)
         { r.model = model_with(r, [](nlohmann::json& j) { j["discretization"].erase("n_elements"); }); },
         BadOptional, nullptr},
        {"voxelizations placeholder", [](Records& r) { r.voxelizations = io::v1::Placeholder{}; }, Runtime,
         "unknown data type encountered"},
        {"solids placeholder before dofs placeholder",
         [](Records& r)
         {
             // Both records are broken at once to pin the order of the checks: the message about
             // solid meshes must win over the one the dofs placeholder gives alone in the next
             // case.
             r.solids = io::v1::Placeholder{};
             r.dofs = io::v1::Placeholder{};
         },
         Runtime, "unknown options encountered for solid meshes"},
        {"dofs placeholder", [](Records& r) { r.dofs = io::v1::Placeholder{}; }, Runtime,
         "unknown data type encountered"},
        {"projection placeholder", [](Records& r) { r.projected_solution = io::v1::Placeholder{}; }, Runtime,
         "unknown data type encountered"},
        {"numbering placeholder", [](Records& r) { r.block_location_map = io::v1::Placeholder{}; }, Runtime,
         "unknown data type encountered"},
        {"basis placeholder", [](Records& r) { r.solids = io::v1::DefaultSolidFromVoxels{io::v1::Placeholder{}}; },
         Runtime, "unknown data type encountered"},
        {"three blocks",
         [](Records& r)
         {
             // Only the block list grows; the ids stay as they were. The error is therefore about
             // the number of blocks, not about the length of the map.
             auto& map = std::get<io::v1::SerializedBlockLocationMap>(r.block_location_map);
             map.blocks.container.push_back({0, 1, 1});
         },
         Runtime, "unexpected number of location map blocks encountered"},
        {"one id too few",
         [](Records& r)
         { std::get<io::v1::SerializedBlockLocationMap>(r.block_location_map).location_map.container.pop_back(); },
         Runtime, "unexpected location map length encountered"},
        {"a block of 2^60 ids",
         [](Records& r)
         {
             // The claimed count is far beyond the ids stored. It must end in the same length
             // message as a single missing id, not in an attempt to allocate or read that many.
             std::get<io::v1::SerializedBlockLocationMap>(r.block_location_map).blocks.container[1].num_ids =
                 std::uint64_t{1} << 60;
         },
         Runtime, "unexpected location map length encountered"},
        // The checks of a loaded file beyond the format's.
        {"a value missing in a voxel domain",
         [](Records& r)
         {
             // The slab has 4 x 1 x 1 elements of 2 x 2 x 2 voxels, that is 8 x 2 x 2 = 32 cells.
             // Dropping one value leaves the 31 named in the message.
             std::get<io::v1::VectorBoolWrapper>(
                 std::get<io::v1::SerializedDomains>(r.voxelizations).domains.container[0].values)
                 .container.pop_back();
         },
         Runtime, "the solution file is inconsistent: a voxel domain holds 31 values for 32 cells"},
        {"zero fields in the projection",
         [](Records& r) { std::get<io::v1::ProjectedSolution>(r.projected_solution).numbering.num_fields = 0; },
         Runtime, "the solution file is inconsistent: a location map has zero fields or functions per element"},
        {"zero functions in a block",
         [](Records& r)
         {
             // Zeroes the other factor of the numbering, in the solution's own map instead of the
             // projection's. Both cases share one message.
             auto& block = std::get<io::v1::SerializedBlockLocationMap>(r.block_location_map).blocks.container[0];
             block.num_functions = 0;
         },
         Runtime, "the solution file is inconsistent: a location map has zero fields or functions per element"},
        {"an id beyond the dofs",
         [](Records& r)
         { std::get<io::v1::SerializedBlockLocationMap>(r.block_location_map).location_map.container[3] = 1000; },
         Runtime, "the solution file is inconsistent: a dof id lies beyond the dof values"},
        {"dofs cut short",
         [](Records& r) { std::get<io::v1::ContainerWrapper<std::vector<double>>>(r.dofs).container.pop_back(); },
         Runtime, "the solution file is inconsistent: a dof id lies beyond the dof values"},
        {"a projection id beyond its values",
         [](Records& r)
         { std::get<io::v1::ProjectedSolution>(r.projected_solution).values.container.resize(3); },
         Runtime, "the solution file is inconsistent: a projection id lies beyond the projected values"},
        {"another degree in the model",
         [&](Records& r) { r.model = model_with(r, [](nlohmann::json& j) { j["discretization"]["p"] = 2; }); },
         Runtime, "the solution file is inconsistent: the dof numbering does not match the model's analysis, degree "
                  "or meshes"},
        {"another analysis in the model",
         [&](Records& r)
         {
             r.model = model_with(r,
                                  [](nlohmann::json& j)
                                  {
                                      // The slab was solved for one temperature per node, whereas
                                      // an elastic model has three displacement components, so the
                                      // stored numbering cannot fit. Material and boundary
                                      // conditions are exchanged along with the type so that the
                                      // mismatch, not an ill-formed model, is what gets reported.
                                      j["type"] = "linear_elastic";
                                      j["domain"][0].erase("heat_conduction");
                                      j["domain"][0]["linear_elasticity"] = {{"E", 1.0}, {"nu", 0.3}, {"rho", 1.0}};
                                      j["boundary_conditions"] = nlohmann::json::array();
                                  });
         },
         Runtime, "the solution file is inconsistent: the dof numbering does not match the model's analysis, degree "
                  "or meshes"},
        {"a model that does not validate",
         [&](Records& r)
         { r.model = model_with(r, [](nlohmann::json& j) { j["discretization"]["n_voxels"] = {0, 0, 0}; }); },
         Runtime, "0 is an invalid number of voxels along X direction. The value must be non-zero positive."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fresh records for each case, so that one corruption never carries over into the next.
        io::v1::KvFile file = io::to_serialized(*saved);
        c.change(std::get<Records>(file.solution));
        // The records are encoded directly. file_bytes takes a finished io::Solution, which could
        // not carry most of these broken states.
        io::Serializer<std::vector<std::byte>> serializer;
        serializer.serialize(file);
        const std::string bytes(reinterpret_cast<const char*>(serializer.data().data()), serializer.data().size());
        try
        {
            // Reaching the line after this call means that the corrupt file was accepted.
            load_bytes(bytes);
            ADD_FAILURE() << "loaded";
        }
        catch (const std::bad_variant_access&)
        {
            EXPECT_EQ(c.kind, BadVariant);
        }
        catch (const std::bad_optional_access&)
        {
            EXPECT_EQ(c.kind, BadOptional);
        }
        catch (const std::runtime_error& error)
        {
            // std::system_error derives from std::runtime_error, so a decoding failure would also
            // land here. The text comparison below tells it apart from the expected message.
            EXPECT_EQ(c.kind, Runtime) << error.what();
            if (c.message != nullptr)
            {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
        }
    }
}

TEST(SolutionFiles, BytesThatDoNotDecode)
{
    ScratchFolder folder;
    const auto saved = solve_file(Slab::model(folder), folder);
    const std::string bytes = file_bytes(*saved);
    // Returns the error code of a failed decode, or a default code with value 0 if the bytes load.
    // Exceptions other than std::system_error are not caught and fail the test.
    const auto code_of = [](const std::string& b)
    {
        try
        {
            load_bytes(b);
        }
        catch (const std::system_error& error)
        {
            return error.code();
        }
        return std::error_code();
    };
    EXPECT_EQ(code_of(""), std::make_error_code(std::errc::result_out_of_range));
    // A single missing byte is enough to fail, while surplus bytes at the end are accepted, as
    // SaveAndLoadARealSolve shows.
    EXPECT_EQ(code_of(bytes.substr(0, bytes.size() - 1)), std::make_error_code(std::errc::result_out_of_range));
    // The signature is examined after the body decoded.
    EXPECT_EQ(code_of("Xv" + bytes.substr(2, 40)), std::make_error_code(std::errc::result_out_of_range));
    // Three bytes that decode completely: the signature is right, but the byte after it is 1 where
    // a real file has 0, so the record selected is not the one the loader asks for. The next check
    // changes only the signature and gets the signature message, which shows that it is examined
    // before that access.
    EXPECT_THROW(load_bytes(std::string("Kv\x01", 3)), std::bad_variant_access);
    expect_failure([&] { load_bytes(std::string("Kx\x01", 3)); }, "deserialized.signature == v1::KvFile::KvSignature",
                   "unexpected solution file signature encountered");
    // The dimension and the basis degree are not examined.
    for (const unsigned char dimension : {0, 255})
    {
        // 0 and 255 are the two ends of the range of an unsigned char. rebuilt goes from records
        // to solution without passing through bytes.
        const auto other = rebuilt(*saved, [&](auto& r) { r.dimension = dimension; });
        EXPECT_EQ(other->data.dofs, saved->data.dofs);
    }
    // The basis record says 9 while the model keeps p = 1. The temperatures must still agree
    // exactly, so the stored degree has no influence on evaluation.
    const auto any_degree = rebuilt(*saved, [](auto& r) { r.solids = io::v1::DefaultSolidFromVoxels{io::v1::IntegratedLegendre{9}}; });
    EXPECT_EQ(any_degree->make_evaluator(Field::TEMPERATURE, 0)({1, 0.5, 0.5}),
              saved->make_evaluator(Field::TEMPERATURE, 0)({1, 0.5, 0.5}));
}

// Damaged files fail with an exception and never read out of range: bytes overwritten at random
// places, counts and grid sizes included (the sanitizers watch the reads).
TEST(SolutionFiles, DamagedBytesFailCleanly)
{
    ScratchFolder folder;
    const auto saved = solve_file(Slab::model(folder), folder);
    const std::string bytes = file_bytes(*saved);
    // The fixed seed repeats the same damage on every run with a given standard library, so a
    // failing round can be reproduced.
    std::mt19937_64 engine(78);
    std::uniform_int_distribution<std::size_t> position(0, bytes.size() - 1);
    // The standard does not define uniform_int_distribution for char types, so the value is drawn
    // as an int and cast when it is stored.
    std::uniform_int_distribution<int> value(0, 255);
    std::size_t loaded = 0;
    for (int round = 0; round < 400; ++round)
    {
        std::string damaged = bytes;
        // Cycles through 1, 2 and 3 overwritten bytes: round 0 changes one, round 5 changes three.
        // Positions may coincide, so this is an upper bound.
        const int changes = 1 + round % 3;
        for (int c = 0; c < changes; ++c)
            damaged[position(engine)] = static_cast<char>(value(engine));
        try
        {
            const auto solution = load_bytes(damaged);
            // What loads answers its queries without reading out of range.
            const auto T = solution->make_evaluator(Field::TEMPERATURE, 0);
            T({1.0, 0.5, 0.5});
            solution->get_range(Field::TEMPERATURE, 0);
            // Counted only after the queries have returned. An exception from a query is as
            // acceptable as one from loading, but does not count as loaded.
            ++loaded;
        }
        catch (const std::exception&)
        {
        }
    }
    // Guards against a test that passes because every round fails to load and no query ever runs.
    EXPECT_GT(loaded, 0u); // most single bytes are coefficient values
    // Whole 64-bit words, small and huge, over the counts, grids and ids.
    std::uniform_int_distribution<std::uint64_t> word(0, 70);
    for (int round = 0; round < 400; ++round)
    {
        std::string damaged = bytes;
        const std::uint64_t w = word(engine);
        // Draws below 64 give powers of two, lowered by one in odd rounds: w = 10 gives 1024 or
        // 1023, and w = 0 gives 1 or 0. Draws from 64 to 70 give the small numbers 0 to 6, which
        // are plausible counts.
        const std::uint64_t number = w < 64 ? (std::uint64_t{1} << w) - (round % 2) : w - 64;
        // The remainder is at most size - 9, so the eight bytes written from there stay inside the
        // string.
        const std::size_t at = position(engine) % (bytes.size() - 8);
        // memcpy because the position need not be aligned for a 64-bit store.
        std::memcpy(damaged.data() + at, &number, 8);
        try
        {
            const auto solution = load_bytes(damaged);
            solution->get_range(Field::HEAT_FLUX, 2);
        }
        catch (const std::exception&)
        {
        }
    }
}

TEST(SolutionFiles, FailedSavesKeepTheEarlierFile)
{
    ScratchFolder folder;
    const auto saved = solve_file(Slab::model(folder), folder);
    const auto path = folder / "slab.kv";
    // A recognisable old content: after each failed save to this path the test reads it back to
    // show that the file was not touched.
    write_bytes(path, "earlier");
    expect_failure([&] { saved->to_file(folder / "missing" / "slab.kv"); }, "stream", "cannot open stream");
    expect_failure([&] { io::make_solution(folder / "missing.kv"); }, "stream", "cannot open stream");

    // A write that runs out of room (the file size limit) fails and leaves the old file.
    struct rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // By default SIGXFSZ ends the process when a write crosses the limit. Once ignored, the write
    // returns an error that to_file can report. This has to happen before the limit is lowered.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit changes. The hard limit stays, which lets an unprivileged process raise
    // the soft one again afterwards.
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The outcome is stored and checked later, because an assertion that left the test here would
    // keep the small limit and the ignored signal for all following tests.
    std::optional<std::string> failure;
    try
    {
        saved->to_file(path);
    }
    catch (const std::runtime_error& error)
    {
        failure = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "cannot write the solution file " + path.string());
    EXPECT_EQ(read_bytes(path), "earlier");
    // The third entry is slab.kv itself. A temporary file left behind by the failed save would
    // make it four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3); // slab.stl, model.json

    // A solution whose counts do not fit the file's bytes is refused, the old file kept.
    const auto high = rebuilt(*saved, [](auto&) {});
    // rebuilt with an empty change yields a separate solution, so saved keeps its degree of 1 for
    // the final save. Only the degree in the model is raised; the dofs are still those of the
    // original solve.
    const_cast<io::Model&>(high->model).discretization.p = 6;
    try
    {
        high->to_file(path);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "cannot save a solution of degree 6: its counts per element do not fit the solution file");
    }
    EXPECT_EQ(read_bytes(path), "earlier");
    // After all the refused saves, a valid one must still replace the old content at the same
    // path.
    saved->to_file(path);
    EXPECT_EQ(read_bytes(path), file_bytes(*saved));
}

} // namespace
