/*
 * Builds the table that maps local unknowns to global ids: the solids' blocks come first, then one
 * block for the rigid body elements. allocate_location_map sets up the blocks and their indices,
 * and make_location_map calls it and then fills in the ids through views into the same storage.
 */
#include "quenta/io/named_location_map.h"

#include "quenta/fcm/node_numbering.h"
#include "quenta/io/geometry_reference.h"
#include "quenta/util/logging.h"

#include <stdexcept>
#include <vector>

namespace quenta::io
{

std::uint64_t get_num_fields(AnalysisType type)
{
    switch (type)
    {
    case AnalysisType::LINEAR_ELASTIC:
    case AnalysisType::MAGNETO_STATIC:
        return 3;
    case AnalysisType::THERMAL:
    case AnalysisType::ELECTRICAL:
        return 1;
    default:
        throw std::runtime_error("invalid analysis type encountered");
    }
}

// Searches in order, so the first domain wins if ids repeat.
std::uint64_t get_domain_index(const Model& model, const std::string& id)
{
    for (std::uint64_t i = 0; i < model.domains.size(); ++i)
    {
        if (get_id(model.domains[i].geometry) == id)
        {
            return i;
        }
    }
    util::assertion_failed("it != model.domains.end()", "domain with id \"" + id + "\" not found");
}

template <std::size_t D>
NamedLocationMap allocate_location_map(const Model& model, const fcm::MeshAssembly<D>& assembly,
                                       std::uint64_t num_fields)
{
    std::vector<fcm::LocationMapBlock> blocks;
    fcm::add_location_map_blocks<D>(assembly, model.discretization.p, num_fields, blocks);
    LocationMapNames names;
    names.solids_index() = 0;
    // Read before the push_back below, so it is the position the rigid body block is about to
    // take: with one block present it is 1.
    names.rbe2s_index() = blocks.size();
    // Present also without rigid body elements, as an empty block.
    blocks.push_back(fcm::LocationMapBlock()
                         .set_num_ids(6 * model.rbe2.size())
                         .set_view_factory([](util::Span<std::uint64_t> ids, std::uint64_t num_dofs)
                                           { return fcm::LocationMapView(ids, num_dofs, 6, 1); }));
    return NamedLocationMap(names, fcm::BlockLocationMap(std::move(blocks)));
}

template <std::size_t D>
NamedLocationMap make_location_map(const Model& model, const fcm::MeshAssembly<D>& assembly,
                                   std::uint64_t num_fields)
{
    NamedLocationMap map = allocate_location_map<D>(model, assembly, num_fields);
    const fcm::LocationMapView solids = map.solids_map();
    fcm::populate_location_map<D>(assembly, model.discretization.p, solids);
    // The solids must be filled first. Their id count is passed on here so that the rigid body
    // unknowns get ids of their own behind those of the solids.
    fcm::uniformly_populate(map.rbe2s_map(), solids.num_ids());
    return map;
}

template NamedLocationMap allocate_location_map<3>(const Model&, const fcm::MeshAssembly<3>&, std::uint64_t);
template NamedLocationMap make_location_map<3>(const Model&, const fcm::MeshAssembly<3>&, std::uint64_t);

} // namespace quenta::io
