#pragma once

// The values a boundary condition prescribes, where it acts, and the per-direction constraints
// and constraint methods of a rigid body element.

#include "quenta/io/enumerations.h"
#include "quenta/io/geometry_reference.h"
#include "quenta/io/json_values.h"
#include "quenta/io/keyed_variant.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <variant>

namespace quenta::io
{

// A spring of the given stiffness towards the value.
struct ElasticSupportDefinition
{
    number_or_formula value = 0.0;
    double stiffness = 0.0;
};

// The boundary values held as a single number or formula; in JSON the bare number or text.
struct FixedDisplacement
{
    number_or_formula displacement = 0.0;
};
struct FixedTemperature
{
    number_or_formula temperature = 0.0;
};
struct ElectricPotential
{
    number_or_formula electric_potential = 0.0;
};
struct ForcePerUnitVolume
{
    number_or_formula force_per_unit_volume = 0.0;
};
struct TotalForce
{
    number_or_formula total_force = 0.0;
};
struct NormalFluxPerUnitArea
{
    number_or_formula normal_flux_per_unit_area = 0.0;
};
struct TotalNormalFlux
{
    number_or_formula total_normal_flux = 0.0;
};
struct TotalNormalCurrent
{
    number_or_formula total_normal_current = 0.0;
};
struct NormalCurrentDensity
{
    number_or_formula normal_current_per_unit_area = 0.0;
};

// JSON {"magnetic_potential_field": number or text}: a boundary condition holds it nested.
struct FixedMagneticPotential
{
    number_or_formula magnetic_potential_field = 0.0;
};

// JSON {"pressure_density": number}: a boundary condition holds it nested; no formula.
struct PressureDensity
{
    double pressure_density = 0.0;
};

// Weak constraining of a rigid body element: penalty coupling or Nitsche coupling.
struct PenaltyMethod
{
    double penalty = 0.0;
};
struct NitscheMethod
{
    double stabilization = 0.0;
};

using ConstrainMethod = std::variant<PenaltyMethod, NitscheMethod>;

template <> struct keyed_variant_keys<ConstrainMethod>
{
    static constexpr std::array<std::string_view, 2> keys{"penalty_method", "nitsche_method"};
};

// One direction of a rigid body element: a prescribed value or an elastic support.
struct DofConstraint
{
    std::variant<double, ElasticSupportDefinition> value = 0.0;
};

// One direction of a rigid body element in its JSON form: free (empty) or constrained.
struct FreeOrConstrained
{
    std::optional<DofConstraint> constraint;
};

// A region outside the domain, found from the seed point, whose surface against the domain
// carries the condition; the extra boundary closes the region.
struct ExternalRegionSurface
{
    std::array<double, 3> seed_point{};
    std::optional<GeometryReference> extra_boundary;
};

// Where a boundary condition acts.
using BoundaryConditionGeometry =
    std::variant<BoundaryConditionFace, std::string, Denfield, ExternalRegionSurface>;

template <> struct keyed_variant_keys<BoundaryConditionGeometry>
{
    static constexpr std::array<std::string_view, 4> keys{"axis_aligned_face", "geometry_path",
                                                          "density_field", "external_region_surface"};
};

// What a boundary condition prescribes.
using BoundaryConditionDefinition =
    std::variant<FixedDisplacement, FixedTemperature, FixedMagneticPotential, ElectricPotential,
                 ForcePerUnitVolume, TotalForce, NormalFluxPerUnitArea, TotalNormalFlux,
                 ElasticSupportDefinition, TotalNormalCurrent, NormalCurrentDensity, PressureDensity>;

template <> struct keyed_variant_keys<BoundaryConditionDefinition>
{
    static constexpr std::array<std::string_view, 12> keys{
        "displacement",          "temperature",          "magnetic_potential_field",     "electric_potential",
        "force_per_unit_volume", "total_force",          "normal_flux_per_unit_area",    "total_normal_flux",
        "elastic_support",       "total_normal_current", "normal_current_per_unit_area", "pressure_density"};
};

void from_json(const nlohmann::json& j, ElasticSupportDefinition& support);
void to_json(nlohmann::json& j, const ElasticSupportDefinition& support);

void from_json(const nlohmann::json& j, FixedDisplacement& value);
void to_json(nlohmann::json& j, const FixedDisplacement& value);
void from_json(const nlohmann::json& j, FixedTemperature& value);
void to_json(nlohmann::json& j, const FixedTemperature& value);
void from_json(const nlohmann::json& j, ElectricPotential& value);
void to_json(nlohmann::json& j, const ElectricPotential& value);
void from_json(const nlohmann::json& j, ForcePerUnitVolume& value);
void to_json(nlohmann::json& j, const ForcePerUnitVolume& value);
void from_json(const nlohmann::json& j, TotalForce& value);
void to_json(nlohmann::json& j, const TotalForce& value);
void from_json(const nlohmann::json& j, NormalFluxPerUnitArea& value);
void to_json(nlohmann::json& j, const NormalFluxPerUnitArea& value);
void from_json(const nlohmann::json& j, TotalNormalFlux& value);
void to_json(nlohmann::json& j, const TotalNormalFlux& value);
void from_json(const nlohmann::json& j, TotalNormalCurrent& value);
void to_json(nlohmann::json& j, const TotalNormalCurrent& value);
void from_json(const nlohmann::json& j, NormalCurrentDensity& value);
void to_json(nlohmann::json& j, const NormalCurrentDensity& value);

void from_json(const nlohmann::json& j, FixedMagneticPotential& value);
void to_json(nlohmann::json& j, const FixedMagneticPotential& value);
void from_json(const nlohmann::json& j, PressureDensity& value);
void to_json(nlohmann::json& j, const PressureDensity& value);
void from_json(const nlohmann::json& j, PenaltyMethod& method);
void to_json(nlohmann::json& j, const PenaltyMethod& method);
void from_json(const nlohmann::json& j, NitscheMethod& method);
void to_json(nlohmann::json& j, const NitscheMethod& method);

// A number is a prescribed value; anything else is read as an elastic support straight from the
// value ("value" and "stiffness"). Written as the bare number or as {"elastic_support": {...}}.
void from_json(const nlohmann::json& j, DofConstraint& constraint);
void to_json(nlohmann::json& j, const DofConstraint& constraint);

// "free", a number (prescribed), or {"elastic_support": {"stiffness": ..., "value": ...}}, the form
// the writer gives. Any other string fails with "invalid keyword encountered"; any other value
// with the one-key message over "elastic_support".
void from_json(const nlohmann::json& j, FreeOrConstrained& direction);
void to_json(nlohmann::json& j, const FreeOrConstrained& direction);

// {"seed_point": [x, y, z], "extra_boundary": path or null}.
void from_json(const nlohmann::json& j, ExternalRegionSurface& surface);
void to_json(nlohmann::json& j, const ExternalRegionSurface& surface);

} // namespace quenta::io
