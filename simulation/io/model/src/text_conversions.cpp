/*
 * Converts single records to and from JSON text by way of a JSON value, using the conversions each
 * type already has.
 */
#include "quenta/io/text_conversions.h"

namespace quenta::io
{

template <TextWritable T> std::string to_json(const T& value)
{
    nlohmann::json j;
    // Assigned rather than brace-initialized, since braces can wrap the value in a one-element
    // array.
    j = value;
    // An indent of -1 gives one compact line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

template <TextReadable T> void from_json(std::string_view text, T& value)
{
    const auto j = nlohmann::json::parse(text, nullptr, true, true);
    if constexpr (KeyedVariant<T>)
    {
        keyed_variant_from_json(j, value);
    }
    else
    {
        from_json(j, value);
    }
}

// The templates are defined in this source file, so other sources can link only against the types
// listed here; a new type needs its own line.
template std::string to_json(const BoundaryCondition&);
template std::string to_json(const Domain&);
template std::string to_json(const ProbePostprocessing&);
template std::string to_json(const Model&);
template std::string to_json(const BoundaryConditionDefinition&);
template std::string to_json(const Material&);
template std::string to_json(const SourceTerms&);

// Model appears only among the writers above.
template void from_json(std::string_view, BoundaryCondition&);
template void from_json(std::string_view, Domain&);
template void from_json(std::string_view, ProbePostprocessing&);
template void from_json(std::string_view, BoundaryConditionDefinition&);
template void from_json(std::string_view, Material&);
template void from_json(std::string_view, SourceTerms&);

} // namespace quenta::io
