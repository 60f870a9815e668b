#pragma once

// One boundary condition: a value prescribed on one solution component over one piece of
// boundary geometry.

#include "quenta/io/boundary_values.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace quenta::io
{

struct BoundaryCondition
{
    BoundaryConditionGeometry geometry;
    std::uint8_t component = 0;
    BoundaryConditionDefinition definition;
};

// One object: the geometry key, the value key and "component". The geometry is read first, so a
// condition missing both keys reports the geometry keys.
void from_json(const nlohmann::json& j, BoundaryCondition& condition);
void to_json(nlohmann::json& j, const BoundaryCondition& condition);

} // namespace quenta::io
