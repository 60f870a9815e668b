/*
 * Converts a domain to and from JSON and finds one by its geometry id. The material has no object
 * of its own under a fixed key: the keyed-variant helpers get the whole domain object and work on
 * its keys.
 */
#include "quenta/io/domain.h"

#include <algorithm>

namespace quenta::io
{

void from_json(const nlohmann::json& j, Domain& domain)
{
    domain.geometry = j.at("geometry_path").get<std::string>();
    keyed_variant_from_json(j, domain.material);
    domain.segmentation = j.value("segmentation", std::optional<GeometryReference>{});
}

void to_json(nlohmann::json& j, const Domain& domain)
{
    // The object must exist before the material is added, since the helper writes into the same j.
    j = nlohmann::json::object();
    j["geometry_path"] = get_id(domain.geometry);
    keyed_variant_to_json(j, domain.material);
    if (domain.segmentation)
    {
        j["segmentation"] = get_id(*domain.segmentation);
    }
}

// Compares the path or the density field id, whichever the geometry holds. Returns the first
// match, or end() if there is none, so check before dereferencing; the iterator points into the
// caller's vector.
std::vector<Domain>::const_iterator find_domain(const std::vector<Domain>& domains, const std::string& id)
{
    return std::find_if(domains.begin(), domains.end(),
                        [&id](const Domain& domain) { return get_id(domain.geometry) == id; });
}

} // namespace quenta::io
