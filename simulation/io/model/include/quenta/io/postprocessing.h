#pragma once

// What a solve produces: the postprocessing entities of a model, each a kind of output and the
// result fields it covers; and the model's inertia relief switch.

#include "quenta/io/enumerations.h"
#include "quenta/io/keyed_variant.h"

#include "quenta/io/json_values.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quenta::io
{

// The kinds without settings: any JSON value reads, and they are written as {}.
struct DomainPostprocessing
{
};
struct DebugVoxelization
{
};
struct RangesPostprocessing
{
};
struct DomainIntegralPostprocessing
{
};

// The fields evaluated on a triangle surface file.
struct GeometryPathPostprocessing
{
    std::string path;
};

// Output on the voxel grid, every stride-th voxel.
struct VoxelPostprocessing
{
    std::uint64_t stride = 1;
};

// The fields at the points, evaluated in the domain with the given id.
struct ProbePostprocessing
{
    std::vector<std::array<double, 3>> points;
    std::optional<std::string> domain;
};

// The binary solution file.
struct SolutionFile
{
    std::string path;
};

using PostprocessingDefinition =
    std::variant<DomainPostprocessing, GeometryPathPostprocessing, VoxelPostprocessing, ProbePostprocessing,
                 DebugVoxelization, RangesPostprocessing, DomainIntegralPostprocessing, SolutionFile>;

template <> struct keyed_variant_keys<PostprocessingDefinition>
{
    static constexpr std::array<std::string_view, 8> keys{"domain",          "geometry_path",      "voxels",
                                                          "probes",          "debug_voxelization", "ranges",
                                                          "domain_integral", "solution_file"};
};

struct PostprocessingEntity
{
    std::string name;
    std::vector<Field> fields;
    PostprocessingDefinition definition;
};

// A switch without settings: when a model holds one, it is solved with inertia relief.
struct InertiaRelief
{
};

void from_json(const nlohmann::json& j, DomainPostprocessing& kind);
void to_json(nlohmann::json& j, const DomainPostprocessing& kind);
void from_json(const nlohmann::json& j, DebugVoxelization& kind);
void to_json(nlohmann::json& j, const DebugVoxelization& kind);
void from_json(const nlohmann::json& j, RangesPostprocessing& kind);
void to_json(nlohmann::json& j, const RangesPostprocessing& kind);
void from_json(const nlohmann::json& j, DomainIntegralPostprocessing& kind);
void to_json(nlohmann::json& j, const DomainIntegralPostprocessing& kind);
void from_json(const nlohmann::json& j, GeometryPathPostprocessing& kind);
void to_json(nlohmann::json& j, const GeometryPathPostprocessing& kind);
void from_json(const nlohmann::json& j, VoxelPostprocessing& kind);
void to_json(nlohmann::json& j, const VoxelPostprocessing& kind);
// An array of points (no domain), or {"points": [...], "domain": id or null}; written as the
// object only when a domain is set.
void from_json(const nlohmann::json& j, ProbePostprocessing& kind);
void to_json(nlohmann::json& j, const ProbePostprocessing& kind);
void from_json(const nlohmann::json& j, SolutionFile& kind);
void to_json(nlohmann::json& j, const SolutionFile& kind);

// "name" and "fields" (both optional), and exactly one kind key beside them.
void from_json(const nlohmann::json& j, PostprocessingEntity& entity);
void to_json(nlohmann::json& j, const PostprocessingEntity& entity);

void from_json(const nlohmann::json& j, InertiaRelief& relief);
void to_json(nlohmann::json& j, const InertiaRelief& relief);

// The model's "inertia_relief": absent, null and false leave it off; any other value switches it
// on. A model that is not an object fails with the library's type error 306.
std::optional<InertiaRelief> read_inertia_relief(const nlohmann::json& model);

} // namespace quenta::io
