/*
 * Sizes and allocates the global sparse system before any values are assembled. compute_sparsity
 * gathers the couplings inside solid and RBE2 elements, then those that interface surfaces create
 * between meshes, and allocate_system turns them into a matrix with a zeroed right-hand side. With
 * inertia relief the system also holds the constrained ids. The to_view functions then expose the
 * owned storage to the assembly code.
 */
#include "quenta/io/system.h"

#include "quenta/fcm/surface_integration.h"
#include "quenta/util/logging.h"
#include "quenta/util/stl.h"
#include "quenta/util/timer.h"
#include "quenta/util/triangles.h"

#include <string>

namespace quenta::io
{
namespace
{

constexpr std::size_t num_triangle_vertices = 3;

// Reads the surface with the grid passed in, as a flat list of coordinates. In 3D a triangle takes
// 9 numbers, so 18 values make two triangles and 20 are reported as corrupt. An empty list passes
// the check.
template <std::size_t D>
util::Triangles<D> read_surface(const std::string& path, const fcm::GridGeometry<D>& grid)
{
    std::vector<double> triangles = util::read_intersect<D>(path, grid);
    if (triangles.size() % (D * num_triangle_vertices) != 0)
    {
        util::assertion_failed("triangles.size() % ( D * NumTriangleVertices ) == 0",
                               "triangles have incompatible size. Triangulation maybe corrupted.");
    }
    return util::Triangles<D>(std::move(triangles));
}

// Each coupling ties the meshes of two domains along one surface, so unknowns that share no
// element still need matrix entries. Domains are named in the model and must resolve to the index
// the assembly uses.
template <std::size_t D>
void add_interface_sparsity(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                            const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map,
                            fcm::SparsityBuilder& builder)
{
    for (const CouplingDefinition& coupling : model.couplings)
    {
        const util::Triangles<D> triangles = read_surface<D>(coupling.interface_path, voxelizations.grid());
        const auto& mesh_1 = assembly.domain(get_domain_index(model, coupling.domain_1));
        const auto& mesh_2 = assembly.domain(get_domain_index(model, coupling.domain_2));
        fcm::add_coupling_sparsity<D>(triangles, mesh_1, mesh_2, map.solids_map(), model.discretization.p,
                                      builder);
    }
}

// Ties the solid unknowns along each surface to the RBE2 element's own unknowns. Element k of the
// location map has to belong to model.rbe2[k]; assemble_rbe2_loads relies on the same numbering.
template <std::size_t D>
void add_rbe2_sparsity(const Model& model, const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map,
                       fcm::SparsityBuilder& builder)
{
    const fcm::LocationMapView rbe2s = map.rbe2s_map();
    for (std::uint64_t k = 0; k < model.rbe2.size(); ++k)
    {
        const Rbe2Definition& rbe2 = model.rbe2[k];
        const util::Triangles<D> triangles = read_surface<D>(rbe2.interface_path, assembly.grid());
        const auto& mesh = assembly.domain(get_domain_index(model, rbe2.domain));
        fcm::add_coupling_sparsity<D>(triangles, mesh, map.solids_map(), model.discretization.p,
                                      rbe2s.element(k), builder);
    }
}

} // namespace

template <std::size_t D>
fcm::SparsityBuilder compute_sparsity(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                                      const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map)
{
    fcm::SparsityBuilder builder;
    fcm::add_element_self_coupling(map.solids_map(), builder);
    fcm::add_element_self_coupling(map.rbe2s_map(), builder);
    add_interface_sparsity<D>(model, voxelizations, assembly, map, builder);
    add_rbe2_sparsity<D>(model, assembly, map, builder);
    return builder;
}

// The matrix is limited by num_dofs in both cases. Inertia relief lengthens the right-hand side to
// all ids and adds a separate block: with 100 dofs and 106 ids, the right-hand side has 106
// entries and the block is 6 by 100.
template <std::size_t D>
GlobalSystem allocate_system(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                             const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map)
{
    const std::uint64_t num_dofs = map.num_dofs();
    // The lambda runs at once and limits the timer to this step. The builder stays non-const
    // because its couplings are sorted afterwards.
    fcm::SparsityBuilder builder = [&]
    {
        const util::Timer timer("compute_sparsity", util::dev_log());
        return compute_sparsity<D>(model, voxelizations, assembly, map);
    }();
    fcm::CRSMatrixBase<1> matrix = [&]
    {
        const util::Timer timer("allocate_matrix", util::dev_log());
        // Sorting comes before allocation, which takes its entries from the builder.
        builder.sort_couplings();
        return fcm::allocate_matrix<fcm::CRSMatrixBase<1>>(builder, fcm::ConstrainedIds{num_dofs});
    }();
    const bool inertia_relief = model.inertia_relief.has_value();
    // The ids are counted (a sort of every id) only where the system holds the constrained ones.
    const std::uint64_t num_ids = inertia_relief ? map.num_ids() : num_dofs;
    std::optional<util::Matrix> block;
    if (inertia_relief)
    {
        // The subtraction is unsigned, so num_ids must not be smaller than num_dofs.
        block.emplace(num_ids - num_dofs, num_dofs);
    }
    return GlobalSystem{std::move(matrix), std::vector<double>(inertia_relief ? num_ids : num_dofs, 0.0),
                        std::move(block)};
}

// The assembly functions take the view by value and return nothing, so their results reach the
// caller through the storage of system. It must therefore outlive the view.
fcm::SystemView<fcm::CRSMatrixBasePtr<1>> to_view(GlobalSystem& system)
{
    fcm::SystemView<fcm::CRSMatrixBasePtr<1>> view{fcm::CRSMatrixBasePtr<1>(system.matrix), system.rhs};
    if (system.fixed_free_block.has_value())
    {
        // Without inertia relief the view keeps its default constrained_block.
        view.constrained_block = system.fixed_free_block->matrix_view();
    }
    return view;
}

fcm::SystemView<util::MatrixView<double>> to_view(DenseSystem& system)
{
    fcm::SystemView<util::MatrixView<double>> view{system.matrix.matrix_view(), system.rhs};
    if (system.fixed_free_block.has_value())
    {
        view.constrained_block = system.fixed_free_block->matrix_view();
    }
    return view;
}

template fcm::SparsityBuilder compute_sparsity<3>(const Model&, const fcm::MatchingVoxelizations&,
                                                  const fcm::MeshAssembly<3>&, const NamedLocationMap&);
template GlobalSystem allocate_system<3>(const Model&, const fcm::MatchingVoxelizations&,
                                         const fcm::MeshAssembly<3>&, const NamedLocationMap&);

} // namespace quenta::io
