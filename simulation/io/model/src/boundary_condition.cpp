/*
 * Reads and writes a boundary condition as one flat JSON object, its geometry, definition and
 * "component" keys side by side.
 */
#include "quenta/io/boundary_condition.h"

namespace quenta::io
{

void from_json(const nlohmann::json& j, BoundaryCondition& condition)
{
    keyed_variant_from_json(j, condition.geometry);
    keyed_variant_from_json(j, condition.definition);
    condition.component = read_component(j.at("component"));
}

void to_json(nlohmann::json& j, const BoundaryCondition& condition)
{
    // Comes first, because assigning the object later would discard the keys added below.
    j = nlohmann::json::object();
    keyed_variant_to_json(j, condition.geometry);
    keyed_variant_to_json(j, condition.definition);
    j["component"] = condition.component;
}

} // namespace quenta::io
