#pragma once

// A body of an analysis: its geometry, an optional segmenting geometry, and its material. A
// domain is known by the id of its geometry reference.

#include "quenta/io/geometry_reference.h"
#include "quenta/io/materials.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quenta::io
{

struct Domain
{
    std::optional<GeometryReference> segmentation;
    GeometryReference geometry;
    Material material;
};

// {"geometry_path": id, <material key>: {...}, "segmentation": id (only when set)}.
void from_json(const nlohmann::json& j, Domain& domain);
void to_json(nlohmann::json& j, const Domain& domain);

// The first domain, in model order, whose geometry has the id; the end when none has.
std::vector<Domain>::const_iterator find_domain(const std::vector<Domain>& domains, const std::string& id);

} // namespace quenta::io
