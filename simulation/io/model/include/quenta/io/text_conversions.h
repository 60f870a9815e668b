#pragma once

// Single records and choices of a model as JSON text, for clients that exchange one boundary
// condition, domain, probe request, boundary value, material or source term without a model file.
// Nothing is validated or completed.

#include "quenta/io/model.h"

#include <concepts>
#include <string>
#include <string_view>

namespace quenta::io
{

template <typename T>
concept TextReadable =
    std::same_as<T, BoundaryCondition> || std::same_as<T, Domain> || std::same_as<T, ProbePostprocessing> ||
    std::same_as<T, BoundaryConditionDefinition> || std::same_as<T, Material> || std::same_as<T, SourceTerms>;

template <typename T>
concept TextWritable = TextReadable<T> || std::same_as<T, Model>;

// One line, no blanks between tokens, keys in ascending order, non-ASCII characters as UTF-8; a
// string that is not valid UTF-8 fails with the library's type error 316.
template <TextWritable T> std::string to_json(const T& value);

// The text must hold exactly one JSON value (comments allowed). The value is read in place: what
// the reader does not touch keeps its contents. The choices need exactly one of their keys.
template <TextReadable T> void from_json(std::string_view text, T& value);

// Texts given as strings and literals: without these, the records' JSON readers would take them
// as JSON string values.
template <TextReadable T> void from_json(const std::string& text, T& value)
{
    from_json(std::string_view(text), value);
}

template <TextReadable T> void from_json(const char* text, T& value)
{
    from_json(std::string_view(text), value);
}

} // namespace quenta::io
