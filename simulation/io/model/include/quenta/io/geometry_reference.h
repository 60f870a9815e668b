#pragma once

// Where a body's geometry comes from: a geometry file's path, or a density field that the engine
// holds in memory. A model file can only name a density field by its id: such a reference is
// read back unresolved, and using it fails with a message naming the id until the front end
// resolves it.

#include "quenta/io/json_values.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace quenta::io
{

// A density field held in memory: its voxel grid and an inside test per voxel index (i, j, k),
// counted from the grid's lower corner.
struct Denfield
{
    std::array<double, 3> origin{};
    std::array<double, 3> lengths{};
    std::array<std::uint64_t, 3> num_voxels{};
    std::function<bool(std::array<int, 3>)> is_inside;
    std::string id;
};

// A density field known only by its id, as reading a model file gives it. Its inside test fails
// with a message naming the id.
Denfield unresolved_denfield(std::string id);

// Whether the reference carries a usable inside test (not empty and not the unresolved one).
bool is_resolved(const Denfield& field);

// Fails (logged and thrown) with a message naming the id unless the reference is resolved.
void require_resolved(const Denfield& field);

// The written form is the id; reading keeps a string as the id of an unresolved reference (any
// other value gives one without an id).
void from_json(const nlohmann::json& j, Denfield& field);
void to_json(nlohmann::json& j, const Denfield& field);

using GeometryReference = std::variant<std::string, Denfield>;

// The id of a reference: the path, or the density field's id. A valueless reference throws
// std::bad_variant_access.
std::string get_id(const GeometryReference& geometry);

} // namespace quenta::io

namespace nlohmann
{

// Read from a string as a path; written as the reference's id.
template <> struct adl_serializer<quenta::io::GeometryReference>
{
    static void from_json(const json& j, quenta::io::GeometryReference& geometry);
    static void to_json(json& j, const quenta::io::GeometryReference& geometry);
};

} // namespace nlohmann
