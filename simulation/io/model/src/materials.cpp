/*
 * Converts the four material definitions to and from JSON. Each has one main coefficient that may
 * be a number or a formula under the same key, and two shared helpers treat it alike for all of
 * them. The remaining values must be numbers.
 */
#include "quenta/io/materials.h"

namespace quenta::io
{
namespace
{

// A number clears the formula; anything else must be a string and becomes the formula, with the
// coefficient 1.0.
void read_coefficient(const nlohmann::json& j, const char* key, double& coefficient,
                      std::optional<std::string>& formula)
{
    // Throws when the key is missing, before the coefficient or formula is touched.
    const nlohmann::json& value = j.at(key);
    if (value.is_number())
    {
        coefficient = value.get<double>();
        formula.reset();
    }
    else
    {
        // The string is read before the coefficient changes, so a value of another type throws and
        // leaves both as they were.
        formula = value.get<std::string>();
        coefficient = 1.0;
    }
}

void write_coefficient(nlohmann::json& j, const char* key, double coefficient,
                       const std::optional<std::string>& formula)
{
    // The formula takes precedence. "E": "2*x" is held as that formula with E = 1.0 and written
    // back as "2*x", so the 1.0 does not reach the file.
    if (formula)
    {
        j[key] = *formula;
    }
    else
    {
        j[key] = coefficient;
    }
}

} // namespace

// Keys are read in a fixed order: it decides which missing key is reported first.
void from_json(const nlohmann::json& j, LinearElasticDefinition& material)
{
    material.nu = j.at("nu").get<double>();
    material.rho = j.at("rho").get<double>();
    // Read last: if this throws, nu and rho already hold the new values.
    read_coefficient(j, "E", material.E, material.formula);
}

void to_json(nlohmann::json& j, const LinearElasticDefinition& material)
{
    // Starts from a new object, so whatever j held before is dropped.
    j = nlohmann::json::object();
    write_coefficient(j, "E", material.E, material.formula);
    j["nu"] = material.nu;
    j["rho"] = material.rho;
}

void from_json(const nlohmann::json& j, HeatConductionDefinition& material)
{
    // With both keys missing, rho is the one reported.
    material.rho = j.at("rho").get<double>();
    read_coefficient(j, "kappa", material.kappa, material.formula);
}

void to_json(nlohmann::json& j, const HeatConductionDefinition& material)
{
    j = nlohmann::json::object();
    write_coefficient(j, "kappa", material.kappa, material.formula);
    j["rho"] = material.rho;
}

void from_json(const nlohmann::json& j, MagnetoStaticDefinition& material)
{
    material.rho = j.at("rho").get<double>();
    // The formula stands in for mu only; rho has to be a number.
    read_coefficient(j, "mu", material.mu, material.formula);
}

void to_json(nlohmann::json& j, const MagnetoStaticDefinition& material)
{
    j = nlohmann::json::object();
    write_coefficient(j, "mu", material.mu, material.formula);
    j["rho"] = material.rho;
}

void from_json(const nlohmann::json& j, SteadyCurrentDefinition& material)
{
    material.rho = j.at("rho").get<double>();
    read_coefficient(j, "conductivity", material.conductivity, material.formula);
}

void to_json(nlohmann::json& j, const SteadyCurrentDefinition& material)
{
    j = nlohmann::json::object();
    // Writes a number or a string under the same key, which read_coefficient tells apart by type.
    write_coefficient(j, "conductivity", material.conductivity, material.formula);
    j["rho"] = material.rho;
}

} // namespace quenta::io
