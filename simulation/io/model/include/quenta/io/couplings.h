#pragma once

// Records that tie parts of a model together beyond boundary conditions: interface couplings
// between two domains, and rigid body elements (RBE2, kinematic points) tied to a domain's
// surface.

#include "quenta/io/boundary_values.h"
#include "quenta/io/solver_records.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenta::io
{

// Ties two domains (named by id) together along an interface surface; empty fields mean all
// solution components.
struct CouplingDefinition
{
    std::string domain_1;
    std::string domain_2;
    std::string interface_path;
    std::vector<std::uint8_t> fields;
};

// A reference point with three translations (0 to 2) and three rotations (3 to 5) about its local
// axes, tied rigidly to a surface of a domain. A direction is either prescribed (constrained, its
// value the displacement or rotation) or free with a load in dof_values and optionally a spring.
struct Rbe2Definition
{
    std::array<double, 3> location{};
    std::string domain;
    std::string interface_path;
    std::array<bool, 6> dof_constrained{};
    std::array<double, 6> dof_values{};
    std::array<std::optional<ElasticSupportDefinition>, 6> dof_elastic_constraints;
    std::string id;
    CoordinateSystem coordinate_system;
    ConstrainMethod constrain_method = PenaltyMethod{1.0e6};
};

// The name by which an RBE2 and its results are found.
std::string get_id(const Rbe2Definition& rbe2);

void from_json(const nlohmann::json& j, CouplingDefinition& coupling);
void to_json(nlohmann::json& j, const CouplingDefinition& coupling);

// "location", "interface_path" required; "domain", "id", "coordinate_system" (identity axes),
// "constrain_method" (penalty 1e6), "displacement" and "rotation" (three free), "force" and
// "moment" (zeros) optional. A prescribed direction with a non-zero load in the same direction
// fails.
void from_json(const nlohmann::json& j, Rbe2Definition& rbe2);
void to_json(nlohmann::json& j, const Rbe2Definition& rbe2);

// A rotation given for direction i (0 to 2) applied to direction 3 + i: a number is prescribed
// (moment i must then be zero), an elastic support leaves it free, loaded by moment i.
void apply_rbe2_rotation(Rbe2Definition& rbe2, std::size_t i, const DofConstraint& rotation,
                         const std::array<double, 3>& moment);

} // namespace quenta::io
