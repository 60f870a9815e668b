/*
 * Converts postprocessing requests between JSON and their records. An entity holds a name, a list
 * of fields and a definition, and the keyed variant helpers pick the definition's kind from the
 * same JSON object that carries the name and fields. Kinds without settings ignore their value on
 * reading. Inertia relief is read from the model object itself and acts as a switch.
 */
#include "quenta/io/postprocessing.h"

#include "quenta/util/logging.h"

namespace quenta::io
{

void from_json(const nlohmann::json&, DomainPostprocessing&) {}
void to_json(nlohmann::json& j, const DomainPostprocessing&)
{
    // Assigned explicitly because a default json value is null; the kind has to appear as {} even
    // though it has no settings.
    j = nlohmann::json::object();
}
void from_json(const nlohmann::json&, DebugVoxelization&) {}
void to_json(nlohmann::json& j, const DebugVoxelization&)
{
    j = nlohmann::json::object();
}
void from_json(const nlohmann::json&, RangesPostprocessing&) {}
void to_json(nlohmann::json& j, const RangesPostprocessing&)
{
    j = nlohmann::json::object();
}
void from_json(const nlohmann::json&, DomainIntegralPostprocessing&) {}
void to_json(nlohmann::json& j, const DomainIntegralPostprocessing&)
{
    j = nlohmann::json::object();
}

void from_json(const nlohmann::json& j, GeometryPathPostprocessing& kind)
{
    kind.path = j.get<std::string>();
}

void to_json(nlohmann::json& j, const GeometryPathPostprocessing& kind)
{
    j = kind.path;
}

void from_json(const nlohmann::json& j, VoxelPostprocessing& kind)
{
    kind.stride = j.value("stride", std::uint64_t{1});
}

void to_json(nlohmann::json& j, const VoxelPostprocessing& kind)
{
    j = nlohmann::json::object();
    j["stride"] = kind.stride;
}

void from_json(const nlohmann::json& j, ProbePostprocessing& kind)
{
    using Points = std::vector<std::array<double, 3>>;
    // A bare array such as [[0,0,0],[1,0,0]] gives points without a domain; the object form names
    // both and needs both keys.
    if (j.is_array())
    {
        kind.points = j.get<Points>();
        // The record may hold a domain from an earlier read, which the array form must clear.
        kind.domain.reset();
        return;
    }
    if (!j.is_object())
    {
        util::assertion_failed("j.is_object()", "probes should be either an array of points or an object");
    }
    kind.points = j.at("points").get<Points>();
    kind.domain = j.at("domain").get<std::optional<std::string>>();
}

void to_json(nlohmann::json& j, const ProbePostprocessing& kind)
{
    // The form follows the domain: without one the bare array is written, which from_json reads
    // back as points with no domain.
    if (kind.domain)
    {
        j = nlohmann::json::object();
        j["domain"] = *kind.domain;
        j["points"] = kind.points;
    }
    else
    {
        j = kind.points;
    }
}

void from_json(const nlohmann::json& j, SolutionFile& kind)
{
    kind.path = j.get<std::string>();
}

void to_json(nlohmann::json& j, const SolutionFile& kind)
{
    j = kind.path;
}

void from_json(const nlohmann::json& j, PostprocessingEntity& entity)
{
    entity.name = j.value("name", std::string());
    entity.fields = j.value("fields", std::vector<Field>());
    keyed_variant_from_json(j, entity.definition);
}

void to_json(nlohmann::json& j, const PostprocessingEntity& entity)
{
    // The object exists before the definition is added, so name, fields and definition end up side
    // by side.
    j = nlohmann::json::object();
    j["name"] = entity.name;
    j["fields"] = entity.fields;
    keyed_variant_to_json(j, entity.definition);
}

void from_json(const nlohmann::json&, InertiaRelief&) {}

void to_json(nlohmann::json& j, const InertiaRelief&)
{
    j = nlohmann::json::object();
}

std::optional<InertiaRelief> read_inertia_relief(const nlohmann::json& model)
{
    // A missing key becomes null, so leaving the key out and writing null both mean off. With
    // false handled as well, true or {} switches it on.
    const nlohmann::json value = model.value("inertia_relief", nlohmann::json());
    // false reads as off: as a switch it can mean nothing else.
    if (value.is_null() || (value.is_boolean() && !value.get<bool>()))
    {
        return std::nullopt;
    }
    return InertiaRelief{};
}

} // namespace quenta::io
