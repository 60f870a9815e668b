#pragma once

// The voxel domains of a model on one common voxel grid, and what joins them to their meshes.
// The position of a domain in the set is its index everywhere (also of its mesh in an assembly)
// and its priority: where domains overlap, the earlier one wins.

#include "quenta/fcm/location_map.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenta::fcm
{

class MatchingVoxelizations
{
public:
    using Ijk = std::array<std::uint64_t, 3>;
    using const_iterator = std::vector<std::unique_ptr<util::VoxelDomain<3>>>::const_iterator;

    explicit MatchingVoxelizations(GridGeometry<3> grid) : grid_(std::move(grid)) {}
    MatchingVoxelizations(MatchingVoxelizations&&) noexcept = default;
    MatchingVoxelizations& operator=(MatchingVoxelizations&&) noexcept = default;

    // Takes the domain over once its grid is found to lie on the common grid; the names are
    // those the failure messages give the two grids.
    void add(std::unique_ptr<util::VoxelDomain<3>> domain, const std::string& grid_name,
             const std::string& domain_name);

    const util::VoxelDomain<3>& domain(std::uint64_t i) const { return *domains_.at(i); }
    util::VoxelDomain<3>& domain(std::uint64_t i) { return *domains_.at(i); }
    std::uint64_t num_subdomains() const { return domains_.size(); }
    const GridGeometry<3>& grid() const { return grid_; }

    const_iterator begin() const { return domains_.begin(); }
    const_iterator end() const { return domains_.end(); }

    // The voxel of domain `from` as a voxel of domain `to`, if it lies in that domain's grid.
    std::optional<Ijk> convert(std::uint64_t from, const Ijk& ijk, std::uint64_t to) const;

    // The voxel index of the domain's first voxel in the common grid.
    Ijk offset(std::uint64_t i) const;

private:
    GridGeometry<3> grid_;
    std::vector<std::unique_ptr<util::VoxelDomain<3>>> domains_;
};

// One mesh per domain, elements of num_element_voxels voxels each; the common grid must be
// num_cells elements of that size along every axis.
MeshAssembly<3> make_mesh_assembly(const MatchingVoxelizations& domains,
                                   const std::array<std::uint64_t, 3>& num_cells,
                                   const std::array<std::uint64_t, 3>& num_element_voxels);

using DomainCallback = std::function<void(std::uint64_t index, const util::VoxelDomain<3>& domain,
                                          const SparseGridMesh<3>& mesh, LocationMapView view)>;

// Calls back once per domain with its mesh and the rows of the assembly's location map that
// belong to that mesh (mesh-local element n is row n of the view).
void for_each_domain(const MatchingVoxelizations& domains, const MeshAssembly<3>& mesh_assembly,
                     const LocationMapView& view, const DomainCallback& callback);

// A set of views of the domains (which must outlive it) whose inside test is the predicate.
MatchingVoxelizations make_filtered_view(const MatchingVoxelizations& domains,
                                         util::VoxelDomain<3>::Filter predicate);

// Makes every voxel that several domains hold belong to the earliest of them only.
void remove_overlaps(MatchingVoxelizations& domains);

// Makes the listed flat voxels of each domain inside (list d for domain d).
void set_inside(MatchingVoxelizations& domains, const std::vector<std::vector<std::uint64_t>>& voxels);

// The position of this very domain object in the set.
std::uint64_t index_of(const MatchingVoxelizations& domains, const util::VoxelDomain<3>& domain);

} // namespace quenta::fcm
