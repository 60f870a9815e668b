#pragma once

// The material of a domain. Each record holds its main coefficient as a number with an optional
// formula in the voxel value "HU"; when the formula is set the number holds 1.0 and the JSON
// carries the formula text in place of the number.

#include "quenta/io/keyed_variant.h"

#include "quenta/io/json_values.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quenta::io
{

struct LinearElasticDefinition
{
    double E = 0.0;
    double nu = 0.0;
    double rho = 0.0;
    std::optional<std::string> formula; // of E
};

struct HeatConductionDefinition
{
    double kappa = 0.0;
    double rho = 0.0;
    std::optional<std::string> formula; // of kappa
};

struct MagnetoStaticDefinition
{
    double mu = 0.0;
    double rho = 0.0;
    std::optional<std::string> formula; // of mu
};

struct SteadyCurrentDefinition
{
    double conductivity = 0.0;
    double rho = 0.0;
    std::optional<std::string> formula; // of conductivity
};

using Material = std::variant<LinearElasticDefinition, HeatConductionDefinition, MagnetoStaticDefinition,
                              SteadyCurrentDefinition>;

template <> struct keyed_variant_keys<Material>
{
    static constexpr std::array<std::string_view, 4> keys{"linear_elasticity", "heat_conduction",
                                                          "magneto_static", "steady_current"};
};

void from_json(const nlohmann::json& j, LinearElasticDefinition& material);
void to_json(nlohmann::json& j, const LinearElasticDefinition& material);
void from_json(const nlohmann::json& j, HeatConductionDefinition& material);
void to_json(nlohmann::json& j, const HeatConductionDefinition& material);
void from_json(const nlohmann::json& j, MagnetoStaticDefinition& material);
void to_json(nlohmann::json& j, const MagnetoStaticDefinition& material);
void from_json(const nlohmann::json& j, SteadyCurrentDefinition& material);
void to_json(nlohmann::json& j, const SteadyCurrentDefinition& material);

} // namespace quenta::io
