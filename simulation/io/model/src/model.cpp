/*
 * Reads and writes whole models and works on the two-part multiphysics model. Reading a model goes
 * key by key, with defaults for the optional ones, and applies the parameter preset last, once the
 * solver is known. Some variants, such as the source term, lie directly among the model's own
 * keys, so their helpers get the whole object. Validation and defaults of a multiphysics model are
 * passed on to its two single models.
 */
#include "quenta/io/model.h"

#include "quenta/io/model_checks.h"
#include "quenta/util/logging.h"

namespace quenta::io
{
namespace
{

// The one required key with a message of its own.
const nlohmann::json& find_required_key(const nlohmann::json& j, const std::string& key)
{
    // The result refers into j and must not outlive it. If j is no object, find() gives end() as
    // well and the same message appears.
    const auto it = j.find(key);
    if (it == j.end())
    {
        util::assertion_failed("it != j.end()",
                               "ERROR: Could not parse json, because " + key + " was not found in the file");
    }
    return *it;
}

// One domain object, or an array of them.
std::vector<Domain> read_domains(const nlohmann::json& value)
{
    if (value.is_array())
    {
        return value.get<std::vector<Domain>>();
    }
    // A single object becomes a list of one, so later code deals with lists only.
    return {value.get<Domain>()};
}

// Absent, null and empty values mean no gravity; otherwise the first element decides between
// three numbers and three formulas.
std::optional<ConstantSource> read_gravity(const nlohmann::json& j)
{
    const auto it = j.find("gravity");
    if (it == j.end() || it->size() == 0)
    {
        return std::nullopt;
    }
    // A bare number such as 9.81 has size 1 and begins with itself, so it gets here and then
    // throws, as it is no array of three.
    if (it->begin()->is_number())
    {
        return ConstantSource(it->get<std::array<double, 3>>());
    }
    return ConstantSource(it->get<std::array<std::string, 3>>());
}

} // namespace

void from_json(const nlohmann::json& j, Model& model)
{
    model.type = j.at("type").get<AnalysisType>();
    model.default_group = j.value("default_group", DefaultParameterGroup::None);
    model.discretization = j.at("discretization").get<Discretization>();
    model.domains = read_domains(find_required_key(j, "domain"));
    model.gravity = read_gravity(j);
    // Looks for the source term's key in the model object itself; there is no enclosing
    // "source_term" key.
    optional_keyed_variant_from_json(j, model.source_term);
    model.boundary_conditions = j.at("boundary_conditions").get<std::vector<BoundaryCondition>>();
    model.postprocessing_entities = j.at("postprocessing_entities").get<std::vector<PostprocessingEntity>>();
    model.couplings = j.value("couplings", std::vector<CouplingDefinition>());
    model.settings = j.value("settings", SolverSettings{});
    model.solver = j.value("solver", Solver{});
    model.rbe2 = j.value("rbe2", std::vector<Rbe2Definition>());
    model.inertia_relief = read_inertia_relief(j);

    // The preset concerns the direct solver only: a conjugate-gradient solver keeps its settings.
    auto* pardiso = std::get_if<PardisoSolver>(&model.solver.method);
    // Asks the document and not the parsed solver, which cannot tell a given mode from a default.
    // With KvDesign and no core_mode the mode becomes MemoryOnly; a given "disk_mostly" stays.
    if (model.default_group == DefaultParameterGroup::KvDesign && pardiso != nullptr &&
        !j.contains(nlohmann::json::json_pointer("/solver/pardiso/core_mode")))
    {
        pardiso->core_mode = PardisoSolver::CoreMode::MemoryOnly;
    }
}

void to_json(nlohmann::json& j, const Model& model)
{
    j = nlohmann::json::object();
    j["type"] = model.type;
    j["discretization"] = model.discretization;
    j["domain"] = model.domains;
    j["boundary_conditions"] = model.boundary_conditions;
    j["postprocessing_entities"] = model.postprocessing_entities;
    j["couplings"] = model.couplings;
    j["settings"] = model.settings;
    j["solver"] = model.solver;
    j["gravity"] = model.gravity;
    // Written only when set, since the variant has to be present to supply its key.
    if (model.source_term)
    {
        keyed_variant_to_json(j, *model.source_term);
    }
    j["rbe2"] = model.rbe2;
    j["inertia_relief"] = model.inertia_relief;
}

// Writes two fixed file names instead of the models themselves, whose contents must be written to
// those files separately.
void to_json(nlohmann::json& j, const ElectroMagnetoStatics&)
{
    j = nlohmann::json::object();
    j["steady_currents_problem"] = "steady_currents_model.json";
    j["magnetostatic_problem"] = "magnetostatic_model.json";
}

void from_json(const nlohmann::json& j, MultiPhysicsModel& model)
{
    model.type = j.at("type").get<MultiPhysicsType>();
    keyed_variant_from_json(j, model.problem);
}

void to_json(nlohmann::json& j, const MultiPhysicsModel& model)
{
    j = nlohmann::json::object();
    j["type"] = model.type;
    keyed_variant_to_json(j, model.problem);
}

// Relies on model.domains having the same order as the meshes in the assembly. An index beyond the
// list throws, and the returned reference lives only as long as the model.
template <>
const Material& material<3>(const fcm::SparseGridMesh<3>& mesh, const fcm::MeshAssembly<3>& assembly,
                            const Model& model)
{
    return model.domains.at(assembly.index_of(mesh)).material;
}

// Throws if the problem holds another alternative. The steady current model is checked first, so
// its errors come before those of the magnetostatic one.
void validate_multiphysics(MultiPhysicsModel& model)
{
    const auto& problem = std::get<ElectroMagnetoStatics>(model.problem);
    validate(problem.steady_currents_model);
    validate(problem.magnetostatic_model);
}

// Changes both models in place, through a reference into the variant.
void set_multiphysics_defaults(MultiPhysicsModel& model)
{
    auto& problem = std::get<ElectroMagnetoStatics>(model.problem);
    set_defaults(problem.steady_currents_model);
    set_defaults(problem.magnetostatic_model);
}

} // namespace quenta::io
