// The model record and its document: reading order and defaults, boundary conditions, source
// terms, couplings and RBE2 definitions, record lists and the text forms of single records.
#include "../util/log_capture.h"
#include "record_equality.h"

#include "quenta/io/model_file.h"
#include "quenta/io/text_conversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quenta::io;
using nlohmann::json;

namespace
{

// Returns a fresh document with the required keys, which a test may change freely. The domain is a
// single object, and the discretization is empty so that tests can tell whether reading fills
// anything in.
json base_document()
{
    return json::parse(R"({
        "type": "linear_elastic",
        "discretization": {},
        "domain": {"geometry_path": "a.stl", "linear_elasticity": {"E": 1, "nu": 0.3, "rho": 1}},
        "boundary_conditions": [],
        "postprocessing_entities": []
    })");
}

// Converts parsed JSON directly into the record, so errors about the text or about files play no
// part here.
Model read_model(const json& document)
{
    return document.get<Model>();
}

// The document with one key set (or removed, for a null patch value).
json with(json document, const std::string& key, const char* value)
{
    // A null pointer removes the key, whereas the text "null" sets it to a JSON null. The two are
    // separate cases for the reader.
    if (value == nullptr)
    {
        document.erase(key);
    }
    else
    {
        // The value is JSON text, so a string needs its own quotes, as in R"("Thermal")". The
        // document was taken by value and the caller's copy does not change.
        document[key] = json::parse(value);
    }
    return document;
}

// Catches only exceptions of the JSON library. One of the project's own errors passes through and
// fails the test, which keeps the two kinds apart.
std::string model_library_error(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const json::exception& error)
    {
        return error.what();
    }
    return "";
}

std::string model_runtime_error_text(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const json::exception& error)
    {
        // The prefix shows in the compared text which side refused the input. Library exceptions
        // do not derive from std::runtime_error, so they need their own handler.
        return std::string("library error ") + error.what();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "";
}

} // namespace

TEST(ModelDocument, RequiredKeysAndTheirOrder)
{
    // Each check supplies the keys that the one before it lacked, so the first complaint reveals
    // the reading order: discretization, then domain, then boundary conditions.
    EXPECT_EQ(model_library_error([] { read_model(json::parse(R"({"type": "thermal"})")); }),
              "[json.exception.out_of_range.403] key 'discretization' not found");
    // A missing domain gives the project's own message, while the other missing keys are reported
    // by the JSON library.
    expect_failure([] { read_model(json::parse(R"({"type": "thermal", "discretization": {}})")); },
                   "it != j.end()", "ERROR: Could not parse json, because domain was not found in the file");
    EXPECT_EQ(model_library_error([] { read_model(with(base_document(), "boundary_conditions", nullptr)); }),
              "[json.exception.out_of_range.403] key 'boundary_conditions' not found");
    // The library prints the path in brackets only when its diagnostics are switched on
    // (JSON_DIAGNOSTICS). The expected texts in this file depend on that setting.
    EXPECT_EQ(model_library_error([] { read_model(with(base_document(), "boundary_conditions", "{}")); }),
              "[json.exception.type_error.302] (/boundary_conditions) type must be array, but is object");
    // The fault lies at the root of the document, so there is no path to print.
    EXPECT_EQ(model_library_error([] { read_model(json::parse("[]")); }),
              "[json.exception.type_error.304] cannot use at() with array");

    // A single domain object and an array holding it read alike; both write an array.
    const Model single = read_model(base_document());
    json as_array = base_document();
    // Wraps the existing object in a list of one. The inner value is copied before the key is
    // assigned again.
    as_array["domain"] = json::array({as_array["domain"]});
    EXPECT_TRUE(read_model(as_array) == single);
    EXPECT_TRUE(json(single)["domain"].is_array());
    // An empty list is a valid model without domains, unlike the missing key refused above.
    EXPECT_EQ(read_model(with(base_document(), "domain", "[]")).domains.size(), 0u);

    // Unknown types read as invalid and write null; nothing is completed by reading.
    const Model odd = read_model(with(base_document(), "type", R"("Thermal")"));
    EXPECT_EQ(odd.type, AnalysisType::INVALID);
    EXPECT_TRUE(json(odd)["type"].is_null());
    // Even a number in place of the name reads as invalid and does not raise a type error.
    EXPECT_EQ(read_model(with(base_document(), "type", "3")).type, AnalysisType::INVALID);
    EXPECT_FALSE(single.discretization.n_elements.has_value());
    EXPECT_FALSE(json(single).contains("default_group"));
}

TEST(ModelDocument, GravityInertiaReliefAndSourceKeys)
{
    // An empty list means the same as null. Otherwise the elements choose the form: numbers give a
    // numeric source, strings a formula source.
    const std::pair<const char*, std::optional<ConstantSource>> gravities[] = {
        {"null", std::nullopt},
        {"[]", std::nullopt},
        {"[0, 0, -9.81]", ConstantSource(std::array<double, 3>{0, 0, -9.81})},
        {R"(["0", "0", "-9.81 * z"])", ConstantSource(std::array<std::string, 3>{"0", "0", "-9.81 * z"})},
    };
    for (const auto& [text, expected] : gravities)
    {
        const Model model = read_model(with(base_document(), "gravity", text));
        EXPECT_TRUE(model.gravity == expected) << text;
        // Indexing a non-const JSON object gives null for an absent key as well, so without
        // gravity this accepts either a null entry or none.
        EXPECT_EQ(json(model)["gravity"], expected ? json(*expected) : json()) << text;
    }
    EXPECT_FALSE(read_model(base_document()).gravity.has_value());
    // The list starts with a number and is read as numbers, so the formula at index 1 is refused
    // with its place.
    EXPECT_EQ(model_library_error([] { read_model(with(base_document(), "gravity", R"([1, "y", 2])")); }),
              "[json.exception.type_error.302] (/gravity/1) type must be number, but is string");

    // An empty object and true both switch the option on; false and null leave it off.
    const std::pair<const char*, bool> reliefs[] = {
        {"{}", true}, {"true", true}, {"false", false}, {"null", false}};
    for (const auto& [text, on] : reliefs)
    {
        const Model model = read_model(with(base_document(), "inertia_relief", text));
        EXPECT_EQ(model.inertia_relief.has_value(), on) << text;
        // The switched-on form is written as an empty object, so a document that said true comes
        // back with {}.
        EXPECT_EQ(json(model)["inertia_relief"], on ? json::object() : json()) << text;
    }

    // Inside a model a source term is optional, so none or one of the keys may be present. Reading
    // source terms on their own, tested further down, demands exactly one.
    expect_failure(
        []
        {
            json document = with(base_document(), "heat_source", "5");
            read_model(with(document, "body_force", "[0, 0, 1]"));
        },
        "hits == 0 or hits == 1",
        R"(expected 0 or 1 key, but found 2 keys ("body_force" "heat_source" ) [possible keys: "body_force" "heat_source" "current_density" ])");
    EXPECT_FALSE(read_model(base_document()).source_term.has_value());
    // Without a source term no key is written at all.
    EXPECT_FALSE(json(read_model(base_document())).contains("body_force"));
}

TEST(ModelDocument, KvDesignPreset)
{
    using Mode = PardisoSolver::CoreMode;
    // std::get throws if the model holds another solver, so each use also checks that the direct
    // solver was chosen.
    const auto core_mode = [](const Model& model)
    { return std::get<PardisoSolver>(model.solver.method).core_mode; };
    const json kv = with(base_document(), "default_group", R"("KvDesign")");
    // Without a solver entry the direct solver is the default, and the preset changes its core
    // mode from MemoryDiskHybrid to MemoryOnly.
    EXPECT_EQ(core_mode(read_model(kv)), Mode::MemoryOnly);
    // A solver entry that does not mention the core mode still takes the preset's value.
    EXPECT_EQ(core_mode(read_model(with(kv, "solver", R"({"pardiso": {}})"))), Mode::MemoryOnly);
    // A core mode given in the document wins over the preset.
    EXPECT_EQ(core_mode(read_model(with(kv, "solver", R"({"pardiso": {"core_mode": "disk_mostly"}})"))),
              Mode::DiskMostly);
    // Another group name leaves the ordinary default in place.
    EXPECT_EQ(core_mode(read_model(with(base_document(), "default_group", R"("none")"))),
              Mode::MemoryDiskHybrid);
    EXPECT_EQ(core_mode(read_model(base_document())), Mode::MemoryDiskHybrid);
    // A conjugate-gradient solver keeps its settings; the preset concerns the direct solver.
    const Model cg = read_model(with(kv, "solver", R"({"conj_gradient": {"tolerance": 1e-9}})"));
    // The document gives only the tolerance; 20000 is the default for the second value.
    EXPECT_TRUE(cg.solver == (Solver{DCGSolver{1e-9, 20000}}));
}

TEST(BoundaryConditionRecord, ReadingAndWriting)
{
    const auto top = json::parse(R"({"axis_aligned_face": "top", "displacement": 0, "component": 2})");
    const auto condition = top.get<BoundaryCondition>();
    // The integer 0 is stored as a floating-point value, which is why it is written back as 0.0.
    EXPECT_TRUE(condition == (BoundaryCondition{BoundaryConditionFace::TOP, 2, FixedDisplacement{0.0}}));
    // The library keeps object keys sorted, so the printed text is stable and can be compared
    // whole.
    EXPECT_EQ(json(condition).dump(), R"({"axis_aligned_face":"top","component":2,"displacement":0.0})");

    // An unknown face name is read as INVALID and not refused. The temperature shows that a
    // formula is accepted as a value.
    const auto odd_face = json::parse(R"({"axis_aligned_face": "up", "temperature": "x", "component": 0})")
                              .get<BoundaryCondition>();
    EXPECT_TRUE(odd_face.geometry == BoundaryConditionGeometry(BoundaryConditionFace::INVALID));
    EXPECT_TRUE(json(odd_face)["axis_aligned_face"].is_null());

    // A condition needs exactly one place. The message names the keys found as well as those
    // possible.
    expect_failure(
        []
        {
            json::parse(
                R"({"geometry_path": "a.stl", "axis_aligned_face": "top", "displacement": 0, "component": 0})")
                .get<BoundaryCondition>();
        },
        "hits == 1",
        R"(expected 1 key, but found 2 keys ("axis_aligned_face" "geometry_path" ) [possible keys: "axis_aligned_face" "geometry_path" "density_field" "external_region_surface" ])");
    // The magnetic potential sits in an inner object of the same name, so a bare number fails at
    // the lookup inside it.
    EXPECT_EQ(model_library_error(
                  []
                  {
                      json::parse(R"({"geometry_path": "a", "magnetic_potential_field": 1, "component": 0})")
                          .get<BoundaryCondition>();
                  }),
              "[json.exception.type_error.304] (/magnetic_potential_field) cannot use at() with number");
    EXPECT_TRUE(
        json::parse(R"({"geometry_path": "a", "magnetic_potential_field": {"magnetic_potential_field": "x"},
                                "component": 1})")
            .get<BoundaryCondition>()
            .definition == BoundaryConditionDefinition(FixedMagneticPotential{"x"}));
    // The pressure density is nested in the same way but takes numbers only, so a formula is
    // refused with its full path.
    EXPECT_EQ(
        model_library_error(
            []
            {
                json::parse(
                    R"({"geometry_path": "a", "pressure_density": {"pressure_density": "2 * x"}, "component": 0})")
                    .get<BoundaryCondition>();
            }),
        "[json.exception.type_error.302] (/pressure_density/pressure_density) type must be number, but is "
        "string");
    // The component has no default, not even for a value of zero.
    EXPECT_EQ(model_library_error(
                  []
                  { json::parse(R"({"geometry_path": "a", "displacement": 0})").get<BoundaryCondition>(); }),
              "[json.exception.out_of_range.403] key 'component' not found");

    // A floating-point number is accepted if it is whole, so 2.0 gives 2, and true counts as 1.
    // The value 255 is the upper end of the range.
    const std::pair<const char*, int> components[] = {
        {"2", 2}, {"2.0", 2}, {"255", 255}, {"true", 1}, {"0", 0}};
    for (const auto& [text, expected] : components)
    {
        const auto read =
            json::parse(std::string(R"({"geometry_path": "a", "displacement": 0, "component": )") + text +
                        "}")
                .get<BoundaryCondition>();
        EXPECT_EQ(read.component, expected) << text;
    }
    // A number that does not fit a component, or is not whole, is refused where it stands;
    // nothing wraps.
    for (const char* text : {"300", "256", "-1", "2.9", "-0.5", "1e300", "18446744073709551615"})
        EXPECT_EQ(model_library_error(
                      [text]
                      {
                          // Plain conversion to an 8-bit value would hide these: 256 would become
                          // 0, 300 would become 44, -1 would become 255 and 2.9 would become 2.
                          // The last text is the largest unsigned 64-bit number. The expected
                          // message prints the value through the library, so 1e300 appears there
                          // in the library's own spelling.
                          json::parse(
                              std::string(R"({"geometry_path": "a", "displacement": 0, "component": )") +
                              text + "}")
                              .get<BoundaryCondition>();
                      }),
                  std::string("[json.exception.out_of_range.406] (/component) component ") +
                      json::parse(text).dump() + " is not a whole number from 0 to 255")
            << text;
    // The place of a component deeper in a model: a coupling's field list, a source record.
    EXPECT_EQ(
        model_library_error(
            []
            {
                // The path ends in the index of the faulty entry: 2.5 is the third field, hence
                // /fields/2.
                json::parse(
                    R"({"domain_1": "a", "domain_2": "b", "interface_path": "i.stl", "fields": [0, 1, 2.5]})")
                    .get<CouplingDefinition>();
            }),
        "[json.exception.out_of_range.406] (/fields/2) component 2.5 is not a whole number from 0 to 255");
    // A string is not converted, even if it holds a digit.
    EXPECT_EQ(model_library_error(
                  [] {
                      json::parse(R"({"geometry_path": "a", "displacement": 0, "component": "1"})")
                          .get<BoundaryCondition>();
                  }),
              "[json.exception.type_error.302] (/component) type must be number, but is string");
}

TEST(SourceTermForms, ConstantAndListForms)
{
    // Wraps the value, given as JSON text, in a document with one key and reads it as the optional
    // source of a model would be read. Exactly one key is present, so a read that returns has set
    // the result that is dereferenced.
    const auto read = [](const char* key, const char* value)
    {
        std::optional<SourceTerms> terms;
        optional_keyed_variant_from_json(json::parse(std::string("{\"") + key + "\": " + value + "}"), terms);
        return *terms;
    };
    const auto written = [](const SourceTerms& terms)
    {
        // Starts from an empty object, to which the writer adds the one key that names the source.
        json j = json::object();
        keyed_variant_to_json(j, terms);
        return j.dump();
    };

    const auto gravity_like = read("body_force", "[0, 0, -9.81]");
    EXPECT_TRUE(gravity_like ==
                SourceTerms(SourceTerm<BodyForce>(ConstantSource(std::array<double, 3>{0, 0, -9.81}))));
    EXPECT_EQ(written(gravity_like), R"({"body_force":[0.0,0.0,-9.81]})");
    // Only the first three numbers are used, so a fourth is ignored. A list of two is refused
    // further down, where index 2 is missing.
    EXPECT_TRUE(read("body_force", "[1, 2, 3, 4]") ==
                SourceTerms(SourceTerm<BodyForce>(ConstantSource(std::array<double, 3>{1, 2, 3}))));

    const auto heat = read("heat_source", "5");
    // A heat source is a scalar, but it shares the three-component record: the value goes into
    // slot 0. Writing takes that slot alone, so 5 is printed again as a single number.
    EXPECT_TRUE(heat == SourceTerms(SourceTerm<HeatSource>(ConstantSource(std::array<double, 3>{5, 0, 0}))));
    EXPECT_EQ(written(heat), R"({"heat_source":5.0})");
    const auto heat_formula = read("heat_source", R"("x * y")");
    EXPECT_TRUE(heat_formula == SourceTerms(SourceTerm<HeatSource>(
                                    ConstantSource(std::array<std::string, 3>{"x * y", "", ""}))));
    EXPECT_EQ(written(heat_formula), R"({"heat_source":"x * y"})");

    // A list of objects gives one record per geometry in place of one constant for the whole
    // model.
    const auto currents =
        read("current_density",
             R"([{"geometry_path": "coil.stl", "current_density_cross_section": 2, "component": 1}])");
    // The record is ordered as geometry, component, value, whereas the printed keys are sorted by
    // name.
    EXPECT_TRUE(currents == SourceTerms(SourceTerm<CurrentDensity>(
                                std::vector<CurrentDensity>{{std::string("coil.stl"), 1, 2.0}})));
    EXPECT_EQ(
        written(currents),
        R"({"current_density":[{"component":1,"current_density_cross_section":2.0,"geometry_path":"coil.stl"}]})");

    // Each row holds a key, its value and the full expected message. Rows that begin with "library
    // error" come from the JSON library and the others from the project's own checks. An empty
    // object is refused with the same message as an empty list, and records of a heat source
    // accept component 0 only.
    const std::pair<std::pair<const char*, const char*>, const char*> failures[] = {
        {{"body_force", R"([0, "y", 1])"},
         "library error [json.exception.type_error.302] (/body_force/1) type must be number, but is string"},
        {{"body_force", "[1, 2]"},
         "library error [json.exception.out_of_range.401] (/body_force) array index 2 is out of range"},
        {{"body_force", "5.0"},
         "library error [json.exception.type_error.302] (/body_force) type must be array, but is number"},
        {{"body_force", "[true, false, true]"},
         "Got neither number nor formula when reading array_or_vector type"},
        {{"heat_source", "[1, 2, 3]"}, "Got neither number nor formula when reading number_or_formula type"},
        {{"heat_source", R"([{"geometry_path": "a", "heat_flux_per_unit_volume": 1, "component": 1}])"},
         "For heat_sources only the '0' component can be defined."},
        {{"current_density", "[]"}, "a source term needs at least one value: an empty list cannot be read"},
        {{"heat_source", "{}"}, "a source term needs at least one value: an empty list cannot be read"},
    };
    for (const auto& [input, expected] : failures)
    {
        // Prints the input on failure, since the rows share this one line.
        EXPECT_EQ(model_runtime_error_text([&] { read(input.first, input.second); }), expected)
            << input.second;
    }
}

TEST(SourceTermForms, FunctionValuesAreRefusedWhenWritten)
{
    CurrentDensity source{std::string("coil.stl"), 0, 0.0};
    // A value may be a number, a formula or a function. A function exists only in the running
    // program and has no text form.
    source.value = [](std::vector<double>& x) { return x[0]; };
    Model model = read_model(base_document());
    model.source_term = SourceTerms(SourceTerm<CurrentDensity>(std::vector<CurrentDensity>{source}));
    const std::string message =
        "the source term on 'coil.stl' is a function set by code and cannot be written to a model file";
    // The write must stop with a message that names the geometry, so that the user can find the
    // source concerned.
    expect_failure(
        [&] { write_json(ModelFile(model), -1); },
        "not std::holds_alternative<std::function<double( std::vector<double>& )>>( source.value )", message);
}

TEST(RigidBodyRecords, CouplingsAndRbe2)
{
    // Only these two keys are needed. The record compared below shows the rest: six free
    // directions without load, and the identity coordinate system.
    const auto bare =
        json::parse(R"({"location": [1, 2, 3], "interface_path": "i.stl"})").get<Rbe2Definition>();
    Rbe2Definition expected;
    expected.location = {1, 2, 3};
    expected.interface_path = "i.stl";
    expected.coordinate_system = identity_coordinate_system();
    EXPECT_TRUE(bare == expected);
    EXPECT_TRUE(std::holds_alternative<PenaltyMethod>(bare.constrain_method));
    // Without a given method the penalty method applies, with a penalty of 1e6.
    EXPECT_EQ(std::get<PenaltyMethod>(bare.constrain_method).penalty, 1e6);

    // A number in "displacement" prescribes that direction and "free" leaves it open for a force.
    const auto loaded =
        json::parse(R"({"location": [0, 0, 0], "interface_path": "i", "displacement": [0, "free", "free"],
                                        "force": [0, 5, 0]})")
            .get<Rbe2Definition>();
    EXPECT_EQ(loaded.dof_constrained, (std::array<bool, 6>{true, false, false, false, false, false}));
    // One array holds both kinds of value: entry 0 is the prescribed displacement 0, entry 1 the
    // force 5. The flags above tell which is which, so the two arrays must be changed together.
    EXPECT_EQ(loaded.dof_values, (std::array<double, 6>{0, 5, 0, 0, 0, 0}));
    // Direction 0 has a prescribed displacement and a force of 5, which cannot share one entry. A
    // zero force beside a prescribed displacement was accepted above.
    expect_failure(
        []
        {
            json::parse(R"({"location": [0, 0, 0], "interface_path": "i", "displacement": [0, "free", "free"],
                            "force": [5, 0, 0]})")
                .get<Rbe2Definition>();
        },
        "util::is_zero( force[i] )",
        "prescribed displacement and force cannot be specified for the same direction 0");
    // The same rule holds for rotations and moments. The message counts within the rotations, so
    // its direction 2 is entry 5 of the six.
    expect_failure(
        []
        {
            json::parse(R"({"location": [0, 0, 0], "interface_path": "i", "rotation": ["free", "free", 0.1],
                            "moment": [0, 0, 2]})")
                .get<Rbe2Definition>();
        },
        "util::is_zero( moment[i] )",
        "prescibed rotation and moment cannot be specified for the same direction 2");
    // "free" is the only keyword allowed; other text is not taken as a formula.
    expect_failure(
        []
        {
            json::parse(
                R"({"location": [0, 0, 0], "interface_path": "i", "rotation": ["free", "fixed", "free"]})")
                .get<Rbe2Definition>();
        },
        "j.get<std::string>() == \"free\"", "invalid keyword encountered \"fixed\"");

    // A spring with a load in its direction: free, loaded and supported; everything survives a round trip.
    const auto sprung =
        json::parse(R"({"location": [1, 0, 0], "interface_path": "i", "domain": "a.stl", "id": "kp",
        "displacement": [{"elastic_support": {"value": 0, "stiffness": 1000}}, "free", 0.5], "force": [3, 0, 0],
        "rotation": ["free", {"elastic_support": {"value": "x", "stiffness": 10}}, "free"], "moment": [0, 1, 0],
        "coordinate_system": {"axis_0": [0, 1, 0], "axis_1": [-1, 0, 0]},
        "constrain_method": {"nitsche_method": {"stabilization": 20}}})")
            .get<Rbe2Definition>();
    // A spring does not constrain its direction, so entries 0 and 4 stay free. Only the plain
    // number 0.5 prescribes entry 2.
    EXPECT_EQ(sprung.dof_constrained, (std::array<bool, 6>{false, false, true, false, false, false}));
    // Entry 0 is the force 3, entry 2 the displacement 0.5 and entry 4 the moment 1.
    EXPECT_EQ(sprung.dof_values, (std::array<double, 6>{3, 0, 0.5, 0, 1, 0}));
    EXPECT_TRUE(sprung.dof_elastic_constraints[0] == (ElasticSupportDefinition{0.0, 1000.0}));
    // Rotations follow the three displacements, so the second rotation is entry 3 + 1 = 4. The
    // support value may be a formula, as here.
    EXPECT_TRUE(sprung.dof_elastic_constraints[4] == (ElasticSupportDefinition{"x", 10.0}));
    // Goes through printed text and not just the JSON object, so number formatting is part of the
    // round trip.
    EXPECT_TRUE(json::parse(json(sprung).dump()).get<Rbe2Definition>() == sprung);
    EXPECT_EQ(get_id(sprung), "kp");

    const auto coupling = json::parse(R"({"domain_1": "a", "domain_2": "b", "interface_path": "i.stl"})")
                              .get<CouplingDefinition>();
    // The field list may be left out when reading, but it is written as an empty list.
    EXPECT_TRUE(coupling.fields.empty());
    EXPECT_EQ(json(coupling).dump(),
              R"({"domain_1":"a","domain_2":"b","fields":[],"interface_path":"i.stl"})");
    const CouplingDefinition with_fields{"a", "b", "i", {0, 2}};
    EXPECT_TRUE(json::parse(json(with_fields).dump()).get<CouplingDefinition>() == with_fields);
}

TEST(RecordLists, AllOrNothing)
{
    std::vector<BoundaryCondition> conditions{{BoundaryConditionFace::LEFT, 1, FixedTemperature{3.0}}};
    const auto before = conditions;
    // The first record is valid and the second lacks its value, so the failure comes after one
    // record has been read.
    const auto list = json::parse(R"([{"axis_aligned_face": "top", "displacement": 0, "component": 2},
                                      {"axis_aligned_face": "top", "component": 2}])");
    EXPECT_THROW(list.get_to(conditions), std::runtime_error);
    // The target keeps its old content: neither the valid first record nor an emptied list may
    // show.
    EXPECT_TRUE(conditions == before);
    std::vector<PostprocessingEntity> entities{{"kept", {}, RangesPostprocessing{}}};
    // Postprocessing entities follow the same rule, here with a second record of the wrong form.
    EXPECT_THROW(json::parse(R"([{"domain": {}}, {"probes": 3}])").get_to(entities), std::runtime_error);
    EXPECT_EQ(entities.size(), 1u);
    // An empty list is a successful read and replaces the old content.
    json::array().get_to(conditions);
    EXPECT_TRUE(conditions.empty());
}

TEST(TextConversions, SingleRecordsAsText)
{
    const BoundaryCondition condition{std::string("a b.stl"), 1, ElasticSupportDefinition{"x + 1", 5.0}};
    const std::string text = to_json(condition);
    EXPECT_EQ(
        text,
        R"({"component":1,"elastic_support":{"stiffness":5.0,"value":"x + 1"},"geometry_path":"a b.stl"})");
    BoundaryCondition back;
    // The text form fills an object the caller already has and does not return a new one.
    from_json(text, back);
    EXPECT_TRUE(back == condition);

    Domain domain;
    // Comments are accepted here as they are in model files. The path holds a letter outside ASCII
    // to test the encoding.
    from_json("// a domain\n{\"geometry_path\": \"Zähne.stl\", /* material */ \"heat_conduction\": "
              "{\"kappa\": 1, \"rho\": 2}}",
              domain);
    // The letter ä is the two bytes C3 A4 in UTF-8. Spelling them out checks the stored bytes
    // themselves.
    EXPECT_EQ(get_id(domain.geometry), "Z\xC3\xA4hne.stl");
    EXPECT_EQ(to_json(domain),
              "{\"geometry_path\":\"Z\xC3\xA4hne.stl\",\"heat_conduction\":{\"kappa\":1.0,\"rho\":2.0}}");

    EXPECT_THROW(from_json("{} {}", domain), json::parse_error);
    // Empty text reaches the parser here, while read_file refuses an empty file with a message of
    // its own.
    EXPECT_THROW(from_json("", domain), json::parse_error);
    // The byte FF cannot occur in UTF-8. The record accepts it, and the error appears only when
    // the text is printed.
    domain.geometry = std::string("\xFF");
    EXPECT_THROW(to_json(domain), json::type_error);

    SourceTerms terms;
    // Source terms on their own need exactly one key, so both two keys and none are refused,
    // whereas a model may leave them out.
    expect_failure(
        [&] { from_json(R"({"body_force": [0, 0, 1], "heat_source": 1})", terms); }, "hits == 1",
        R"(expected 1 key, but found 2 keys ("body_force" "heat_source" ) [possible keys: "body_force" "heat_source" "current_density" ])");
    expect_failure(
        [&] { from_json("{}", terms); }, "hits == 1",
        R"(expected 1 key, but found 0 keys () [possible keys: "body_force" "heat_source" "current_density" ])");
    // The same object can still be read into after the two failures.
    from_json(R"({"heat_source": 2})", terms);
    EXPECT_EQ(to_json(terms), R"({"heat_source":2.0})");

    Material material;
    from_json(R"({"heat_conduction": {"kappa": 2, "rho": 3}})", material);
    EXPECT_EQ(to_json(material), R"({"heat_conduction":{"kappa":2.0,"rho":3.0}})");

    ProbePostprocessing probes;
    // Probes are a bare list of points, without a key around them.
    from_json("[[1, 2, 3]]", probes);
    EXPECT_EQ(to_json(probes), "[[1.0,2.0,3.0]]");
    BoundaryConditionDefinition value;
    from_json(R"({"total_force": 4})", value);
    EXPECT_EQ(to_json(value), R"({"total_force":4.0})");

    // The text form of a model is a single line without a version; write_json is what adds the
    // version to a document.
    const std::string model_text = to_json(read_model(base_document()));
    EXPECT_EQ(model_text.find('\n'), std::string::npos);
    EXPECT_EQ(model_text.find("version"), std::string::npos);
}

TEST(ModelDocument, MaterialOfAMeshFollowsItsPositionInTheAssembly)
{
    using quenta::fcm::GridGeometry;
    using quenta::fcm::SparseGridMesh;
    const GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {1, 1, 1});
    quenta::fcm::MeshAssembly<3> assembly(grid);
    assembly.add(SparseGridMesh<3>(grid, std::vector<std::uint64_t>{0}));
    // The two meshes are built from the same values, so only their position in the assembly can
    // tell them apart.
    assembly.add(SparseGridMesh<3>(grid, std::vector<std::uint64_t>{0}));
    Model model = read_model(base_document());
    // This becomes domain 1 of the model, next to the linear elastic domain 0 from the base
    // document.
    model.domains.push_back(
        Domain{std::nullopt, std::string("b.stl"), HeatConductionDefinition{4, 5, std::nullopt}});
    // The mesh at position 1 takes the material of the model's domain 1. The order of meshes in
    // the assembly must therefore match the order of domains in the model.
    EXPECT_TRUE(material<3>(assembly.domain(1), assembly, model) ==
                Material(HeatConductionDefinition{4, 5, std::nullopt}));
    EXPECT_TRUE(
        std::holds_alternative<LinearElasticDefinition>(material<3>(assembly.domain(0), assembly, model)));
    model.domains.pop_back();
    // The assembly now has one mesh more than the model has domains. The lookup at position 1 must
    // throw and not read past the end of the list.
    EXPECT_THROW(material<3>(assembly.domain(1), assembly, model), std::out_of_range);
}
