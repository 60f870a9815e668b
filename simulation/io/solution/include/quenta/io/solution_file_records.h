#pragma once

// The records of a version 1 solution file, field by field in the order they are encoded.
//
// Encoding: little endian, no gaps, tags or checksums. Numbers in their width; a count is an
// unsigned 64-bit number of elements (bytes for text); a container is its count, then its
// elements; GridData (72 bytes), SerializedLocationMapBlock (24) and IntegratedLegendre (1) are
// raw bytes; a variant is one index byte, then its alternative; Placeholder encodes as nothing;
// packed booleans are the count, floor(n/8) bytes of eight, then one last byte that is always
// written (bit j of byte i is boolean 8i + j).

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quenta::io::v1
{

struct Placeholder
{
};

template <typename C> struct ContainerWrapper
{
    ContainerWrapper() = default;
    ContainerWrapper(C c) : container(std::move(c)) {}
    operator C() const { return container; }

    C container;
};

struct VectorBoolWrapper
{
    std::vector<bool> container;
};

template <std::size_t D> struct GridData
{
    std::array<double, D> origin{};
    std::array<double, D> lengths{};
    std::array<std::uint64_t, D> num_cells{};
};

struct SerializedLocationMapBlock
{
    std::uint64_t num_ids = 0;
    std::uint64_t num_fields = 0;
    std::uint64_t num_functions = 0;
};

struct IntegratedLegendre
{
    std::uint8_t degree = 0;
};

// One alternative per value type of a voxel domain; the index is the file's.
using SerializedValues =
    std::variant<VectorBoolWrapper, ContainerWrapper<std::vector<float>>, ContainerWrapper<std::vector<double>>,
                 ContainerWrapper<std::vector<signed char>>, ContainerWrapper<std::vector<short>>,
                 ContainerWrapper<std::vector<int>>, ContainerWrapper<std::vector<long long>>,
                 ContainerWrapper<std::vector<unsigned char>>, ContainerWrapper<std::vector<unsigned short>>,
                 ContainerWrapper<std::vector<unsigned int>>, ContainerWrapper<std::vector<unsigned long long>>>;

struct SerializedDomain
{
    GridData<3> grid;
    SerializedValues values;
};

struct SerializedDomains
{
    GridData<3> grid;
    ContainerWrapper<std::vector<SerializedDomain>> domains;
};

struct SerializedBlockLocationMap
{
    ContainerWrapper<std::vector<SerializedLocationMapBlock>> blocks;
    ContainerWrapper<std::vector<std::uint64_t>> location_map;
    std::uint64_t num_dofs = 0;
};

struct SerializedLocationMap
{
    ContainerWrapper<std::vector<std::uint64_t>> ids;
    std::uint8_t num_fields = 0;
    std::uint8_t num_functions = 0;
};

struct ProjectedSolution
{
    SerializedLocationMap numbering;
    ContainerWrapper<std::vector<double>> values;
    std::uint8_t degree = 0;
};

struct DefaultSolidFromVoxels
{
    std::variant<IntegratedLegendre, Placeholder> basis;
};

struct SerializedSolution
{
    std::variant<ContainerWrapper<std::string>, Placeholder> model;
    std::variant<unsigned char, Placeholder> dimension;
    std::variant<SerializedDomains, Placeholder> voxelizations;
    std::variant<SerializedBlockLocationMap, Placeholder> block_location_map;
    std::variant<ContainerWrapper<std::vector<double>>, Placeholder> dofs;
    std::variant<ProjectedSolution, Placeholder> projected_solution;
    std::variant<DefaultSolidFromVoxels, Placeholder> solids;
};

struct KvFile
{
    static constexpr std::array<char, 2> KvSignature{'K', 'v'};

    std::array<char, 2> signature{};
    std::variant<SerializedSolution, Placeholder> solution;
};

} // namespace quenta::io::v1
