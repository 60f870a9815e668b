#pragma once

// The complete description of one analysis, and of a coupled pair of analyses.

#include "quenta/io/boundary_condition.h"
#include "quenta/io/couplings.h"
#include "quenta/io/domain.h"
#include "quenta/io/enumerations.h"
#include "quenta/io/postprocessing.h"
#include "quenta/io/solver_records.h"
#include "quenta/io/source_terms.h"

#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/sparse_grid_mesh.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>
#include <vector>

namespace quenta::io
{

struct Model
{
    DefaultParameterGroup default_group = DefaultParameterGroup::None;
    AnalysisType type = AnalysisType::INVALID;
    Discretization discretization;
    std::vector<Domain> domains;
    std::optional<ConstantSource> gravity;
    std::optional<SourceTerms> source_term;
    std::vector<BoundaryCondition> boundary_conditions;
    std::vector<PostprocessingEntity> postprocessing_entities;
    std::vector<CouplingDefinition> couplings;
    std::vector<Rbe2Definition> rbe2;
    std::optional<InertiaRelief> inertia_relief;
    SolverSettings settings;
    Solver solver;
};

// A steady-current analysis whose currents drive a magnetostatic one; in JSON the paths of the two
// model files.
struct ElectroMagnetoStatics
{
    Model steady_currents_model;
    Model magnetostatic_model;
};

using MultiPhysicsProblem = std::variant<ElectroMagnetoStatics>;

template <> struct keyed_variant_keys<MultiPhysicsProblem>
{
    static constexpr std::array<std::string_view, 1> keys{"magnetostatic"};
};

struct MultiPhysicsModel
{
    MultiPhysicsType type = MultiPhysicsType::MULTIPHYSICS;
    MultiPhysicsProblem problem;
};

// Reads the keys in a fixed order (type, default_group, discretization, domain, gravity, source
// term, boundary_conditions, postprocessing_entities, couplings, settings, solver, rbe2,
// inertia_relief), then applies the KvDesign preset. Nothing is validated or completed.
void from_json(const nlohmann::json& j, Model& model);
// Every key but "default_group"; "domain" always as an array.
void to_json(nlohmann::json& j, const Model& model);

// Reads both model files the object names (as read: neither validated nor completed) and checks
// their kinds and analysis types. Files that name themselves, directly or through further
// multiphysics files, are refused.
void from_json(const nlohmann::json& j, ElectroMagnetoStatics& problem);
// The fixed names "steady_currents_model.json" and "magnetostatic_model.json".
void to_json(nlohmann::json& j, const ElectroMagnetoStatics& problem);

void from_json(const nlohmann::json& j, MultiPhysicsModel& model);
void to_json(nlohmann::json& j, const MultiPhysicsModel& model);

// The material of the domain whose position among the model's domains is the mesh's position in
// the assembly; a position past the last domain throws std::out_of_range.
template <std::size_t D>
const Material& material(const fcm::SparseGridMesh<D>& mesh, const fcm::MeshAssembly<D>& assembly,
                         const Model& model);

template <>
const Material& material<3>(const fcm::SparseGridMesh<3>& mesh, const fcm::MeshAssembly<3>& assembly,
                            const Model& model);

// Validates both sub-models, the steady-current one first.
void validate_multiphysics(MultiPhysicsModel& model);
// Completes both sub-models with their defaults, the steady-current one first.
void set_multiphysics_defaults(MultiPhysicsModel& model);

} // namespace quenta::io
