#pragma once

// The volume load of a model: a body force, a heat source or a current density, given either as
// one constant per solution component for the whole model or as a list of sources on regions.

#include "quenta/io/geometry_reference.h"
#include "quenta/io/json_values.h"
#include "quenta/io/keyed_variant.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace quenta::io
{

// A constant, a formula text in x, y, z, or a function of the point set by code (it has no JSON
// form: a model holding one cannot be written).
using SourceValue = std::variant<double, std::string, std::function<double(std::vector<double>&)>>;

struct BodyForce
{
    GeometryReference geometry;
    std::uint8_t component = 0;
    SourceValue value = 0.0;
};

// Acts on component 0 only.
struct HeatSource
{
    GeometryReference geometry;
    std::uint8_t component = 0;
    SourceValue value = 0.0;
};

struct CurrentDensity
{
    GeometryReference geometry;
    std::uint8_t component = 0;
    SourceValue value = 0.0;
};

// One value per solution component: three numbers or three formula texts.
using ConstantSource = array_or_vector;

template <typename Record> using SourceTerm = std::variant<ConstantSource, std::vector<Record>>;

using SourceTerms = std::variant<SourceTerm<BodyForce>, SourceTerm<HeatSource>, SourceTerm<CurrentDensity>>;

template <> struct keyed_variant_keys<SourceTerms>
{
    static constexpr std::array<std::string_view, 3> keys{"body_force", "heat_source", "current_density"};
};

// {"geometry_path": id, <value key>: number or text, "component": n}; the value keys are
// "force_per_unit_volume", "heat_flux_per_unit_volume" and "current_density_cross_section".
void from_json(const nlohmann::json& j, BodyForce& source);
void to_json(nlohmann::json& j, const BodyForce& source);
void from_json(const nlohmann::json& j, HeatSource& source);
void to_json(nlohmann::json& j, const HeatSource& source);
void from_json(const nlohmann::json& j, CurrentDensity& source);
void to_json(nlohmann::json& j, const CurrentDensity& source);

} // namespace quenta::io

namespace nlohmann
{

// An array of record objects is the list form; otherwise the constant form: three numbers or
// three texts (body force, current density), one number or text (heat source: the first entry).
// An empty array or object has no first element to decide by and is refused.
template <> struct adl_serializer<quenta::io::SourceTerm<quenta::io::BodyForce>>
{
    static void from_json(const json& j, quenta::io::SourceTerm<quenta::io::BodyForce>& term);
    static void to_json(json& j, const quenta::io::SourceTerm<quenta::io::BodyForce>& term);
};

template <> struct adl_serializer<quenta::io::SourceTerm<quenta::io::HeatSource>>
{
    static void from_json(const json& j, quenta::io::SourceTerm<quenta::io::HeatSource>& term);
    static void to_json(json& j, const quenta::io::SourceTerm<quenta::io::HeatSource>& term);
};

template <> struct adl_serializer<quenta::io::SourceTerm<quenta::io::CurrentDensity>>
{
    static void from_json(const json& j, quenta::io::SourceTerm<quenta::io::CurrentDensity>& term);
    static void to_json(json& j, const quenta::io::SourceTerm<quenta::io::CurrentDensity>& term);
};

} // namespace nlohmann
