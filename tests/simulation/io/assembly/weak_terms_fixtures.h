/*
 * Takes a small analysis up to its assembled volume terms, so that a test can add weak boundary
 * terms and solve. A test builds a WeakAnalysis, puts its boundary conditions into model, calls
 * set_up, and then uses the public members, solve or the id helpers, which need what set_up
 * creates. Ids tie the parts together: free ones run from 0 to num_dofs - 1 and constrained ones
 * follow, and the solution, the prescribed values and the node positions are indexed by them.
 */
#pragma once

// A whole analysis on unit voxels for the tests of the weak terms: domains given by inside tests
// on one grid, refined by the model's surfaces, numbered, constrained, allocated and assembled;
// and binary STL files of rectangles.

#include "../../util/stl_fixture.h"
#include "kernel_fixtures.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/io/boundary_geometry.h"
#include "quenta/io/linear_solver.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/strong_constraints.h"
#include "quenta/io/system.h"
#include "quenta/io/system_assembly.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace weak_test
{

using namespace quenta;
using Ijk = std::array<std::uint64_t, 3>;
using namespace stl_fixture;

// Only these three values are set; the other members keep their defaults.
inline io::LinearElasticDefinition elastic(double E, double nu = 0.3, double rho = 1.0)
{
    io::LinearElasticDefinition material;
    material.E = E;
    material.nu = nu;
    material.rho = rho;
    return material;
}

inline io::BoundaryCondition condition(io::BoundaryConditionGeometry geometry, std::uint8_t component,
                                       io::BoundaryConditionDefinition definition)
{
    io::BoundaryCondition result;
    result.geometry = std::move(geometry);
    result.component = component;
    result.definition = std::move(definition);
    return result;
}

// Domains of unit voxels on a grid of `cells` voxels, elements of `n_voxels` voxels per axis.
struct WeakAnalysis
{
    // insides and materials run in parallel: domain d uses entry d of both, and at() throws if
    // there are fewer materials than domains. Each entry of cells has to be a multiple of n_voxels
    // because the element count is an integer division: 4 cells with 2 voxels per element give 2
    // elements, but 5 cells would also give 2 and no longer match the grid.
    WeakAnalysis(const Ijk& cells, std::uint64_t n_voxels, io::AnalysisType type, std::uint64_t p,
                 std::vector<std::function<bool(const Ijk&)>> insides, std::vector<io::Material> materials)
        : cells(cells), n_voxels(n_voxels), insides(std::move(insides))
    {
        model.type = type;
        model.discretization.p = p;
        model.discretization.n_elements = Ijk{cells[0] / n_voxels, cells[1] / n_voxels, cells[2] / n_voxels};
        model.discretization.n_voxels = {n_voxels, n_voxels, n_voxels};
        // The parameter insides has been moved from by now, so the member is reached through
        // this->.
        for (std::size_t d = 0; d < this->insides.size(); ++d)
        {
            io::Domain domain;
            domain.geometry = "domain" + std::to_string(d) + ".nii";
            domain.material = materials.at(d);
            model.domains.push_back(domain);
        }
    }

    // The box is as long as the number of cells along each axis, which makes the voxels unit
    // cubes.
    fcm::GridGeometry<3> grid() const
    {
        return fcm::GridGeometry<3>({0, 0, 0}, {double(cells[0]), double(cells[1]), double(cells[2])}, cells);
    }

    // Voxelizes (refining by the model's surfaces when asked), meshes, numbers, constrains,
    // allocates and assembles the volume terms.
    void set_up(bool refine = true)
    {
        // Each call starts over with new objects, so a later change to the domains or strong
        // constraints needs another set_up.
        voxelizations = std::make_unique<fcm::MatchingVoxelizations>(grid());
        for (std::size_t d = 0; d < insides.size(); ++d)
        {
            voxelizations->add(util::make_voxel_domain(
                                   {0, 0, 0}, grid().lengths(), cells,
                                   [inside = insides[d]](int i, int j, int k) {
                                       return inside({std::uint64_t(i), std::uint64_t(j), std::uint64_t(k)});
                                   }),
                               "grid", "domain" + std::to_string(d));
        }
        // Refinement works on the voxelizations, so it has to come before the mesh and the
        // allocation that read them.
        if (refine)
        {
            io::refine_boundary<3>(model, *voxelizations);
        }
        const Ijk elements = model.discretization.n_elements.value();
        assembly = std::make_unique<fcm::MeshAssembly<3>>(
            fcm::make_mesh_assembly(*voxelizations, elements, {n_voxels, n_voxels, n_voxels}));
        map = std::make_unique<io::NamedLocationMap>(
            io::make_location_map<3>(model, *assembly, io::get_num_fields(model.type)));
        // Constraining decides which ids are free, so num_dofs is read and the system allocated
        // only afterwards.
        io::strongly_constrain<3>(model, *assembly, *map);
        system = std::make_unique<io::GlobalSystem>(
            io::allocate_system<3>(model, *voxelizations, *assembly, *map));
        // One slot per id, zero at first; set_constrained_values enters the prescribed ones. fixed
        // is the tail for the constrained ids: with 10 ids, 7 of them free, it holds entries 7 to
        // 9.
        prescribed.assign(map->num_ids(), 0.0);
        io::set_constrained_values<3>(model, *assembly, *map, prescribed);
        fixed.assign(prescribed.begin() + static_cast<std::ptrdiff_t>(map->num_dofs()), prescribed.end());
        // Source terms are not included, as assemble_rhs is not called here; a test that needs
        // them has to call it.
        io::assemble_system<3>(model, *voxelizations, *assembly, *map, kernel_test::legendre_basis(), fixed,
                               io::to_view(*system));
    }

    // The free solution followed by the prescribed values, one entry per id.
    std::vector<double> solve() const
    {
        // The solver is made from the matrix as it stands, so weak terms have to be added before
        // this call.
        const auto solver = io::make_linear_system_solver(model, system->matrix);
        const std::uint64_t n = map->num_dofs();
        // Only the first num_dofs entries belong to unknowns, so anything after them is left out.
        // Working on a copy keeps the system's own right-hand side unchanged.
        std::vector<double> rhs(system->rhs.begin(), system->rhs.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<double> u(n, 0.0);
        solver(rhs, u);
        // Starting from prescribed keeps the constrained values at the end, while the solution
        // overwrites the free part, so the result can be indexed by either kind of id.
        std::vector<double> all = prescribed;
        std::copy(u.begin(), u.end(), all.begin());
        return all;
    }

    // The ids of one field over all elements.
    std::set<std::uint64_t> field_ids(std::uint64_t field) const
    {
        // Elements share ids; the set keeps each one once, so a sum over a field does not count a
        // node twice.
        std::set<std::uint64_t> ids;
        const auto view = map->solids_map();
        for (std::uint64_t e = 0; e < view.num_elements(); ++e)
            for (std::uint64_t id : view.field(e, field))
                ids.insert(id);
        return ids;
    }

    // Ids beyond the end of the right-hand side have no entry and are skipped, so the sum can fall
    // short of the total load when nodes are strongly constrained.
    double field_sum(std::uint64_t field) const
    {
        double sum = 0.0;
        for (std::uint64_t id : field_ids(field))
            if (id < system->rhs.size())
                sum += system->rhs[id];
        return sum;
    }

    // p = 1: the position of every solids id's node.
    std::vector<std::array<double, 3>> node_positions() const
    {
        // Ids that belong to no element keep the position (0, 0, 0).
        std::vector<std::array<double, 3>> x(map->num_ids());
        const auto view = map->solids_map();
        // The view numbers the elements of all meshes in one run, while e restarts in each mesh.
        // If the first mesh has 4 elements, element 0 of the second is element 4 of the view.
        std::uint64_t first = 0;
        for (const auto& mesh : *assembly)
        {
            const std::uint64_t count = mesh.sparsity().num_elements();
            for (std::uint64_t e = 0; e < count; ++e)
            {
                const Ijk cell = mesh.sparsity().cell_multi_index(e);
                const auto origin = mesh.grid().cell_origin(cell);
                const auto size = mesh.grid().cell_size();
                // The bits of a pick the corner, x in bit 0, y in bit 1 and z in bit 2: a = 6 is
                // the corner at low x, high y and high z. Eight functions per element hold only
                // for p = 1. Each field has its own id at a node, and all of them get the node's
                // position.
                for (std::uint64_t f = 0; f < view.num_fields(); ++f)
                    for (std::uint64_t a = 0; a < 8; ++a)
                        x[view.entry(first + e, f, a)] = {origin[0] + size[0] * double(a & 1),
                                                          origin[1] + size[1] * double((a >> 1) & 1),
                                                          origin[2] + size[2] * double((a >> 2) & 1)};
            }
            first += count;
        }
        return x;
    }

    Ijk cells;
    std::uint64_t n_voxels;
    std::vector<std::function<bool(const Ijk&)>> insides;
    io::Model model;
    std::unique_ptr<fcm::MatchingVoxelizations> voxelizations;
    std::unique_ptr<fcm::MeshAssembly<3>> assembly;
    std::unique_ptr<io::NamedLocationMap> map;
    std::unique_ptr<io::GlobalSystem> system;
    std::vector<double> prescribed;
    std::vector<double> fixed;
};

} // namespace weak_test
