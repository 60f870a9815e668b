/*
 * Builds grid postprocessors, which are named callbacks that write a fixed number of field values
 * for one cell given its multi-index. Most of them are compositions: a test on the cell picks
 * between an inside and an outside processor, and the simpler overloads supply constants for one
 * or both sides. Point postprocessors are brought onto the voxel grid in the same way, with a fill
 * value outside the domain. The callbacks refer to the grid or domain they test instead of copying
 * it, so that object has to outlive the processors built from it.
 */
#include "quenta/fcm/grid_postprocessors.h"

#include "quenta/fcm/postprocess.h"
#include "quenta/util/logging.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace quenta::fcm
{
namespace
{

// The value type T that a callback writes. The decay strips const and reference first, because the
// visitors below see the callbacks as const references.
template <typename T> using ElementOf = typename detail::CallbackValue<std::decay_t<T>>::type;

// `inside` tells from a cell's multi-index which processor serves it.
template <std::size_t D, typename Inside>
GridPostprocessor<D> choose_processor(const std::string& name, Inside inside,
                                      const GridPostprocessor<D>& in_processor,
                                      const GridPostprocessor<D>& out_processor)
{
    // Both processors write into the same target span, so a different field count would leave
    // entries unset or write past those of the other.
    if (in_processor.num_fields() != out_processor.num_fields())
    {
        util::assertion_failed("in_processor.num_fields() == out_processor.num_fields()",
                               "processors must have the same field number");
    }
    // The evaluator is a variant over callbacks of different value types. Visiting it recovers T,
    // and the combined processor takes on the value type of in_processor. The name of the result
    // is the one passed in; the names of the two inner processors are not used.
    return std::visit(
        [&](const auto& in_callback)
        {
            using T = ElementOf<decltype(in_callback)>;
            // Both processors are captured by value, so temporaries may be passed in, as the
            // overloads with plain values do. The test is copied too, but it still refers to the
            // grid or domain behind it.
            auto callback = [inside, in_callback, out_processor](MultiIndex<D> index, util::Span<T> target)
            {
                if (inside(index))
                {
                    in_callback(index, target);
                }
                else
                {
                    // The outside processor is called as a whole and not unpacked by a second
                    // visit, so T always comes from the inside one. The overloads with plain
                    // values build both sides with the same T.
                    out_processor(index, target);
                }
            };
            return GridPostprocessor<D>(
                name, in_processor.num_fields(),
                typename GridPostprocessor<D>::template Callback<T>(std::move(callback)));
        },
        in_processor.evaluator());
}

// Looks the cell up by its flat index, so the processor must be run on the cells of this very
// grid: a flat index from a grid of another size names a different cell.
template <std::size_t D> auto active_cell(const SparseGrid<D>& grid)
{
    // Activity is asked at the time of each call, not when the processor is built.
    return [&grid](const MultiIndex<D>& index) { return grid.is_active(index.flat_index); };
}

// Unlike the test for a sparse grid, this one uses the index per direction. The cells visited have
// to be the voxels of the domain.
template <std::size_t D> auto inside_voxel(const util::VoxelDomain<D>& domain)
{
    return [&domain](const MultiIndex<D>& index) { return domain.inside(index.index); };
}

} // namespace

// Ignores the cell and writes the value to each of the num_fields entries. The target must have
// room for that many, as the fill goes by num_fields and not by the length of the span.
template <std::size_t D, GridElementType T>
GridPostprocessor<D> constant_grid_processor(const std::string& name, T value, std::uint64_t num_fields)
{
    return GridPostprocessor<D>(name, num_fields,
                                typename GridPostprocessor<D>::template Callback<T>(
                                    [value, num_fields](MultiIndex<D>, util::Span<T> target)
                                    { std::fill(target.data(), target.data() + num_fields, value); }));
}

template <std::size_t D>
GridPostprocessor<D> inside_grid_processor(const std::string& name, const SparseGrid<D>& grid,
                                           const GridPostprocessor<D>& in_processor,
                                           const GridPostprocessor<D>& out_processor)
{
    return choose_processor<D>(name, active_cell(grid), in_processor, out_processor);
}

template <std::size_t D>
GridPostprocessor<D> inside_grid_processor(const std::string& name, const util::VoxelDomain<D>& domain,
                                           const GridPostprocessor<D>& in_processor,
                                           const GridPostprocessor<D>& out_processor)
{
    return choose_processor<D>(name, inside_voxel(domain), in_processor, out_processor);
}

// Marks active cells with one value and the rest with another, as a single field. Wrapping the
// values in constant processors keeps the choice itself in one place, and the labels "inside" and
// "outside" do not reach the result.
template <std::size_t D, GridElementType T>
GridPostprocessor<D> inside_grid_processor(const std::string& name, const SparseGrid<D>& grid, T inside_value,
                                           T outside_value)
{
    return inside_grid_processor<D>(name, grid, constant_grid_processor<D, T>("inside", inside_value, 1),
                                    constant_grid_processor<D, T>("outside", outside_value, 1));
}

template <std::size_t D, GridElementType T>
GridPostprocessor<D> inside_grid_processor(const std::string& name, const util::VoxelDomain<D>& domain,
                                           T inside_value, T outside_value)
{
    return inside_grid_processor<D>(name, domain, constant_grid_processor<D, T>("inside", inside_value, 1),
                                    constant_grid_processor<D, T>("outside", outside_value, 1));
}

// Writes the mesh's index to the cells it occupies and outside_value<T>() to the others. An index
// equal to that fill value could not be told from an empty cell.
template <std::size_t D, GridElementType T>
GridPostprocessor<D> mesh_index_grid_processor(const std::string& name, const SparseGrid<D>& grid,
                                               T mesh_index)
{
    return inside_grid_processor<D, T>(name, grid, mesh_index, outside_value<T>());
}

template <std::size_t D, GridElementType T>
GridPostprocessor<D> mesh_index_grid_processor(const std::string& name, const util::VoxelDomain<D>& domain,
                                               T mesh_index)
{
    return inside_grid_processor<D, T>(name, domain, mesh_index, outside_value<T>());
}

// Writes the stored value of each voxel, whether the voxel is inside or not. The domain is read on
// each call, so later changes to it show up in the output. The conversion to float keeps about
// seven significant digits.
template <std::size_t D>
GridPostprocessor<D> voxel_value_processor(const std::string& name, const util::VoxelDomain<D>& domain)
{
    return GridPostprocessor<D>(name, 1,
                                typename GridPostprocessor<D>::template Callback<float>(
                                    [&domain](MultiIndex<D> index, util::Span<float> target)
                                    { target[0] = static_cast<float>(domain.value(index.flat_index)); }));
}

// Evaluates a point postprocessor once per voxel. Voxels outside the domain get the fill value in
// every field, and the point processor is not run for them.
template <std::size_t D>
GridPostprocessor<D> point_to_grid_processor(Postprocessor<D> processor, const util::VoxelDomain<D>& domain,
                                             const SparseGridMesh<D>& mesh, BasisEvaluator& evaluator)
{
    // One cell per voxel, with the same origin and extent as the domain. A cell's multi-index is
    // thereby also its voxel's index, which the inside test on the domain depends on.
    const GridGeometry<D> voxel_grid(domain.origin(), domain.domain_size(), domain.num_voxels());
    const GridPostprocessor<D> in_processor =
        cell_to_midpoint_adapter<D>(voxel_grid, processor, mesh, evaluator);
    // The visit serves only to find the value type T for the outer constant; the callback itself
    // is not called here.
    return std::visit(
        [&](const auto& callback)
        {
            using T = ElementOf<decltype(callback)>;
            return inside_grid_processor<D>(
                processor.name(), domain, in_processor,
                constant_grid_processor<D, T>("outer", outside_value<T>(), processor.num_fields()));
        },
        processor.evaluator());
}

// Appends one grid processor per point processor, in the same order, and keeps what is already in
// the output list. They all share the one domain, which must live as long as they do.
template <std::size_t D>
void point_to_grid_processor(std::vector<Postprocessor<D>> processors, const util::VoxelDomain<D>& domain,
                             const SparseGridMesh<D>& mesh, BasisEvaluator& evaluator,
                             std::vector<GridPostprocessor<D>>& out)
{
    for (const Postprocessor<D>& processor : processors)
    {
        out.push_back(point_to_grid_processor<D>(processor, domain, mesh, evaluator));
    }
}

// The templates are defined in this source file, so other files can link only to the combinations
// listed from here on, all of them for three dimensions. A new value type or dimension needs its
// own line.
template GridPostprocessor<3> constant_grid_processor<3, float>(const std::string&, float, std::uint64_t);
template GridPostprocessor<3> constant_grid_processor<3, double>(const std::string&, double, std::uint64_t);
template GridPostprocessor<3> constant_grid_processor<3, unsigned char>(const std::string&, unsigned char,
                                                                        std::uint64_t);
template GridPostprocessor<3> constant_grid_processor<3, std::uint64_t>(const std::string&, std::uint64_t,
                                                                        std::uint64_t);
template GridPostprocessor<3> inside_grid_processor<3>(const std::string&, const SparseGrid<3>&,
                                                       const GridPostprocessor<3>&,
                                                       const GridPostprocessor<3>&);
template GridPostprocessor<3> inside_grid_processor<3>(const std::string&, const util::VoxelDomain<3>&,
                                                       const GridPostprocessor<3>&,
                                                       const GridPostprocessor<3>&);
template GridPostprocessor<3> inside_grid_processor<3, unsigned char>(const std::string&,
                                                                      const SparseGrid<3>&, unsigned char,
                                                                      unsigned char);
template GridPostprocessor<3> inside_grid_processor<3, unsigned char>(const std::string&,
                                                                      const util::VoxelDomain<3>&,
                                                                      unsigned char, unsigned char);
// The overload with plain float values is instantiated for voxel domains but not for sparse grids.
template GridPostprocessor<3> inside_grid_processor<3, float>(const std::string&, const util::VoxelDomain<3>&,
                                                              float, float);
template GridPostprocessor<3> inside_grid_processor<3, std::uint64_t>(const std::string&,
                                                                      const SparseGrid<3>&, std::uint64_t,
                                                                      std::uint64_t);
template GridPostprocessor<3> inside_grid_processor<3, std::uint64_t>(const std::string&,
                                                                      const util::VoxelDomain<3>&,
                                                                      std::uint64_t, std::uint64_t);
template GridPostprocessor<3>
mesh_index_grid_processor<3, unsigned char>(const std::string&, const SparseGrid<3>&, unsigned char);
template GridPostprocessor<3>
mesh_index_grid_processor<3, unsigned char>(const std::string&, const util::VoxelDomain<3>&, unsigned char);
template GridPostprocessor<3>
mesh_index_grid_processor<3, std::uint64_t>(const std::string&, const SparseGrid<3>&, std::uint64_t);
template GridPostprocessor<3>
mesh_index_grid_processor<3, std::uint64_t>(const std::string&, const util::VoxelDomain<3>&, std::uint64_t);
template GridPostprocessor<3> voxel_value_processor<3>(const std::string&, const util::VoxelDomain<3>&);
template GridPostprocessor<3> point_to_grid_processor<3>(Postprocessor<3>, const util::VoxelDomain<3>&,
                                                         const SparseGridMesh<3>&, BasisEvaluator&);
template void point_to_grid_processor<3>(std::vector<Postprocessor<3>>, const util::VoxelDomain<3>&,
                                         const SparseGridMesh<3>&, BasisEvaluator&,
                                         std::vector<GridPostprocessor<3>>&);

} // namespace quenta::fcm
