/*
 * Checks what postprocessing leaves on disk: how output paths are derived, which files a run
 * writes, and whether their contents agree with the solution. The tests build a model, solve it
 * inside a scratch folder that is also the working directory, and compare the folder's listing
 * with an exact set of names. Numbers are then compared with the closed-form slab solution and
 * with evaluators of a solution. The grid and surface files are read back by a Python script using
 * VTK, which prints JSON for the C++ side to check. The scratch folder must exist before the
 * working directory is switched to it.
 */
#include "quenta/io/debug_output.h"
#include "quenta/io/solution_postprocessing.h"
#include "quenta/util/nifti.h"
#include "solution_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <set>

namespace
{

using namespace solution_test;
using io::Field;

// Runs the test body in a folder of its own as working directory, and returns to the former one.
class WorkingDirectory
{
public:
    // The former directory is stored by the initializer, before the body changes it; the other way
    // round the destructor would return to the scratch folder.
    explicit WorkingDirectory(const std::filesystem::path& path) : before_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    // Runs on every way out of the test body, including a failed ASSERT or GTEST_SKIP, both of
    // which return early. Tests declare the ScratchFolder first, so reverse destruction leaves the
    // folder before that object is destroyed.
    ~WorkingDirectory() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

// Collects bare names, without descending into subfolders. A set makes the comparison independent
// of the order in which the directory iterator delivers entries.
std::set<std::string> files_in(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// An empty name asks for the default output name, which depends on the kind: for example the
// geometry's path for a domain, or domain_integral.csv for an integral.
io::PostprocessingEntity entity(std::string name, std::vector<Field> fields, io::PostprocessingDefinition kind)
{
    return io::PostprocessingEntity{std::move(name), std::move(fields), std::move(kind)};
}

// Chains the two naming steps: make_output_name picks the base name from the entity or the
// geometry, then make_vti_path replaces the extension and, if its flag is set, puts the index in
// front of it.
TEST(Postprocessing, OutputNames)
{
    ScratchFolder folder;
    const io::GeometryReference bracket = std::string("parts/bracket.stl");
    io::Denfield field;
    field.id = "f";
    // Unnamed: the geometry's path; the grid file name replaces the extension.
    EXPECT_EQ(io::make_vti_path(io::make_output_name("", bracket), false, 0).replace_extension(".vtu"),
              "parts/bracket.vtu");
    // With the flag set the index appears even for the first domain: a.stl becomes a.0.vti, and
    // replace_extension then swaps only the last part, giving a.0.vtu.
    EXPECT_EQ(io::make_vti_path(io::make_output_name("", std::string("a.stl")), true, 0).replace_extension(".vtu"),
              "a.0.vtu");
    EXPECT_EQ(io::make_vti_path(io::make_output_name("", std::string("b.stl")), true, 1).replace_extension(".vtu"),
              "b.1.vtu");
    // Named: the name, numbered per domain.
    std::filesystem::create_directory(folder / "out");
    // The folder has to be created first, because make_output_name refuses a name whose parent
    // folder does not exist.
    const std::string named = (folder / "out" / "result").string();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(io::make_vti_path(io::make_output_name(named, bracket), true, i),
                  folder / "out" / ("result." + std::to_string(i) + ".vti"));
    // An extension already in the name is dropped before the index is added: out.x with index 2
    // gives out.2.vti, not out.x.2.vti.
    EXPECT_EQ(io::make_vti_path("out.x", true, 2), "out.2.vti");
    // Without the flag the index argument has no effect on the path.
    EXPECT_EQ(io::make_vti_path(named, false, 0), folder / "out" / "result.vti");
    // The voxel suffix stays in front of the extension.
    EXPECT_EQ(io::make_vti_path(io::make_output_name("", bracket, "_vox"), false, 0), "parts/bracket_vox.vti");
    // A density field has no file to be named after, so a fixed name is used; its id "f" does not
    // enter the result.
    EXPECT_EQ(io::make_vti_path(io::make_output_name("", field, "_vox"), false, 0), "DensityField_vox.vti");
    EXPECT_EQ(io::make_vti_path(io::make_output_name("", std::string("a"), "_vox"), false, 0), "a_vox.vti");
    EXPECT_EQ(io::make_output_name("", field), "DensityField");
    // A name must end in a file name, in a folder that exists.
    expect_failure([&] { io::make_output_name("results/", bracket); }, "candidate_path.has_filename()",
                   "Cannot perform geometry postprocessing, because no filename was given. Got: results/");
    const std::string missing = (folder / "missing_folder").string();
    expect_failure([&] { io::make_output_name(missing + "/r.vtu", bracket); },
                   "std::filesystem::exists( candidate_path.parent_path() )",
                   "Cannot perform geometry postprocessing, because the target folder '" + missing +
                       "' does not exist.");
}

// A slab of 8 x 4 x 4 voxels of 0.25 with a notch along x (the voxels with j = k = 3 are outside),
// T = 3 at x = 0 and 7 at x = 2: linear in x.
io::Model notched_slab(const std::string& file)
{
    // Two units over 8 voxels, and one over 4, give cubes of 0.25, so one voxel has the volume
    // 1/64.
    const fcm::GridGeometry<3> grid({0, 0, 0}, {2, 1, 1}, {8, 4, 4});
    std::vector<bool> inside(128, true);
    // The index runs fastest in x: with j = k = 3 it is i + 8 * 15, so entries 120 to 127 are
    // cleared and 120 voxels remain inside. The notch spans the full length, so the cross-section
    // is the same at each x and the temperature stays linear.
    for (std::uint64_t i = 0; i < 8; ++i)
        inside[i + 8 * (3 + 4 * 3)] = false;
    util::dump_to_nifti(util::VoxelDomainData<3, bool>(grid, inside), file);
    io::Model model;
    model.type = io::AnalysisType::THERMAL;
    // Elements are 0.5 wide, two voxels in each direction, so the notch cuts through elements
    // instead of following their faces.
    model.discretization.n_elements = Ijk{4, 2, 2};
    model.domains = {domain_of(file, io::HeatConductionDefinition{Slab::kappa, 1.0, std::nullopt})};
    model.boundary_conditions = {condition(io::BoundaryConditionFace::LEFT, 0, io::FixedTemperature{Slab::T1}),
                                 condition(io::BoundaryConditionFace::RIGHT, 0, io::FixedTemperature{Slab::T2})};
    return model;
}

// Returns what the script prints. Standard error is merged in, so that a Python traceback ends up
// in the message of the assertion that fails to parse the output.
std::string run_python(const std::filesystem::path& path, const std::string& script)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the interpreter opens it.
    std::ofstream(path) << script;
    const std::string command = std::string(QUENTA_SYSTEM_PYTHON) + " " + path.string() + " 2>&1";
    std::string output;
    // If the pipe cannot be opened the result is an empty string, which the caller's JSON check
    // then rejects.
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // One long output line arrives in pieces of at most 4095 characters and is joined again here.
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    if (pipe != nullptr)
        ::pclose(pipe);
    return output;
}

// The numbers of a one-line integral file: "a, b, c" and a line break, six significant digits.
std::vector<double> integral_line(const std::string& text)
{
    std::vector<double> values;
    // These are EXPECT checks because ASSERT needs a void function; parsing therefore continues
    // after a mismatch, and callers assert the number of values themselves.
    EXPECT_TRUE(text.ends_with("\n")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    std::size_t start = 0;
    // The bound leaves out the final line break. For "1, 2, 3" plus a break the size is 8: numbers
    // start at 0, 3 and 6, the last one ends at 7, and start becomes 9, which ends the loop.
    while (start < text.size() - 1)
    {
        std::size_t end = text.find(", ", start);
        if (end == std::string::npos)
            end = text.size() - 1;
        const std::string number = text.substr(start, end - start);
        // A leftover blank or comma would mean a separator other than exactly ", ", which
        // std::stod could otherwise skip or ignore.
        EXPECT_EQ(number.find_first_of(" ,"), std::string::npos) << text;
        values.push_back(std::stod(number));
        start = end + 2;
    }
    return values;
}

// Tries the import in a separate interpreter and looks at its exit status; the error text is
// discarded because a missing module is an expected outcome.
bool vtk_available()
{
    return std::system((std::string(QUENTA_SYSTEM_PYTHON) + " -c 'import vtkmodules.vtkIOXML' 2>/dev/null").c_str()) ==
           0;
}

// perform_simulation writes exactly the files its entities ask for, relative to the working
// directory, and VTK reads the grid and surface files back with the evaluators' values.
TEST(Postprocessing, EveryKindThroughPerformSimulation)
{
    ScratchFolder folder;
    const WorkingDirectory here(folder.path());
    // The relative name matters: the unnamed domain and voxel entities derive part.vti and
    // part_vox.vti from it.
    io::Model model = notched_slab("part.nii");
    // The rectangle lies in the plane x = 1, where the temperature is 3 + 2 * 1 = 5. One of its
    // ranges stops at 0.6, below the notch, which begins at 0.75 in both y and z, so all its
    // points are inside the material.
    write_stl("section.stl", rectangle(0, 1.0, {0.1, 0.1}, {0.9, 0.6}));
    const std::vector<Field> fields{Field::TEMPERATURE, Field::HEAT_FLUX};
    model.postprocessing_entities = {
        entity("", fields, io::DomainPostprocessing{}),
        entity("surface", fields, io::GeometryPathPostprocessing{"section.stl"}),
        entity("", fields, io::VoxelPostprocessing{1}),
        entity("probes.csv", fields, io::ProbePostprocessing{{{0.5, 0.5, 0.5}, {1.5, 0.2, 0.2}}, std::nullopt}),
        entity("", {}, io::DebugVoxelization{}),
        entity("ranges.txt", fields, io::RangesPostprocessing{}),
        entity("", {Field::HEAT_FLUX}, io::DomainIntegralPostprocessing{}),
        entity("", {}, io::SolutionFile{"slab.kv"})};
    run::perform_simulation(model);
    // Two inputs plus ten outputs: seven entities write one file each, and the debug entity writes
    // voxels.vti, voxels0.nii.gz and mesh.vti.
    EXPECT_EQ(files_in(folder.path()),
              (std::set<std::string>{"part.nii", "section.stl", "part.vti", "surface.vtu", "part_vox.vti", "probes.csv",
                                     "ranges.txt", "domain_integral.csv", "slab.kv", "voxels.vti", "voxels0.nii.gz",
                                     "mesh.vti"}));

    // The reference values come from the solution file just written, so the later comparisons also
    // cover saving and loading.
    const auto loaded = io::make_solution("slab.kv");
    // (7 - 3) / 2 = 2 per unit length, so the expected x component below is kappa * 2 * 120 / 64 =
    // 3.75 kappa.
    const double slope = (Slab::T2 - Slab::T1) / 2.0;
    // ∫ κ ∂T/∂x dV over the 120 inside voxels of 1/64.
    const std::vector<double> flux = integral_line(read_bytes("domain_integral.csv"));
    ASSERT_EQ(flux.size(), 3u);
    EXPECT_NEAR(flux[0], Slab::kappa * slope * 120.0 / 64.0, 1e-12);
    EXPECT_NEAR(flux[1], 0.0, 1e-12);
    EXPECT_NEAR(flux[2], 0.0, 1e-12);
    // A header and one line per probe.
    const std::string probes = read_bytes("probes.csv");
    EXPECT_EQ(std::count(probes.begin(), probes.end(), '\n'), 3);

    // Placed after the checks that need no VTK, so these still run where the Python readers are
    // absent.
    if (!vtk_available())
        GTEST_SKIP() << "VTK's Python readers are not installed";
    // NaN is turned into None because JSON has no NaN and the C++ parser would reject it; outside
    // voxels thus arrive as null. Arrays are flattened, with the components of one cell next to
    // each other.
    const std::string script =
        "from vtkmodules.vtkIOXML import vtkXMLImageDataReader, vtkXMLUnstructuredGridReader\n"
        "from vtkmodules.util.numpy_support import vtk_to_numpy\n"
        "import json, math\n"
        "def arrays(data):\n"
        "    out = {}\n"
        "    for i in range(data.GetNumberOfArrays()):\n"
        "        a = data.GetArray(i)\n"
        "        out[a.GetName()] = {'components': a.GetNumberOfComponents(), 'type': a.GetDataTypeAsString(),\n"
        "            'values': [None if math.isnan(float(v)) else float(v) for v in vtk_to_numpy(a).ravel()]}\n"
        "    return out\n"
        "result = {}\n"
        "for name in ['part.vti', 'part_vox.vti']:\n"
        "    r = vtkXMLImageDataReader()\n"
        "    r.SetFileName(name)\n"
        "    r.Update()\n"
        "    image = r.GetOutput()\n"
        "    result[name] = {'extent': list(image.GetExtent()), 'spacing': list(image.GetSpacing()),\n"
        "                    'cells': arrays(image.GetCellData())}\n"
        "u = vtkXMLUnstructuredGridReader()\n"
        "u.SetFileName('surface.vtu')\n"
        "u.Update()\n"
        "mesh = u.GetOutput()\n"
        "result['surface.vtu'] = {'points': [float(v) for v in vtk_to_numpy(mesh.GetPoints().GetData()).ravel()],\n"
        "                         'cells': mesh.GetNumberOfCells(), 'data': arrays(mesh.GetPointData())}\n"
        "print(json.dumps(result))\n";
    const std::string output = run_python(folder / "read.py", script);
    // Exceptions are switched off, so bad output gives a discarded value and the next line can
    // show the raw text.
    const nlohmann::json read = nlohmann::json::parse(output, nullptr, false);
    ASSERT_FALSE(read.is_discarded()) << output;

    const auto T = loaded->make_evaluator(Field::TEMPERATURE, 0);
    const auto qx = loaded->make_evaluator(Field::HEAT_FLUX, 0);
    for (const std::string name : {"part.vti", "part_vox.vti"})
    {
        SCOPED_TRACE(name);
        const nlohmann::json& image = read[name];
        // The extent counts points, so 0 to 8 means 8 cells in x.
        EXPECT_EQ(image["extent"], nlohmann::json::parse("[0, 8, 0, 4, 0, 4]"));
        const nlohmann::json& cells = image["cells"];
        // The two requested fields and vtkGhostType, which is added without being asked for.
        EXPECT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells["temperature"]["components"], 1);
        EXPECT_EQ(cells["heat_flux"]["components"], 3);
        EXPECT_EQ(cells["vtkGhostType"]["type"], "unsigned char");
        for (std::uint64_t k = 0; k < 4; ++k)
            for (std::uint64_t j = 0; j < 4; ++j)
                for (std::uint64_t i = 0; i < 8; ++i)
                {
                    const std::uint64_t c = i + 8 * (j + 4 * k);
                    // Cell values are compared at the voxel centre, half a voxel from its corner:
                    // i = 3 gives x = 0.875 and a temperature of 4.75.
                    const Point mid{0.125 + 0.25 * double(i), 0.125 + 0.25 * double(j), 0.125 + 0.25 * double(k)};
                    const bool outside = j == 3 && k == 3;
                    EXPECT_EQ(cells["vtkGhostType"]["values"][c], outside ? 32 : 0);
                    if (outside)
                    {
                        EXPECT_TRUE(cells["temperature"]["values"][c].is_null()) << c;
                        // Index 3 * c is the x component of cell c, the one that qx evaluates.
                        EXPECT_TRUE(cells["heat_flux"]["values"][3 * c].is_null()) << c;
                        continue;
                    }
                    // Compared as float against the evaluator, within a few units in the last
                    // place; the next check, against the exact solution, allows for the error of
                    // the solve.
                    EXPECT_FLOAT_EQ(cells["temperature"]["values"][c].get<float>(), T(mid)) << c;
                    EXPECT_NEAR(cells["temperature"]["values"][c].get<double>(), Slab::exact(mid), 1e-5);
                    EXPECT_FLOAT_EQ(cells["heat_flux"]["values"][3 * c].get<float>(), qx(mid)) << c;
                }
    }
    const nlohmann::json& surface = read["surface.vtu"];
    // The triangles are cut along the element faces they cross.
    EXPECT_GE(surface["cells"].get<int>(), 2);
    const auto& points = surface["points"];
    ASSERT_EQ(points.size() % 3, 0u);
    // One temperature per point, while the points list holds three coordinates for each; the loop
    // below relies on this.
    ASSERT_EQ(surface["data"]["temperature"]["values"].size(), points.size() / 3);
    for (std::size_t v = 0; v < points.size() / 3; ++v)
    {
        const Point x{points[3 * v].get<double>(), points[3 * v + 1].get<double>(), points[3 * v + 2].get<double>()};
        EXPECT_FLOAT_EQ(surface["data"]["temperature"]["values"][v].get<float>(), T(x));
        EXPECT_NEAR(surface["data"]["temperature"]["values"][v].get<double>(), 5.0, 1e-5);
    }
    EXPECT_EQ(surface["data"]["heat_flux"]["components"], 3);
}

// Entities run strictly in list order; the first failure ends the run, earlier files stay.
TEST(Postprocessing, ListOrderAndFirstFailure)
{
    ScratchFolder folder;
    const WorkingDirectory here(folder.path());
    const auto solution = solve_file(Slab::model(folder), folder);
    // Neither an empty list nor the call without arguments may add a file here; only the inputs of
    // the solve are present.
    solution->make_postprocessing({});
    solution->make_postprocessing();
    EXPECT_EQ(files_in(folder.path()), (std::set<std::string>{"slab.stl", "model.json"}));
    // The third entity asks a thermal solution for displacement, which throws, so the fourth is
    // not reached. The debug entity writes nothing here: its files come from the solve, not from
    // make_postprocessing.
    const std::vector<io::PostprocessingEntity> entities{
        entity("first.csv", {Field::HEAT_FLUX}, io::DomainIntegralPostprocessing{}),
        entity("", {}, io::DebugVoxelization{}),
        entity("second.csv", {Field::DISPLACEMENT}, io::ProbePostprocessing{{{1, 0.5, 0.5}}, std::string("x")}),
        entity("third.csv", {Field::HEAT_FLUX}, io::DomainIntegralPostprocessing{})};
    EXPECT_THROW(solution->make_postprocessing(entities), std::runtime_error);
    EXPECT_EQ(files_in(folder.path()), (std::set<std::string>{"slab.stl", "model.json", "first.csv"}));
    // A failing field leaves an earlier integral file as it was.
    EXPECT_THROW(solution->make_postprocessing({entity("first.csv", {Field::HEAT_FLUX, Field::TEMPERATURE},
                                                      io::DomainIntegralPostprocessing{})}),
                 std::runtime_error);
    // The failed call named the same file with a valid field first; three numbers, not more, show
    // that nothing of it was written.
    const std::vector<double> first = integral_line(read_bytes("first.csv"));
    ASSERT_EQ(first.size(), 3u);
    // Without a notch, slope times volume leaves T2 - T1 times a cross-section of 1.
    EXPECT_NEAR(first[0], Slab::kappa * (Slab::T2 - Slab::T1), 1e-9);
    // Kinds that need a single mesh or an STL, and voxel strides.
    expect_failure([&] { solution->make_postprocessing({entity("s", {}, io::VoxelPostprocessing{2})}); },
                   "voxel_postprocessing.stride == 1",
                   "stride !=1 not implemented. The 'voxel_postprocessing' should be set as such "
                   "'voxel_postprocessing.definition.stride = 1'");
    // The temporary evaluator lives until the end of the full expression, so the reference stays
    // valid during the call. x.obj is never created in this test; the extension alone leads to the
    // refusal.
    expect_failure(
        [&] { io::postprocess_stl<3>("x.obj", solution->data.mesh_assembly.domain(0), *std::make_unique<fcm::BasisEvaluator>(fcm::point_basis_evaluator(1, 3, solution->data.basis)), {}, "x"); },
        "util::is_stl( stl_path.string() )", "can't postprocess x.obj, as it is not an STL file");
    // An empty field list still writes the grid, with "vtkGhostType" alone.
    solution->make_postprocessing({entity("bare", {}, io::VoxelPostprocessing{1})});
    EXPECT_TRUE(std::filesystem::exists("bare.vti"));
}

TEST(Postprocessing, UnknownDomainGeometry)
{
    ScratchFolder folder;
    const auto slab = solve_file(Slab::model(folder), folder);
    // The model of a loaded solution names the geometry it was made from; the other kinds of
    // geometry have no native output.
    const auto other = rebuilt(*slab,
                               [](auto& r)
                               {
                                   // The model is stored as JSON text inside the serialized
                                   // solution. Binding by reference is essential, since the edited
                                   // text has to replace the original before the solution is
                                   // rebuilt.
                                   auto& text = std::get<io::v1::ContainerWrapper<std::string>>(r.model).container;
                                   nlohmann::json j = nlohmann::json::parse(text);
                                   j["domain"][0]["geometry_path"] = "part.obj";
                                   text = j.dump();
                               });
    try
    {
        other->make_postprocessing({entity("", {Field::TEMPERATURE}, io::DomainPostprocessing{})});
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        // The whole message is compared, so the path must appear exactly as in the edited model.
        EXPECT_STREQ(error.what(), "unknown file type for part.obj");
    }
}

// Debug output: the voxel domains twice (the second shows the refined voxels) and the meshes once,
// in the working directory; nothing without the entity.
TEST(Postprocessing, DebugOutputOfVoxelsAndMeshes)
{
    {
        ScratchFolder folder;
        const WorkingDirectory here(folder.path());
        io::Model model = Slab::model(folder);
        run::solve<3>(model);
        // The same model solved without the entity comes first, so the debug files found later can
        // only stem from the second solve.
        EXPECT_EQ(files_in(folder.path()), (std::set<std::string>{"slab.stl"}));
        model.postprocessing_entities = {entity("", {}, io::DebugVoxelization{})};
        run::solve<3>(model);
        EXPECT_EQ(files_in(folder.path()),
                  (std::set<std::string>{"slab.stl", "voxels.vti", "voxels0.nii.gz", "mesh.vti"}));
        const std::string voxels = read_bytes("voxels.vti");
        // The voxel file holds both the mesh and the value array, the mesh file only the former;
        // this tells the two apart by content.
        EXPECT_NE(voxels.find("Name=\"mesh\""), std::string::npos);
        EXPECT_NE(voxels.find("Name=\"value\""), std::string::npos);
        const std::string mesh = read_bytes("mesh.vti");
        EXPECT_NE(mesh.find("Name=\"mesh\""), std::string::npos);
        EXPECT_EQ(mesh.find("Name=\"value\""), std::string::npos);
    }
    {
        ScratchFolder folder;
        const WorkingDirectory here(folder.path());
        // The boxes are separated by a gap from x = 1 to x = 3 and form two domains, which
        // switches the debug names from voxels.vti to voxels.0.vti and voxels.1.vti.
        write_box("left.stl", {0, 0, 0}, {1, 1, 1});
        write_box("right.stl", {3, 0, 0}, {4, 1, 1});
        write_stl("cold.stl", rectangle(0, 0.0, {0, 0}, {1, 1}, true));
        write_stl("hot.stl", rectangle(0, 4.0, {0, 0}, {1, 1}));
        io::Model model;
        model.type = io::AnalysisType::THERMAL;
        model.discretization.n_elements = Ijk{8, 2, 2};
        const io::HeatConductionDefinition material{1.0, 1.0, std::nullopt};
        model.domains = {domain_of("left.stl", material), domain_of("right.stl", material)};
        model.boundary_conditions = {condition(std::string("cold.stl"), 0, io::FixedTemperature{0.0}),
                                     condition(std::string("hot.stl"), 0, io::FixedTemperature{1.0})};
        model.postprocessing_entities = {entity("", {}, io::DebugVoxelization{})};
        run::solve<3>(model);
        EXPECT_EQ(files_in(folder.path()),
                  (std::set<std::string>{"left.stl", "right.stl", "cold.stl", "hot.stl", "voxels.0.vti", "voxels.1.vti",
                                         "voxels0.nii.gz", "voxels1.nii.gz", "mesh.0.vti", "mesh.1.vti"}));
    }
    io::Model plain;
    EXPECT_FALSE(io::shall_postprocess_voxelization(plain));
    // The debug entity comes second, so a check of the first entry alone would not find it.
    plain.postprocessing_entities = {entity("", {}, io::RangesPostprocessing{}), entity("", {}, io::DebugVoxelization{})};
    EXPECT_TRUE(io::shall_postprocess_voxelization(plain));
}

} // namespace
