/*
 * Manages several voxel domains that are aligned with one common voxel grid, each covering a box
 * of it. A voxel's place in the common grid is its own index plus the domain's offset, and
 * conversion and overlap removal both work through that sum. Meshes are built one per domain in
 * the same order, so that domains, meshes and the slices of a location map can be matched by
 * position.
 */
#include "quenta/fcm/matching_voxelizations.h"

#include "quenta/fcm/multi_index.h"
#include "quenta/util/logging.h"
#include "quenta/util/subgrid.h"
#include "quenta/util/text.h"

#include <algorithm>
#include <stdexcept>

namespace quenta::fcm
{

// The alignment check comes before the domain is stored, because offset() and convert() rely on
// voxels that coincide with those of the common grid.
void MatchingVoxelizations::add(std::unique_ptr<util::VoxelDomain<3>> domain, const std::string& grid_name,
                                const std::string& domain_name)
{
    util::check_matching_subgrid(grid_, domain->grid(), grid_name, domain_name);
    domains_.push_back(std::move(domain));
}

MatchingVoxelizations::Ijk MatchingVoxelizations::offset(std::uint64_t i) const
{
    return grid_.find(domain(i).origin());
}

// Goes through the common grid. If voxel 3 of a domain at offset 4 is sought in one at offset 5
// with 4 voxels, the common index is 7 and the result is 2. Whether the voxel is inside either
// domain plays no role.
std::optional<MatchingVoxelizations::Ijk> MatchingVoxelizations::convert(std::uint64_t from, const Ijk& ijk,
                                                                         std::uint64_t to) const
{
    const Ijk offset_from = offset(from);
    const Ijk offset_to = offset(to);
    const Ijk& count_to = domain(to).num_voxels();
    Ijk result;
    for (std::size_t d = 0; d < 3; ++d)
    {
        const std::uint64_t c = ijk[d] + offset_from[d];
        // The lower bound has to be tested before the subtraction, which would wrap around for
        // unsigned values.
        if (c < offset_to[d] || c >= offset_to[d] + count_to[d])
        {
            return std::nullopt;
        }
        result[d] = c - offset_to[d];
    }
    return result;
}

MeshAssembly<3> make_mesh_assembly(const MatchingVoxelizations& domains,
                                   const std::array<std::uint64_t, 3>& num_cells,
                                   const std::array<std::uint64_t, 3>& num_element_voxels)
{
    const GridGeometry<3>& voxel_grid = domains.grid();
    for (std::size_t d = 0; d < 3; ++d)
    {
        if (!(voxel_grid.num_cells()[d] == num_cells[d] * num_element_voxels[d]))
        {
            util::assertion_failed(
                "voxel_domain.grid().num_cells()[d] == num_cells[d] * num_element_voxels[d]",
                util::stringify("number of voxel domain cells [", voxel_grid.num_cells()[d], "] along ", d,
                                " direction does not match the grid size [",
                                num_element_voxels[d] * num_cells[d], "]"));
        }
    }
    MeshAssembly<3> assembly(GridGeometry<3>(voxel_grid.origin(), voxel_grid.lengths(), num_cells));
    // Number of elements in the meshes built so far, so that each mesh starts where the previous
    // one ended: after meshes of 5 and 7 elements the next one gets 12.
    std::uint64_t first = 0;
    for (const auto& domain : domains)
    {
        std::array<std::uint64_t, 3> elements;
        for (std::size_t d = 0; d < 3; ++d)
        {
            // Rounds up, so that an element only partly covered by the domain is kept: 10 voxels
            // at 4 per element give 3 elements.
            elements[d] = (domain->num_voxels()[d] + num_element_voxels[d] - 1) / num_element_voxels[d];
        }
        SparseGridMesh<3> mesh = make_sparse_grid_mesh(*domain, elements, num_element_voxels, first);
        first += mesh.sparsity().num_elements();
        assembly.add(mesh);
    }
    return assembly;
}

// Cuts the view into consecutive slices, one per mesh, as long as the mesh has elements. The view
// must therefore list the elements mesh by mesh, in the order of the assembly.
void for_each_domain(const MatchingVoxelizations& domains, const MeshAssembly<3>& mesh_assembly,
                     const LocationMapView& view, const DomainCallback& callback)
{
    if (!(domains.num_subdomains() == mesh_assembly.num_grids()))
    {
        util::assertion_failed("domains.num_subdomains() == mesh_assembly.num_grids()",
                               "number of grids does not match number of domains");
    }
    std::uint64_t offset = 0;
    for (std::uint64_t i = 0; i < mesh_assembly.num_grids(); ++i)
    {
        const SparseGridMesh<3>& mesh = mesh_assembly.domain(i);
        const std::uint64_t n = mesh.sparsity().num_elements();
        callback(i, domains.domain(i), mesh, view.subview(offset, n));
        offset += n;
    }
}

MatchingVoxelizations make_filtered_view(const MatchingVoxelizations& domains,
                                         util::VoxelDomain<3>::Filter predicate)
{
    MatchingVoxelizations result(domains.grid());
    // Adding in the same order keeps the domain indices equal to those of the input.
    for (const auto& domain : domains)
    {
        result.add(domain->filtered_view(predicate), "voxel_domain", "filtered_view");
    }
    return result;
}

// Gives each voxel claimed by several domains to the one with the lowest index and clears it in
// the others, in place. The order of the domains thus decides the outcome.
void remove_overlaps(MatchingVoxelizations& domains)
{
    using Ijk = MatchingVoxelizations::Ijk;
    const std::uint64_t n = domains.num_subdomains();
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const util::VoxelDomain<3>& winner = domains.domain(i);
        const Ijk offset_i = domains.offset(i);
        for (std::uint64_t j = i + 1; j < n; ++j)
        {
            util::VoxelDomain<3>& loser = domains.domain(j);
            const Ijk offset_j = domains.offset(j);
            // Only the voxels of domain i that fall in domain j's grid can change anything; they
            // are visited in the order of a walk over all of domain i.
            std::array<IndexRange, 3> overlap;
            for (std::size_t d = 0; d < 3; ++d)
            {
                const std::uint64_t begin = std::max(offset_i[d], offset_j[d]);
                const std::uint64_t end =
                    std::min(offset_i[d] + winner.num_voxels()[d], offset_j[d] + loser.num_voxels()[d]);
                // The range counts in voxels of domain i. With i covering 2 to 7 and j starting at
                // 5, it runs from 3 up to but excluding 6. For disjoint domains end lies below
                // begin, and the max turns that into an empty range.
                overlap[d] = {begin - offset_i[d], std::max(begin, end) - offset_i[d]};
            }
            for_each_multi_index<3>(overlap,
                                    [&](const MultiIndex<3>& voxel)
                                    {
                                        if (winner.inside(voxel.index))
                                        {
                                            Ijk in_j;
                                            for (std::size_t d = 0; d < 3; ++d)
                                            {
                                                // Adding first keeps the value from dropping below
                                                // zero, as the overlap starts no earlier than
                                                // offset_j.
                                                in_j[d] = voxel.index[d] + offset_i[d] - offset_j[d];
                                            }
                                            loser.set(loser.ravel(in_j), false);
                                        }
                                    });
        }
    }
}

// The outer index selects the domain, and the inner values are flat indices in that domain's own
// grid, not the common one.
void set_inside(MatchingVoxelizations& domains, const std::vector<std::vector<std::uint64_t>>& voxels)
{
    for (std::uint64_t d = 0; d < voxels.size(); ++d)
    {
        // Skipped before the domain is looked up, so surplus lists do no harm as long as they are
        // empty.
        if (voxels[d].empty())
        {
            continue;
        }
        util::VoxelDomain<3>& domain = domains.domain(d);
        const std::uint64_t count = domain.grid().flat_num_cells();
        for (std::uint64_t flat : voxels[d])
        {
            // The domains do not range check their flat indices.
            if (flat >= count)
            {
                // Voxels handled before the throw remain set.
                throw std::out_of_range("voxel index beyond the domain");
            }
            domain.set(flat, true);
        }
    }
}

// Compares addresses, not contents: an equal copy of a domain is not found.
std::uint64_t index_of(const MatchingVoxelizations& domains, const util::VoxelDomain<3>& domain)
{
    std::uint64_t i = 0;
    while (i < domains.num_subdomains() && &domains.domain(i) != &domain)
    {
        ++i;
    }
    if (!(i < domains.num_subdomains()))
    {
        util::assertion_failed("iterator < domains.end()", "domain is not part of the assembly");
    }
    return i;
}

} // namespace quenta::fcm
