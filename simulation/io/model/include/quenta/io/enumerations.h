#pragma once

// The enumerations of the model JSON. Each has a table of (enumerator, JSON value) pairs whose
// first pair is (invalid, null). Reading takes the first pair whose JSON value equals the given one
// (same type and value, strings byte for byte) and the invalid enumerator when none does, so it
// never fails: validation rejects invalid values. Writing gives the JSON value of the first pair
// holding the enumerator, null for one without a pair.

#include <nlohmann/json.hpp>

#include <cstdint>

namespace quenta::io
{

enum class AnalysisType : std::int32_t
{
    INVALID = -1,
    LINEAR_ELASTIC = 0,
    EIGENVALUE = 1,
    MAGNETO_STATIC = 2,
    THERMAL = 3,
    ELECTRICAL = 4,
};

// A face of the axis-aligned analysis box: left/right across x, front/back across y,
// bottom/top across z.
enum class BoundaryConditionFace : std::int32_t
{
    INVALID = -1,
    LEFT = 0,
    RIGHT = 1,
    FRONT = 2,
    BACK = 3,
    BOTTOM = 4,
    TOP = 5,
};

// A preset of default parameters named by the model's "default_group"; read, never written.
enum class DefaultParameterGroup : std::int32_t
{
    Invalid = -1,
    None = 0,
    KvDesign = 1,
    // The same values in the spelling of the other enumerations.
    INVALID = Invalid,
    NONE = None,
    KV_DESIGN = KvDesign,
};

// A result quantity of the postprocessing. ENERGY_DENSITY has no JSON form (written as null).
enum class Field : std::int32_t
{
    INVALID = -1,
    TEMPERATURE = 0,
    HEAT_FLUX = 1,
    DISPLACEMENT = 2,
    DISPLACEMENT_MAGNITUDE = 3,
    MAGNETIC_FLUX = 4,
    MAGNETIC_POTENTIAL = 5,
    STRAIN = 6,
    STRESS = 7,
    VON_MISES = 8,
    UNPROJECTED_STRESS = 9,
    MAGNETIC_FIELD = 10,
    ELECTRIC_POTENTIAL = 11,
    ELECTRIC_FIELD = 12,
    CURRENT_DENSITY = 13,
    ENERGY_DENSITY = 14,
};

// The type tag of a multiphysics model document.
enum class MultiPhysicsType : std::int32_t
{
    INVALID = -1,
    MULTIPHYSICS = 0,
};

void from_json(const nlohmann::json& j, AnalysisType& value);
void to_json(nlohmann::json& j, AnalysisType value);

void from_json(const nlohmann::json& j, BoundaryConditionFace& value);
void to_json(nlohmann::json& j, BoundaryConditionFace value);

void from_json(const nlohmann::json& j, DefaultParameterGroup& value);
// Model documents never carry a preset: writing one is an error in the program.
void to_json(nlohmann::json& j, DefaultParameterGroup value) = delete;

void from_json(const nlohmann::json& j, Field& value);
void to_json(nlohmann::json& j, Field value);

void from_json(const nlohmann::json& j, MultiPhysicsType& value);
void to_json(nlohmann::json& j, MultiPhysicsType value);

} // namespace quenta::io
