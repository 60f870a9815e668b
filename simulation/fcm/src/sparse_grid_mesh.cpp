/*
 * Builds meshes on a regular grid in which just the elements that touch the inside of a voxel
 * domain are active. Each element covers a block of voxels; it is marked if one of them is inside,
 * and the marked elements are then numbered consecutively. The resulting table, with NoId for
 * inactive elements, becomes the sparsity that is joined with a grid geometry derived from the
 * voxel size. Marking may run on several threads, while numbering is sequential, so the indices do
 * not depend on the scheduling.
 */
#include "quenta/fcm/sparse_grid_mesh.h"

#include "quenta/fcm/multi_index.h"
#include "quenta/util/logging.h"

#include <atomic>
#include <exception>

namespace quenta::fcm
{

template <std::size_t D>
SparseGridMesh<D>::SparseGridMesh(GridGeometry<D> grid, SparseGrid<D> sparsity)
    : grid_(std::move(grid)), sparsity_(std::move(sparsity))
{
    // The geometry and the sparsity have to agree in the number of cells along every axis, as the
    // same cell indices address both.
    for (std::size_t d = 0; d < D; ++d)
    {
        if (!(grid_.num_cells()[d] == sparsity_.num_cells()[d]))
        {
            util::assertion_failed("grid_.num_cells()[d] == sparsity_.num_cells()[d]",
                                   "grid must match sparsity");
        }
    }
}

// The grid is copied, not moved, into the first argument: the second one reads grid.num_cells(),
// and the order in which arguments are evaluated is unspecified.
template <std::size_t D>
SparseGridMesh<D>::SparseGridMesh(GridGeometry<D> grid, std::vector<std::uint64_t> global_to_active)
    : SparseGridMesh(grid, SparseGrid<D>(grid.num_cells(), std::move(global_to_active)))
{
}

template class SparseGridMesh<2>;
template class SparseGridMesh<3>;

// Returns one entry per element in flat order. With four elements of which the second and fourth
// contain an inside voxel, and first_index = 10, the table is NoId, 10, NoId, 11.
template <std::size_t D>
std::vector<std::uint64_t>
make_filter_map(const util::VoxelDomain<D>& domain, const std::array<std::uint64_t, D>& num_elements,
                const std::array<std::uint64_t, D>& num_element_voxels, std::uint64_t first_index)
{
    std::uint64_t count = 1;
    for (std::uint64_t n : num_elements)
    {
        count *= n;
    }
    std::vector<std::uint64_t> table(count, NoId);
    // One axis without elements makes the product zero, and there is nothing to mark.
    if (count == 0)
    {
        return table;
    }

    // The inside queries dominate: the elements are marked on every core (a mark stops the
    // element's queries at its first inside voxel), then numbered in flat order.
    const std::array<std::uint64_t, D> offsets = size_to_offset(num_elements);
    const auto signed_count = static_cast<std::int64_t>(count);
    // An exception must not leave an OpenMP loop, so the first one is kept here and thrown again
    // after it.
    std::exception_ptr failure;
    std::atomic<bool> failed = false;
#pragma omp parallel for schedule(dynamic, 64) if (count >= 4096)
    for (std::int64_t flat = 0; flat < signed_count; ++flat)
    {
        // An OpenMP loop cannot be left with break, so after a failure the remaining iterations
        // just run empty. A relaxed read is enough, since a thread that sees the flag late merely
        // does some needless work.
        if (failed.load(std::memory_order_relaxed))
        {
            continue;
        }
        try
        {
            const std::array<std::uint64_t, D> element = unravel(static_cast<std::uint64_t>(flat), offsets);
            bool active = false;
            for_each_multi_index<D>(num_element_voxels,
                                    [&](const MultiIndex<D>& voxel) {
                                        active = active || domain.inside(to_voxel_domain_ijk(
                                                               element, num_element_voxels, voxel.index));
                                    });
            if (active)
            {
                // A provisional mark: any value other than NoId would do, as the numbering below
                // replaces it. Each iteration writes its own entry, so no lock is needed.
                table[static_cast<std::uint64_t>(flat)] = 0;
            }
        }
        catch (...)
        {
#pragma omp critical(quenta_fcm_filter_map_failure)
            // Of several failing threads the first to set the flag stores its exception, and the
            // others drop theirs. The pointer is read after the loop, when the threads have
            // joined.
            if (!failed.exchange(true))
            {
                failure = std::current_exception();
            }
        }
    }
    if (failure)
    {
        std::rethrow_exception(failure);
    }

    // Has to run in order over the whole table, because an element's number depends on how many
    // active ones come before it.
    std::uint64_t next = first_index;
    for (std::uint64_t& entry : table)
    {
        if (entry != NoId)
        {
            entry = next++;
        }
    }
    return table;
}

template <std::size_t D>
SparseGridMesh<D>
make_sparse_grid_mesh(const util::VoxelDomain<D>& domain, const std::array<std::uint64_t, D>& num_elements,
                      const std::array<std::uint64_t, D>& num_element_voxels, std::uint64_t first_index)
{
    const std::array<double, D> h = domain.voxel_size();
    std::array<double, D> lengths;
    for (std::size_t d = 0; d < D; ++d)
    {
        // The extent follows from the elements and not from the size of the domain: 10 elements of
        // 4 voxels with size 0.5 span 20. This keeps element borders on voxel borders.
        lengths[d] = static_cast<double>(num_element_voxels[d] * num_elements[d]) * h[d];
    }
    GridGeometry<D> grid(domain.origin(), lengths, num_elements);
    return SparseGridMesh<D>(grid, make_filter_map(domain, num_elements, num_element_voxels, first_index));
}

// The function templates are defined in this file, so they are instantiated here for the
// dimensions in use. The macro keeps both signatures the same for 2 and 3.
#define QUENTA_INSTANTIATE(D)                                                                                \
    template std::vector<std::uint64_t> make_filter_map<D>(                                                  \
        const util::VoxelDomain<D>&, const std::array<std::uint64_t, D>&,                                    \
        const std::array<std::uint64_t, D>&, std::uint64_t);                                                 \
    template SparseGridMesh<D> make_sparse_grid_mesh<D>(const util::VoxelDomain<D>&,                         \
                                                        const std::array<std::uint64_t, D>&,                 \
                                                        const std::array<std::uint64_t, D>&, std::uint64_t);
QUENTA_INSTANTIATE(2)
QUENTA_INSTANTIATE(3)
#undef QUENTA_INSTANTIATE

} // namespace quenta::fcm
