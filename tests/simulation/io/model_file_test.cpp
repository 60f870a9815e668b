// Model files: reading documents, printing them, and writing a model with its side files into a
// folder, read back by our reader, by nibabel and by the model reader itself.
#include "../util/log_capture.h"
#include "../util/scratch_folder.h"
#include "record_equality.h"

#include "quenta/io/geometry_export.h"
#include "quenta/io/model_file.h"
#include "quenta/util/logging.h"
#include "quenta/util/nifti.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include <unistd.h>

using namespace quenta::io;
using nlohmann::json;
namespace fs = std::filesystem;

namespace
{

// The tests parse this document and then replace the parts they care about. "domain" is a single
// object here, which the reader takes as a list of one.
const char* const minimal = R"({
    "type": "thermal",
    "discretization": {"n_elements": [2, 2, 2]},
    "domain": {"geometry_path": "a.stl", "heat_conduction": {"kappa": 1, "rho": 1}},
    "boundary_conditions": [],
    "postprocessing_entities": []
})";

// Returns names alone, as a set, so comparisons do not depend on the order in which the folder is
// listed. A folder shows up by its own name and its contents are not visited. Comparing with an
// exact set also catches leftover files.
std::set<std::string> files_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A density field of 2 x 2 x 2 voxels with its lower x half inside.
Denfield half_field(const std::string& id)
{
    Denfield field;
    field.origin = {0, 0, 0};
    field.lengths = {2, 2, 2};
    field.num_voxels = {2, 2, 2};
    // The predicate takes a voxel index triple. Testing only the x index puts 4 of the 8 voxels
    // inside, so a reader that mixes up the axes gives a different picture.
    field.is_inside = [](std::array<int, 3> ijk) { return ijk[0] == 0; };
    // The id becomes the stem of the image name when the model is written, and couplings can refer
    // to the domain by it.
    field.id = id;
    return field;
}

// Both a path string and a density field convert to the geometry argument. The heat conduction
// material suits the thermal type of the minimal document.
Domain heat_domain(GeometryReference geometry)
{
    return Domain{std::nullopt, std::move(geometry), HeatConductionDefinition{1.0, 1.0, std::nullopt}};
}

// Fills the record with unlike alternatives, so that a round trip exercises many branches of the
// reader and the writer. The mixture is not a meaningful simulation: a heat conduction domain sits
// in a linear elastic model, which printing and reading back a single model accept.
Model model_of_every_kind()
{
    Model model = json::parse(minimal).get<Model>();
    model.type = AnalysisType::LINEAR_ELASTIC;
    // Sets both geometries of a domain and the optional fourth material value, which the other
    // domains in these tests leave out.
    model.domains = {Domain{GeometryReference(std::string("seg.nii")), std::string("a.stl"),
                            LinearElasticDefinition{1.0, 0.3, 2.0, "HU"}},
                     heat_domain(std::string("b.stl"))};
    model.gravity = ConstantSource(std::array<double, 3>{0, 0, -9.81});
    // This is the list form of a source term: geometry, component, value. The value is a formula,
    // while gravity above uses the constant form with three numbers.
    model.source_term =
        SourceTerms(SourceTerm<BodyForce>(std::vector<BodyForce>{{std::string("a.stl"), 2, "x"}}));
    // Three ways to say where a condition acts: a face of the box, a geometry path, and a region
    // with its own surface. Components 0, 2 and 1 differ, so swapped entries would not compare
    // equal.
    model.boundary_conditions = {
        {BoundaryConditionFace::BOTTOM, 0, FixedDisplacement{0.0}},
        {std::string("load.stl"), 2, PressureDensity{3.0}},
        {ExternalRegionSurface{{1, 2, 3}, GeometryReference(std::string("lid.stl"))}, 1, TotalForce{"y"}}};
    model.postprocessing_entities = {{"out", {Field::STRESS}, VoxelPostprocessing{1}},
                                     {"p", {}, ProbePostprocessing{{{0, 0, 0}}, "a.stl"}},
                                     {"s", {Field::DISPLACEMENT}, SolutionFile{"out.bin"}}};
    model.couplings = {{"a.stl", "b.stl", "i.stl", {0, 1}}};
    Rbe2Definition rbe2;
    rbe2.location = {1, 1, 1};
    rbe2.domain = "b.stl";
    rbe2.interface_path = "face.stl";
    rbe2.dof_constrained = {true, false, false, false, false, true};
    // The six entries are three displacements followed by three rotations. Entries 0 and 5 are
    // constrained, so 0.5 and 0.1 are prescribed motions; entries 1 and 4 are free, so 2 and 1 are
    // a force and a moment.
    rbe2.dof_values = {0.5, 2, 0, 0, 1, 0.1};
    // Direction 1 is free, loaded and supported by a spring at once, a combination that the round
    // trip has to keep.
    rbe2.dof_elastic_constraints[1] = ElasticSupportDefinition{0.0, 100.0};
    // An RBE2 document without a coordinate system reads as the identity system, so this value is
    // the one reading would also fill in.
    rbe2.coordinate_system = identity_coordinate_system();
    rbe2.constrain_method = NitscheMethod{5.0};
    model.rbe2 = {rbe2};
    model.inertia_relief = InertiaRelief{};
    model.settings = SolverSettings{2, 1, std::nullopt};
    // Both values are set. A document giving only a tolerance reads with 20000 as the second
    // value, so 500 coming back shows that it was really written.
    model.solver = Solver{DCGSolver{1e-10, 500}};
    return model;
}

// Returns the message of whatever standard exception the call throws. Use it where the text
// matters and the exception type does not.
std::string failure_text(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    // An empty result means that nothing was thrown, so a comparison with an expected message
    // fails as it should.
    return "";
}

// Runs the test body with the working directory set to the folder.
class WorkingDirectory
{
public:
    // The old directory is stored before the change. If the folder cannot be entered, the
    // constructor throws and the directory stays as it was.
    explicit WorkingDirectory(const fs::path& folder) : previous_(fs::current_path())
    {
        fs::current_path(folder);
    }
    // Runs at the end of the scope, also when an ASSERT macro returns early. The working directory
    // belongs to the whole process, so leaving it changed would alter how later tests resolve
    // relative paths. Declare the object after its ScratchFolder, so that the directory is left
    // before the folder object is destroyed.
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

} // namespace

TEST(ModelFile, ReadingDocuments)
{
    ScratchFolder folder;
    // The second argument is the text of the failed condition and the third is the message.
    // Rewording a check in the library therefore breaks these tests even if its behaviour stays
    // the same.
    expect_failure([&] { read_file(folder / "none.json"); }, "std::filesystem::exists( path_to_json )",
                   "ERROR: file '" + (folder / "none.json").string() + "' does not exist");
    // A folder passes the existence check, so it is the next check that must stop it.
    expect_failure([&] { read_file(folder.path()); }, "std::filesystem::is_regular_file( path_to_json )",
                   "ERROR: path " + folder.path().string() + " is not a file");
    write_bytes(folder / "empty.json", "");
    expect_failure([&] { read_file(folder / "empty.json"); }, "!json_string.empty()",
                   "Could not parse json string: string is empty.");

    // Both comment styles are accepted in a file. The empty domain list and empty discretization
    // show that the keys must be present but may hold nothing.
    write_bytes(folder / "commented.json",
                std::string("// a model\n") + R"({"type": /* the kind */ "thermal", "discretization": {},
                "domain": [], "boundary_conditions": [], "postprocessing_entities": []})");
    const auto read = read_file(folder / "commented.json");
    // Index 0 is a single model and index 1 a multiphysics model. ASSERT stops the test here,
    // because std::get on the wrong alternative would throw.
    ASSERT_EQ(read.index(), 0u);
    EXPECT_EQ(std::get<Model>(read).type, AnalysisType::THERMAL);
    // Anything after the end of the document is a parse error, even a second valid object.
    EXPECT_THROW(read_json(std::string(minimal) + " {}"), json::parse_error);
    EXPECT_THROW(read_json("[1]"), json::type_error);
    // A missing "type" is reported as a missing key, whereas an unknown type value reads as
    // invalid.
    EXPECT_THROW(read_json(R"({"discretization": {}})"), json::out_of_range);
    // A single model comes back as read: nothing is filled in.
    EXPECT_FALSE(std::get<Model>(read_json(R"({"type": "thermal", "discretization": {}, "domain": [],
        "boundary_conditions": [], "postprocessing_entities": []})"))
                     .discretization.n_elements.has_value());
}

TEST(ModelFile, PrintingAndReadingBack)
{
    const Model model = model_of_every_kind();
    // An indent of -1 prints on one line, as in the JSON library's own dump.
    const std::string one_line = write_json(model, -1);
    EXPECT_EQ(one_line.find('\n'), std::string::npos);
    // The version is added by write_json. The text form of a bare model record, tested in
    // model_test.cpp, has none.
    EXPECT_EQ(json::parse(one_line)["version"], "0.1");
    EXPECT_FALSE(json::parse(one_line).contains("default_group"));
    EXPECT_NE(write_json(model, 2).find("\n  \"boundary_conditions\": ["), std::string::npos);
    const auto back = read_json(one_line);
    ASSERT_EQ(back.index(), 0u);
    EXPECT_TRUE(std::get<Model>(back) == model);
    // Indentation changes the text only, so the same model must come back.
    EXPECT_TRUE(std::get<Model>(read_json(write_json(model, 4))) == model);
}

TEST(ModelFile, WritingPlacesGeometryBesideTheDocument)
{
    ScratchFolder folder;
    fs::create_directories(folder / "src");
    fs::create_directories(folder / "out");
    // Each file contains its own name, so a copy can be traced to its source.
    for (const char* name : {"a.stl", "b.stl", "i.stl", "face.stl"})
        write_bytes(folder / "src" / name, std::string("solid ") + name);
    const auto source = [&](const char* name) { return (folder / "src" / name).string(); };

    Model model = json::parse(minimal).get<Model>();
    // The density field stands at index 2, which gives the suffix "_domain_2". The colon in its id
    // is not allowed in a file name and becomes an underscore: "part:1" turns into
    // "part_1_domain_2.nii.gz".
    model.domains = {heat_domain(source("a.stl")), heat_domain(source("b.stl")),
                     heat_domain(half_field("part:1"))};
    // These cover three cases: a file that a domain uses as well, a density field named after its
    // position among the conditions, and a path with no file behind it, which is written as it
    // stands.
    model.boundary_conditions = {{source("b.stl"), 0, FixedTemperature{1.0}},
                                 {half_field("lid"), 0, NormalFluxPerUnitArea{2.0}},
                                 {std::string("missing.stl"), 0, FixedTemperature{0.0}}};
    // Couplings name their domains by id, which is the source path or the density field's id. The
    // second coupling names a domain the model does not have.
    model.couplings = {{source("a.stl"), "part:1", source("i.stl"), {}},
                       {"unknown", source("b.stl"), "i.stl", {}}};
    Rbe2Definition rbe2;
    rbe2.domain = source("b.stl");
    rbe2.interface_path = source("face.stl");
    // The copy keeps the same interface path, so face.stl is used twice but must be placed only
    // once.
    Rbe2Definition stray = rbe2;
    stray.domain = "not-a-domain";
    model.rbe2 = {rbe2, stray};

    const fs::path target = folder / "out" / "model.json";
    write_file(model, target, 2);
    // The exact set shows that shared geometry is copied once: b.stl serves a domain, a condition,
    // a coupling and both an RBE2 domain reference, yet there is no b_1.stl.
    EXPECT_EQ(files_in(folder / "out"),
              (std::set<std::string>{"model.json", "a.stl", "b.stl", "i.stl", "face.stl",
                                     "part_1_domain_2.nii.gz", "lid_bc_1.nii.gz"}));
    EXPECT_EQ(read_bytes(folder / "out" / "face.stl"), "solid face.stl");

    // The document is parsed as plain JSON, so the checks see the names exactly as written.
    const json written = json::parse(read_bytes(target));
    EXPECT_EQ(written["domain"][0]["geometry_path"], "a.stl");
    EXPECT_EQ(written["domain"][2]["geometry_path"], "part_1_domain_2.nii.gz");
    EXPECT_EQ(written["boundary_conditions"][0]["geometry_path"], "b.stl");
    EXPECT_EQ(written["boundary_conditions"][1]["geometry_path"], "lid_bc_1.nii.gz");
    EXPECT_EQ(written["boundary_conditions"][2]["geometry_path"], "missing.stl");
    EXPECT_EQ(written["couplings"][0]["domain_1"], "a.stl");
    // References must follow the renaming. Had "part:1" been kept, the coupling would name a
    // domain that the document no longer contains.
    EXPECT_EQ(written["couplings"][0]["domain_2"], "part_1_domain_2.nii.gz");
    EXPECT_EQ(written["couplings"][0]["interface_path"], "i.stl");
    EXPECT_EQ(written["couplings"][1]["domain_1"], "unknown");
    EXPECT_EQ(written["rbe2"][0]["domain"], "b.stl");
    EXPECT_EQ(written["rbe2"][0]["interface_path"], "face.stl");
    // A reference that matches no domain passes through unchanged and does not stop the write.
    EXPECT_EQ(written["rbe2"][1]["domain"], "not-a-domain");
    // The caller's model is untouched.
    EXPECT_EQ(get_id(model.domains[0].geometry), source("a.stl"));

    // The image holds the field's inside voxels, for our reader and for nibabel.
    const auto image = quenta::util::read_nifti_domain((folder / "out" / "part_1_domain_2.nii.gz").string());
    // The pointer is dereferenced below, so the test has to stop here if no image could be read.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->num_voxels(), (std::array<std::uint64_t, 3>{2, 2, 2}));
    // Visits all eight voxels. Because the field is split along x only, exchanged axes would be
    // noticed.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(image->inside(std::array<std::uint64_t, 3>{std::uint64_t(i), std::uint64_t(j),
                                                                     std::uint64_t(k)}),
                          i == 0);
    // Without python3 or nibabel the command returns a non-zero status and this part is skipped,
    // leaving the test to pass on our own reader.
    if (std::system("/usr/bin/python3 -c 'import nibabel' 2>/dev/null") == 0)
    {
        // Prints the shape, the number of inside voxels and the number in the first x layer. The
        // expected values are 4 and 4; if x and z were exchanged, the last number would be 2.
        const std::string command = "/usr/bin/python3 -c \"import nibabel, numpy; d = nibabel.load('" +
                                    (folder / "out" / "part_1_domain_2.nii.gz").string() +
                                    "').get_fdata(); print(d.shape, int(d.sum()), int(d[0].sum()))\"";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        // The result is kept and checked after pclose, so a failed assertion cannot leave the pipe
        // open.
        const char* got = std::fgets(line, sizeof(line), pipe);
        ::pclose(pipe);
        ASSERT_NE(got, nullptr);
        // fgets keeps the line end, hence the newline in the expected text.
        EXPECT_STREQ(line, "(2, 2, 2) 4 4\n");
    }
}

TEST(ModelFile, GeometryThatAlreadyLiesThereAndNamesThatCollide)
{
    ScratchFolder folder;
    fs::create_directories(folder / "x");
    fs::create_directories(folder / "y");
    // The three files share a name but differ in content, so reading them back tells which one
    // ended up where.
    write_bytes(folder / "part.stl", "in place");
    write_bytes(folder / "x" / "part.stl", "from x");
    write_bytes(folder / "y" / "part.stl", "from y");

    Model model = json::parse(minimal).get<Model>();
    // The copy from x comes first and must not overwrite the file already in the folder.
    model.domains = {heat_domain((folder / "x" / "part.stl").string()),
                     heat_domain((folder / "part.stl").string()),
                     heat_domain((folder / "y" / "part.stl").string())};
    write_file(model, folder / "model.json", -1);
    const json written = json::parse(read_bytes(folder / "model.json"));
    // The name part.stl belongs to the file already in place, although its domain comes second.
    // The copies take the next free numbers in domain order: x gets part_1.stl and y gets
    // part_2.stl.
    EXPECT_EQ(written["domain"][0]["geometry_path"], "part_1.stl");
    EXPECT_EQ(written["domain"][1]["geometry_path"], "part.stl");
    EXPECT_EQ(written["domain"][2]["geometry_path"], "part_2.stl");
    EXPECT_EQ(read_bytes(folder / "part.stl"), "in place");
    EXPECT_EQ(read_bytes(folder / "part_1.stl"), "from x");
    EXPECT_EQ(read_bytes(folder / "part_2.stl"), "from y");
}

TEST(ModelFile, AFailedWriteLeavesTheEarlierFiles)
{
    ScratchFolder folder;
    write_bytes(folder / "a.stl", "solid a");
    Model model = json::parse(minimal).get<Model>();
    // This geometry already lies in the target folder, so the write adds only the document.
    model.domains = {heat_domain((folder / "a.stl").string())};
    write_file(model, folder / "model.json", 2);
    const std::string earlier = read_bytes(folder / "model.json");

    // A density field without any inside voxel cannot be written: the document stays as it was and
    // nothing half-written is left behind.
    Denfield empty = half_field("hollow");
    empty.is_inside = [](std::array<int, 3>) { return false; };
    model.domains.push_back(heat_domain(empty));
    // With a changed type, a rewritten document would differ from the earlier one, which makes the
    // comparison below meaningful.
    model.type = AnalysisType::ELECTRICAL;
    EXPECT_THROW(write_file(model, folder / "model.json", 2), std::runtime_error);
    EXPECT_EQ(read_bytes(folder / "model.json"), earlier);
    // Neither an image for the hollow field nor a temporary file may appear here.
    EXPECT_EQ(files_in(folder.path()), (std::set<std::string>{"a.stl", "model.json"}));

    // A side file that cannot be put in place (its name is taken by a folder) stops the write before
    // the document is touched.
    write_bytes(folder / "src_b.stl", "solid b");
    fs::create_directories(folder / "sub");
    // This folder has the very name that the copy of src_b.stl would take.
    fs::create_directories(folder / "sub" / "src_b.stl");
    Model blocked = json::parse(minimal).get<Model>();
    blocked.domains = {heat_domain((folder / "a.stl").string()),
                       heat_domain((folder / "src_b.stl").string())};
    // Writes a good document first, so that there is something the failed write could damage.
    write_file(json::parse(minimal).get<Model>(), folder / "sub" / "model.json", 2);
    const std::string earlier_sub = read_bytes(folder / "sub" / "model.json");
    EXPECT_THROW(write_file(blocked, folder / "sub" / "model.json", 2), std::exception);
    EXPECT_EQ(read_bytes(folder / "sub" / "model.json"), earlier_sub);
    // The entry src_b.stl is the blocking folder. The copy of a.stl was placed before the failure
    // and stays: the guarantee covers the document, not the side files already placed.
    EXPECT_EQ(files_in(folder / "sub"), (std::set<std::string>{"a.stl", "model.json", "src_b.stl"}));
    fs::remove_all(folder / "sub");
    fs::remove(folder / "src_b.stl");

    // A target that cannot be created is reported, not skipped.
    write_bytes(folder / "plain", "a file, not a folder");
    EXPECT_THROW(write_file(json::parse(minimal).get<Model>(), folder / "plain" / "model.json", 2),
                 std::exception);
    // An unresolved density field is refused with its id.
    Model unresolved = json::parse(minimal).get<Model>();
    // A density field read from a JSON string has that string as its id, and its voxels have not
    // been supplied by code.
    unresolved.domains = {heat_domain(json("part:9").get<Denfield>())};
    EXPECT_NE(failure_text([&] { write_file(unresolved, folder / "other.json", 2); }).find("'part:9'"),
              std::string::npos);
}

TEST(Multiphysics, WritingAndReadingThePair)
{
    ScratchFolder folder;
    Model electric = json::parse(minimal).get<Model>();
    electric.type = AnalysisType::ELECTRICAL;
    // The material must fit the analysis type of each half, since reading the pair back validates
    // it.
    electric.domains = {
        Domain{std::nullopt, std::string("a.stl"), SteadyCurrentDefinition{5.0, 1.0, std::nullopt}}};
    Model magnetic = json::parse(minimal).get<Model>();
    magnetic.type = AnalysisType::MAGNETO_STATIC;
    magnetic.domains = {
        Domain{std::nullopt, std::string("a.stl"), MagnetoStaticDefinition{1.0, 1.0, std::nullopt}}};
    const MultiPhysicsModel pair{MultiPhysicsType::MULTIPHYSICS, ElectroMagnetoStatics{electric, magnetic}};

    fs::create_directories(folder / "out");
    // The pair's own document takes the given name, while the two models go beside it under fixed
    // names.
    write_file(pair, folder / "out" / "em.json", 2);
    EXPECT_EQ(files_in(folder / "out"),
              (std::set<std::string>{"em.json", "steady_currents_model.json", "magnetostatic_model.json"}));
    // Parsing and dumping again removes the indentation and sorts the keys, so the comparison
    // depends on content alone.
    EXPECT_EQ(
        json::parse(read_bytes(folder / "out" / "em.json")).dump(),
        R"({"magnetostatic":{"magnetostatic_problem":"magnetostatic_model.json",)"
        R"("steady_currents_problem":"steady_currents_model.json"},"type":"multiphysics","version":"0.1"})");

    // The sub-model files are named relative to the working directory.
    const auto away = failure_text([&] { read_file(folder / "out" / "em.json"); });
    EXPECT_EQ(away, "The json file specified for the electric problem does not exist.");
    {
        // The inner block limits the change of directory to this one read.
        WorkingDirectory here(folder / "out");
        const auto back = read_file("em.json");
        ASSERT_EQ(back.index(), 1u);
        EXPECT_TRUE(std::get<MultiPhysicsModel>(back) == pair);
    }
}

TEST(Multiphysics, RefusedPairs)
{
    ScratchFolder folder;
    // The pairs below name their files without a folder, so they resolve only while this object
    // lives.
    WorkingDirectory here(folder.path());
    // Builds a single-physics document whose material fits the given type. Every type other than
    // "electrical" gets the magnetostatic material.
    const auto single = [](const char* type)
    {
        json document = json::parse(minimal);
        document["type"] = type;
        // Validation refuses a material that does not fit the analysis type.
        document["domain"].erase("heat_conduction");
        if (std::string(type) == "electrical")
            document["domain"]["steady_current"] = {{"conductivity", 1}, {"rho", 1}};
        else
            document["domain"]["magneto_static"] = {{"mu", 1}, {"rho", 1}};
        return document.dump();
    };
    write_bytes(folder / "electric.json", single("electrical"));
    write_bytes(folder / "magnetic.json", single("magneto_static"));
    const auto pair_text = [](const char* electric, const char* magnetic)
    {
        return std::string(R"({"type": "multiphysics", "magnetostatic": {"steady_currents_problem": ")") +
               electric + R"(", "magnetostatic_problem": ")" + magnetic + "\"}}";
    };
    write_bytes(folder / "pair.json", pair_text("electric.json", "magnetic.json"));
    // The correct pair is read first, so the refusals below come from the names passed and not
    // from the files themselves.
    EXPECT_EQ(read_file("pair.json").index(), 1u);

    // The files are exchanged. Both types are wrong, and the steady currents one is reported
    // first.
    expect_failure(
        [&] { read_json(pair_text("magnetic.json", "electric.json")); },
        "electromagnetostatic.steady_currents_model.type == AnalysisType::ELECTRICAL",
        "The json file passed for the steady currents problem defines a simulation type different from "
        "'electrical'");
    expect_failure(
        [&] { read_json(pair_text("electric.json", "electric.json")); },
        "electromagnetostatic.magnetostatic_model.type == AnalysisType::MAGNETO_STATIC",
        "The json file passed for the magnetostatic problem defines a simulation type different from "
        "'magneto_static'");
    // The named file is itself a pair, so it is refused for its kind before any type comparison.
    EXPECT_EQ(failure_text([&] { read_json(pair_text("pair.json", "magnetic.json")); }),
              "A multiphysics model has been assigned as model for the steady current problem.");
    EXPECT_EQ(failure_text([&] { read_json(pair_text("electric.json", "pair.json")); }),
              "A multiphysics model has been assigned as model for the magnetostatic problem.");
    // A document that names itself is refused at once rather than read without end.
    write_bytes(folder / "self.json", pair_text("self.json", "magnetic.json"));
    EXPECT_EQ(failure_text([&] { read_file("self.json"); }),
              "A multiphysics model has been assigned as model for the steady current problem.");
    // Exactly one problem key is required, and the message lists the possible ones.
    expect_failure([&] { read_json(R"({"type": "multiphysics"})"); }, "hits == 1",
                   R"(expected 1 key, but found 0 keys () [possible keys: "magnetostatic" ])");
}

TEST(ModelFile, DensityFieldImageNames)
{
    EXPECT_EQ(check_illegal_and_correct_id(R"(a\b/c:d?e"f<g>h*i|j)", "_domain_0"),
              "a_b_c_d_e_f_g_h_i_j_domain_0");
    // Dots and blanks are legal and stay.
    EXPECT_EQ(check_illegal_and_correct_id("part.1 x", "_bc_12"), "part.1 x_bc_12");
    // The capture must exist before the call, or the two warnings would be missed.
    LogCapture capture;
    EXPECT_EQ(check_illegal_and_correct_id("", "_bc_0"), "_bc_0");
    // An empty id is reported but not refused. The order is fixed too: the developer log comes
    // first, then the user log.
    EXPECT_EQ(
        capture.records(),
        (std::vector<std::string>{
            std::string(quenta::util::dev_log().name()) + "|warning|failed assertion: not id.empty()",
            "user_log|warning|The domain defined by density field with id  is empty. The density id contains "
            "only illegal characters or might be empty."}));
}
