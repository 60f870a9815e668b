/*
 * Handles geometry given either as a file path or as a density field. JSON carries a density field
 * by its id only, so reading one gives an unresolved field whose inside test is a placeholder.
 * Code that samples a field calls require_resolved first, and the placeholder itself fails with
 * the same message if it is called anyway.
 */
#include "quenta/io/geometry_reference.h"

#include "quenta/util/logging.h"

#include <utility>

namespace quenta::io
{
namespace
{

std::string unresolved_message(const std::string& id)
{
    return "density field '" + id +
           "' is not resolved: a model file names a density field by its id only, and the engine must supply "
           "it";
}

// The inside test of an unresolved reference; a named type, so is_resolved can recognise it.
struct UnresolvedInsideTest
{
    std::string id;

    [[noreturn]] bool operator()(std::array<int, 3>) const
    {
        util::assertion_failed("is_resolved( field )", unresolved_message(id));
    }
};

} // namespace

Denfield unresolved_denfield(std::string id)
{
    Denfield field;
    // The placeholder copies the id before the next line moves it away; swapping the two would
    // leave its message without the id.
    field.is_inside = UnresolvedInsideTest{id};
    field.id = std::move(id);
    return field;
}

bool is_resolved(const Denfield& field)
{
    // An empty function counts as unresolved too. target() gives a pointer only if the stored
    // callable has exactly the placeholder's type.
    return static_cast<bool>(field.is_inside) && field.is_inside.target<UnresolvedInsideTest>() == nullptr;
}

void require_resolved(const Denfield& field)
{
    if (!is_resolved(field))
    {
        util::assertion_failed("is_resolved( field )", unresolved_message(field.id));
    }
}

void from_json(const nlohmann::json& j, Denfield& field)
{
    // A value that is no string gives an empty id instead of an error.
    field = unresolved_denfield(j.is_string() ? j.get<std::string>() : std::string());
}

void to_json(nlohmann::json& j, const Denfield& field)
{
    j = field.id;
}

std::string get_id(const GeometryReference& geometry)
{
    if (const auto* path = std::get_if<std::string>(&geometry))
    {
        return *path;
    }
    return std::get<Denfield>(geometry).id;
}

} // namespace quenta::io

namespace nlohmann
{

void adl_serializer<quenta::io::GeometryReference>::from_json(const json& j,
                                                              quenta::io::GeometryReference& geometry)
{
    // Reading always yields the path alternative, and a value that is no string throws.
    geometry = j.get<std::string>();
}

void adl_serializer<quenta::io::GeometryReference>::to_json(json& j,
                                                            const quenta::io::GeometryReference& geometry)
{
    j = quenta::io::get_id(geometry);
}

} // namespace nlohmann
