/*
 * Gives the nodes of sparse grid meshes consecutive ids and writes them into a location map,
 * element by element. Nodes shared by neighbouring cells are recognised by their position in a
 * node lattice over the whole grid, and those positions are then compacted to the nodes that
 * occur. One field is numbered this way and the other fields are shifted copies. An assembly is
 * numbered mesh by mesh, each starting where the previous one stopped, so two meshes never share
 * an id even where they touch.
 */
#include "quenta/fcm/node_numbering.h"

#include "quenta/fcm/multi_index.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <algorithm>

namespace quenta::fcm
{

namespace
{

// Numbers one mesh and returns the number of ids given (first_id .. first_id + count - 1, each
// used at least once).
template <std::size_t D>
std::uint64_t number_mesh(const SparseGrid<D>& grid, std::uint64_t p, LocationMapView view,
                          std::uint64_t first_id)
{
    if (!(p > 0))
    {
        util::assertion_failed("p > 0",
                               util::stringify("p has to be a positive integer. Invalid value passed : ", p));
    }
    // OpenMP loops run here over a signed index, so the count is converted once.
    const auto num_elements = static_cast<std::int64_t>(grid.num_elements());
    if (num_elements == 0)
    {
        return 0;
    }
    std::fill(view.begin(), view.end(), NoId);

    // Provisional ids of field 0: the node's point in the node lattice of the whole grid. Equal
    // provisional ids mean the same node.
    std::array<std::uint64_t, D> lattice;
    for (std::size_t d = 0; d < D; ++d)
    {
        // Neighbouring cells share their face nodes, hence p * cells + 1 points along an axis.
        // With p = 2 and 3 cells that is 7, not 9.
        lattice[d] = p * grid.num_cells()[d] + 1;
    }
    const std::array<std::uint64_t, D> strides = size_to_offset(lattice);
    const std::array<std::uint64_t, D> cell_offsets = size_to_offset(grid.num_cells());
    std::uint64_t largest = 0;
#pragma omp parallel for schedule(static) reduction(max : largest) if (num_elements >= 1024)
    // Each iteration writes only its own element's ids, and largest is merged by the reduction, so
    // the result does not depend on the number of threads.
    for (std::int64_t e = 0; e < num_elements; ++e)
    {
        const auto element = static_cast<std::uint64_t>(e);
        const std::array<std::uint64_t, D> cell = unravel(grid.cell_index(element), cell_offsets);
        std::uint64_t* ids = view.element(element).data();
        for_each_element_id<D>(p,
                               [&](const MultiIndex<D>& node)
                               {
                                   std::uint64_t t = 0;
                                   for (std::size_t d = 0; d < D; ++d)
                                   {
                                       // With p = 2, node 2 of cell 0 and node 0 of cell 1 both
                                       // land on lattice position 2 along the axis, which is what
                                       // makes them the same node.
                                       t += (p * cell[d] + node.index[d]) * strides[d];
                                   }
                                   ids[node.flat_index] = t;
                                   largest = std::max(largest, t);
                               });
    }

    // Compaction in order of first appearance. Every field repeats field 0's pattern, so field 0
    // alone is compacted and the others are shifted copies: the same ids as compacting all
    // fields' lattice layers field after field, with one layer's table instead of num_fields.
    std::vector<std::uint64_t> table(largest + 1, NoId);
    std::uint64_t next = 0;
    const std::uint64_t num_nodes = view.num_element_ids();
    // This loop must stay serial: an id depends on all elements before it. Provisional ids 5, 9,
    // 5, 2 become 0, 1, 0, 2.
    for (std::int64_t e = 0; e < num_elements; ++e)
    {
        std::uint64_t* ids = view.element(static_cast<std::uint64_t>(e)).data();
        for (std::uint64_t k = 0; k < num_nodes; ++k)
        {
            std::uint64_t& id = table[ids[k]];
            if (id == NoId)
            {
                id = next++;
            }
            ids[k] = id;
        }
    }
    const std::uint64_t n = next;
    const std::uint64_t num_fields = view.num_fields();
#pragma omp parallel for schedule(static) if (num_elements >= 1024)
    for (std::int64_t e = 0; e < num_elements; ++e)
    {
        std::uint64_t* ids = view.element(static_cast<std::uint64_t>(e)).data();
        // Field 0 holds the pattern the other fields read, so it has to be overwritten last, which
        // is why the fields run backwards. With n = 9 and first_id = 100, compacted node 4 becomes
        // 122 in field 2, then 113 in field 1 and 104 in field 0.
        for (std::uint64_t f = num_fields; f-- > 0;)
        {
            for (std::uint64_t k = 0; k < num_nodes; ++k)
            {
                ids[f * num_nodes + k] = ids[k] + first_id + f * n;
            }
        }
    }
    return num_fields * n;
}

} // namespace

template <std::size_t D>
void make_location_map(const SparseGrid<D>& grid, std::uint64_t p, LocationMapView view,
                       std::uint64_t first_id)
{
    number_mesh(grid, p, view, first_id);
}

template <std::size_t D>
void populate_location_map(const MeshAssembly<D>& assembly, std::uint64_t p, LocationMapView view)
{
    // Two separate running totals: given counts ids and becomes the next mesh's first id, while
    // offset counts elements and selects the mesh's part of the view.
    std::uint64_t given = 0;
    std::uint64_t offset = 0;
    for (const SparseGridMesh<D>& mesh : assembly)
    {
        const std::uint64_t n = mesh.sparsity().num_elements();
        given += number_mesh(mesh.sparsity(), p, view.subview(offset, n), given);
        offset += n;
    }
}

template <std::size_t D>
LocationMap make_location_map(const MeshAssembly<D>& assembly, std::uint64_t p, std::uint64_t num_fields)
{
    // The map has room for the elements of all meshes, stored in assembly order, which is the
    // order populate_location_map fills them in.
    const std::uint64_t num_elements = count_elements(assembly);
    const std::uint64_t num_element_ids = num_element_nodes<D>(p);
    LocationMap map(num_elements, num_fields, num_element_ids);
    populate_location_map(assembly, p, map.view());
    return map;
}

// The template bodies are in this source file, so a further dimension needs its own line below
// before callers can link to it.
#define QUENTA_INSTANTIATE(D)                                                                                \
    template void make_location_map<D>(const SparseGrid<D>&, std::uint64_t, LocationMapView, std::uint64_t); \
    template void populate_location_map<D>(const MeshAssembly<D>&, std::uint64_t, LocationMapView);          \
    template LocationMap make_location_map<D>(const MeshAssembly<D>&, std::uint64_t, std::uint64_t);
QUENTA_INSTANTIATE(2)
QUENTA_INSTANTIATE(3)
#undef QUENTA_INSTANTIATE

} // namespace quenta::fcm
