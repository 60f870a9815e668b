/*
 * Converts the values a boundary can carry, the constraint methods and the external region surface
 * to and from JSON. Plain loads and potentials are bare JSON values and share two small helpers,
 * while records with named parts are objects. Directional constraints are layered: a direction is
 * either free or holds a constraint, and a constraint is either a prescribed number or an elastic
 * support. Ranges and finiteness are not checked here; a missing required key or a wrong JSON type
 * surfaces as an exception of the JSON library.
 */
#include "quenta/io/boundary_values.h"

#include "quenta/util/logging.h"

namespace quenta::io
{

// The one alternative a constrained direction may name by key. Used only by the reader below.
template <> struct keyed_variant_keys<std::variant<ElasticSupportDefinition>>
{
    // Must stay spelled like the key the DofConstraint writer emits, or written supports could no
    // longer be read back.
    static constexpr std::array<std::string_view, 1> keys{"elastic_support"};
};

namespace
{

// Takes the whole of j as the quantity, with no object around it. The member pointer selects the
// field, so one body serves all the single-value records. The conversion finishes before the
// assignment, so a throwing read leaves the record unchanged.
template <typename Record>
void read_scalar(const nlohmann::json& j, Record& record, number_or_formula Record::*member)
{
    record.*member = j.get<number_or_formula>();
}

// Counterpart of read_scalar: replaces whatever j held with the bare value, adding no key of its
// own.
template <typename Record>
void write_scalar(nlohmann::json& j, const Record& record, number_or_formula Record::*member)
{
    j = record.*member;
}

} // namespace

void from_json(const nlohmann::json& j, ElasticSupportDefinition& support)
{
    // Both keys are required. The value may be a formula, whereas the stiffness must be a number.
    support.value = j.at("value").get<number_or_formula>();
    support.stiffness = j.at("stiffness").get<double>();
}

void to_json(nlohmann::json& j, const ElasticSupportDefinition& support)
{
    j = nlohmann::json::object();
    j["stiffness"] = support.stiffness;
    j["value"] = support.value;
}

void from_json(const nlohmann::json& j, FixedDisplacement& value)
{
    read_scalar(j, value, &FixedDisplacement::displacement);
}
void to_json(nlohmann::json& j, const FixedDisplacement& value)
{
    write_scalar(j, value, &FixedDisplacement::displacement);
}
void from_json(const nlohmann::json& j, FixedTemperature& value)
{
    read_scalar(j, value, &FixedTemperature::temperature);
}
void to_json(nlohmann::json& j, const FixedTemperature& value)
{
    write_scalar(j, value, &FixedTemperature::temperature);
}
void from_json(const nlohmann::json& j, ElectricPotential& value)
{
    read_scalar(j, value, &ElectricPotential::electric_potential);
}
void to_json(nlohmann::json& j, const ElectricPotential& value)
{
    write_scalar(j, value, &ElectricPotential::electric_potential);
}
void from_json(const nlohmann::json& j, ForcePerUnitVolume& value)
{
    read_scalar(j, value, &ForcePerUnitVolume::force_per_unit_volume);
}
void to_json(nlohmann::json& j, const ForcePerUnitVolume& value)
{
    write_scalar(j, value, &ForcePerUnitVolume::force_per_unit_volume);
}
void from_json(const nlohmann::json& j, TotalForce& value)
{
    read_scalar(j, value, &TotalForce::total_force);
}
void to_json(nlohmann::json& j, const TotalForce& value)
{
    write_scalar(j, value, &TotalForce::total_force);
}
void from_json(const nlohmann::json& j, NormalFluxPerUnitArea& value)
{
    read_scalar(j, value, &NormalFluxPerUnitArea::normal_flux_per_unit_area);
}
void to_json(nlohmann::json& j, const NormalFluxPerUnitArea& value)
{
    write_scalar(j, value, &NormalFluxPerUnitArea::normal_flux_per_unit_area);
}
void from_json(const nlohmann::json& j, TotalNormalFlux& value)
{
    read_scalar(j, value, &TotalNormalFlux::total_normal_flux);
}
void to_json(nlohmann::json& j, const TotalNormalFlux& value)
{
    write_scalar(j, value, &TotalNormalFlux::total_normal_flux);
}
void from_json(const nlohmann::json& j, TotalNormalCurrent& value)
{
    read_scalar(j, value, &TotalNormalCurrent::total_normal_current);
}
void to_json(nlohmann::json& j, const TotalNormalCurrent& value)
{
    write_scalar(j, value, &TotalNormalCurrent::total_normal_current);
}
void from_json(const nlohmann::json& j, NormalCurrentDensity& value)
{
    read_scalar(j, value, &NormalCurrentDensity::normal_current_per_unit_area);
}
void to_json(nlohmann::json& j, const NormalCurrentDensity& value)
{
    write_scalar(j, value, &NormalCurrentDensity::normal_current_per_unit_area);
}

void from_json(const nlohmann::json& j, FixedMagneticPotential& value)
{
    // Not the number-or-formula reader: anything but a number must be a string (type error 302).
    const nlohmann::json& field = j.at("magnetic_potential_field");
    // Integers count as numbers too, so 3 is stored as the double 3.0, while the text "3" stays a
    // string.
    if (field.is_number())
    {
        value.magnetic_potential_field = field.get<double>();
    }
    else
    {
        value.magnetic_potential_field = field.get<std::string>();
    }
}

void to_json(nlohmann::json& j, const FixedMagneticPotential& value)
{
    j = nlohmann::json::object();
    j["magnetic_potential_field"] = value.magnetic_potential_field;
}

void from_json(const nlohmann::json& j, PressureDensity& value)
{
    // Accepts a number only; a formula text fails here, unlike in the single-value records above.
    value.pressure_density = j.at("pressure_density").get<double>();
}

void to_json(nlohmann::json& j, const PressureDensity& value)
{
    j = nlohmann::json::object();
    j["pressure_density"] = value.pressure_density;
}

void from_json(const nlohmann::json& j, PenaltyMethod& method)
{
    // No fallback exists: an object without the key throws instead of keeping the record's earlier
    // penalty.
    method.penalty = j.at("penalty").get<double>();
}

void to_json(nlohmann::json& j, const PenaltyMethod& method)
{
    j = nlohmann::json::object();
    j["penalty"] = method.penalty;
}

void from_json(const nlohmann::json& j, NitscheMethod& method)
{
    method.stabilization = j.at("stabilization").get<double>();
}

void to_json(nlohmann::json& j, const NitscheMethod& method)
{
    j = nlohmann::json::object();
    j["stabilization"] = method.stabilization;
}

void from_json(const nlohmann::json& j, DofConstraint& constraint)
{
    // A number is a prescribed value; anything else is handed to the support reader, which needs
    // "value" and "stiffness" directly in j.
    if (j.is_number())
    {
        constraint.value = j.get<double>();
    }
    else
    {
        constraint.value = j.get<ElasticSupportDefinition>();
    }
}

void to_json(nlohmann::json& j, const DofConstraint& constraint)
{
    if (const auto* prescribed = std::get_if<double>(&constraint.value))
    {
        j = *prescribed;
    }
    else
    {
        j = nlohmann::json::object();
        // The wrapping key lets the direction reader tell a support from other objects, as in
        // {"elastic_support": {"stiffness": 100.0, "value": 0.0}}.
        j["elastic_support"] = std::get<ElasticSupportDefinition>(constraint.value);
    }
}

// Tells three forms apart by JSON type: the text "free" clears the constraint, a number prescribes
// a value, and the rest must be a keyed elastic support. Thus 0 fixes the direction at 0.0 and
// does not free it. Since strings are tested first, a formula text cannot serve as a prescribed
// value here; it is reported as an invalid keyword.
void from_json(const nlohmann::json& j, FreeOrConstrained& direction)
{
    if (j.is_string())
    {
        const auto keyword = j.get<std::string>();
        if (keyword != "free")
        {
            util::assertion_failed("j.get<std::string>() == \"free\"",
                                   "invalid keyword encountered \"" + keyword + "\"");
        }
        // Clears a constraint left from earlier contents, as the target may not be freshly
        // constructed.
        direction.constraint.reset();
        return;
    }
    if (j.is_number())
    {
        direction.constraint = DofConstraint{j.get<double>()};
        return;
    }
    // Only the written form of a support: an unwrapped {"stiffness", "value"} object would otherwise
    // be taken by its first member as a prescribed value.
    std::variant<ElasticSupportDefinition> support;
    keyed_variant_from_json(j, support);
    direction.constraint = DofConstraint{std::get<ElasticSupportDefinition>(support)};
}

void to_json(nlohmann::json& j, const FreeOrConstrained& direction)
{
    // Tests whether a constraint is present, not its value, so a prescribed 0.0 is written as a
    // number and not as "free".
    if (direction.constraint)
    {
        j = *direction.constraint;
    }
    else
    {
        j = "free";
    }
}

void from_json(const nlohmann::json& j, ExternalRegionSurface& surface)
{
    // Required, with at least three numbers; a shorter array throws.
    surface.seed_point = j.at("seed_point").get<std::array<double, 3>>();
    // An absent key gives an empty optional, which also clears a boundary the surface held before.
    surface.extra_boundary = j.value("extra_boundary", std::optional<GeometryReference>{});
}

void to_json(nlohmann::json& j, const ExternalRegionSurface& surface)
{
    j = nlohmann::json::object();
    // Written even when no boundary is set, so the key is present in all output of this writer.
    j["extra_boundary"] = surface.extra_boundary;
    j["seed_point"] = surface.seed_point;
}

} // namespace quenta::io
