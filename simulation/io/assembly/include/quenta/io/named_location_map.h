#pragma once

// The degree-of-freedom map of one analysis: a solids block (the ids of every active element of
// every mesh of the assembly, mesh after mesh) and an RBE2 block (six ids per rigid body element:
// displacement x, y, z, rotation about x, y, z). Numbered ids are distinct per node and field;
// the RBE2 ids follow the solids ids. The strong constraints then renumber free ids first.

#include "quenta/fcm/block_location_map.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/io/enumerations.h"
#include "quenta/io/model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace quenta::io
{

// The block index of each named block, addressed by the name's alternative index.
class LocationMapNames
{
public:
    struct Solids
    {
    };
    struct Rbe2
    {
    };
    using Name = std::variant<Solids, Rbe2>;

    static std::uint64_t type_index(const Name& name) { return name.index(); }

    std::uint64_t& solids_index() { return indices_[0]; }
    std::uint64_t solids_index() const { return indices_[0]; }
    std::uint64_t& rbe2s_index() { return indices_[1]; }
    std::uint64_t rbe2s_index() const { return indices_[1]; }
    std::uint64_t block_index(const Name& name) const { return indices_.at(type_index(name)); }

private:
    std::array<std::uint64_t, 2> indices_{};
};

class NamedLocationMap
{
public:
    NamedLocationMap(LocationMapNames names, fcm::BlockLocationMap&& map)
        : names_(names), map_(std::move(map))
    {
    }
    NamedLocationMap(NamedLocationMap&&) noexcept = default;
    NamedLocationMap& operator=(NamedLocationMap&&) noexcept = default;
    NamedLocationMap(const NamedLocationMap&) = delete;
    NamedLocationMap& operator=(const NamedLocationMap&) = delete;

    // Views carry the dof count of the moment: take them again after the constraint step.
    fcm::LocationMapView solids_map() const { return map_.get_block_map(names_.solids_index()); }
    fcm::LocationMapView rbe2s_map() const { return map_.get_block_map(names_.rbe2s_index()); }

    // The free dofs once constrained, else every distinct id.
    std::uint64_t num_dofs() const { return map_.num_dofs(); }
    std::uint64_t num_ids() const { return map_.num_ids(); }
    std::uint64_t num_elements() const { return map_.num_elements(); }

    const LocationMapNames& names() const { return names_; }
    fcm::BlockLocationMap& get_location_map() { return map_; }
    const fcm::BlockLocationMap& get_location_map() const { return map_; }

private:
    LocationMapNames names_;
    fcm::BlockLocationMap map_;
};

// Solution components per node: 3 for linear elastic and magnetostatic analyses, 1 for thermal and
// electrical ones; any other type fails.
std::uint64_t get_num_fields(AnalysisType type);

// The position of the first domain whose geometry id is `id`; fails when there is none.
std::uint64_t get_domain_index(const Model& model, const std::string& id);

// The two blocks with every id unnumbered (NoId).
template <std::size_t D>
NamedLocationMap allocate_location_map(const Model& model, const fcm::MeshAssembly<D>& assembly,
                                       std::uint64_t num_fields);

// The blocks numbered: mesh nodes from 0 (shared between neighbouring elements), then the RBE2 ids.
template <std::size_t D>
NamedLocationMap make_location_map(const Model& model, const fcm::MeshAssembly<D>& assembly,
                                   std::uint64_t num_fields);

} // namespace quenta::io
