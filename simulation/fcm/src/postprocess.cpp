/*
 * Evaluates postprocessors over whole grids or over the vertices of a triangle mesh and stores the
 * results in contiguous memory. For a grid, one raw byte buffer is sized and divided into an
 * aligned, typed block per processor, and the callbacks then fill the blocks cell by cell. For
 * triangles, each vertex is located in the mesh and the basis evaluated there once for all
 * processors. The adapter at the end links the two worlds: it makes a point postprocessor usable
 * on a grid by evaluating it at cell midpoints.
 */
#include "quenta/fcm/postprocess.h"

#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/point_location.h"
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/span_cast.h"

#include <span>
#include <string>
#include <type_traits>

namespace quenta::fcm
{
namespace
{

// The value type a callback writes. Layout and evaluation both derive it from the callback, so
// they agree on the type of a block.
template <typename T> using ElementOf = typename detail::CallbackValue<std::decay_t<T>>::type;

[[noreturn]] void fail_too_large(const char* condition)
{
    util::assertion_failed(condition, "allocate_for_grid failed: the grid's values do not fit in memory");
}

// Adds 64 bytes per block to the plain values. That covers the gap lost to alignment before a
// block and keeps the end of the last block strictly below the capacity, as the layout loop
// demands.
std::uint64_t checked_buffer_size(std::uint64_t num_cells, std::uint64_t bytes_per_cell, std::uint64_t count)
{
    std::uint64_t values = 0;
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(num_cells, bytes_per_cell, &values) ||
        __builtin_add_overflow(values, 64 * count, &total))
    {
        fail_too_large("no overflow of num_cells * bytes per cell");
    }
    return total;
}

} // namespace

std::unique_ptr<EvaluatedPostprocessors>
allocate_for_grid(const std::array<std::uint64_t, 3>& num_cells,
                  const std::vector<GridPostprocessor<3>>& processors)
{
    // Hostile counts must not wrap into a small buffer that the evaluation then overruns.
    std::uint64_t cells = 1;
    for (std::uint64_t count : num_cells)
    {
        if (__builtin_mul_overflow(cells, count, &cells))
        {
            fail_too_large("no overflow of the cell count");
        }
    }
    std::uint64_t bytes_per_cell = 0;
    for (const auto& processor : processors)
    {
        // This sum is checked apart from the product, since a wrapped sum would make the later
        // multiplication look harmless.
        if (__builtin_add_overflow(bytes_per_cell, processor.size(), &bytes_per_cell))
        {
            fail_too_large("no overflow of the summed sizes");
        }
    }
    std::vector<std::byte> raw_data(checked_buffer_size(cells, bytes_per_cell, processors.size()));
    std::vector<PostprocessedData> processor_data;
    processor_data.reserve(processors.size());

    std::byte* const start = raw_data.data();
    const std::uint64_t capacity = raw_data.size();
    std::uint64_t next_free = 0;
    for (const auto& processor : processors)
    {
        std::visit(
            [&](const auto& callback)
            {
                using T = ElementOf<decltype(callback)>;
                // Offsets from a start aligned for every element type are aligned as addresses.
                next_free = (next_free + alignof(T) - 1) / alignof(T) * alignof(T);
                // Take 10 cells, an unsigned char processor and then a float one, each with one
                // component. The first block covers bytes 0 to 9, the second start is rounded up
                // from 10 to 12, and the block ends at 52.
                std::byte* const block = start + next_free;
                const std::uint64_t bytes = cells * processor.num_fields() * sizeof(T);
                next_free += bytes;
                if (!(next_free < capacity))
                {
                    util::assertion_failed("next_free < raw_data.end()", "buffer overflow");
                }
                const std::span<std::byte> raw(block, bytes);
                PostprocessedSpan data;
                if constexpr (std::is_same_v<T, unsigned char>)
                {
                    data = std::span<unsigned char>(reinterpret_cast<unsigned char*>(block), bytes);
                }
                else
                {
                    data = util::span_cast<T>(raw);
                }
                // Blocks are added in processor order, and postprocess_grid relies on that when it
                // pairs them by index.
                processor_data.emplace_back(processor.name(), processor.num_fields(), data);
            },
            processor.evaluator());
    }
    // Moving the vector hands over its heap buffer without changing its address, so the spans made
    // above stay valid.
    return std::make_unique<EvaluatedPostprocessors>(std::move(raw_data), std::move(processor_data));
}

std::unique_ptr<EvaluatedPostprocessors> postprocess_grid(const std::array<std::uint64_t, 3>& num_cells,
                                                          const std::vector<GridPostprocessor<3>>& processors)
{
    auto result = allocate_for_grid(num_cells, processors);
    const std::span<PostprocessedData> blocks = result->processor_data();
    for (std::size_t k = 0; k < processors.size(); ++k)
    {
        std::visit(
            [&](const auto& callback)
            {
                using T = ElementOf<decltype(callback)>;
                const std::uint64_t n = processors[k].num_fields();
                // std::get throws if the block holds another type, so a mismatch cannot be
                // reinterpreted silently.
                T* const block = std::get<std::span<T>>(blocks[k].data).data();
                // The block was laid out for this very callback type: no per-cell type test.
                for_each_multi_index<3>(num_cells, [&](const MultiIndex<3>& index)
                                        { callback(index, util::Span<T>(block + index.flat_index * n, n)); });
            },
            processors[k].evaluator());
    }
    return result;
}

// Returns one inner array per processor, ordered by vertex and then by component.
util::NestedVector<float> postprocess_stl(const util::TriangleMesh& triangles, const SparseGridMesh<3>& mesh,
                                          BasisEvaluator& evaluator,
                                          const std::vector<Postprocessor<3>>& processors)
{
    const std::uint64_t num_vertices = triangles.num_vertices();
    std::vector<std::uint64_t> offsets(processors.size() + 1, 0);
    for (std::size_t k = 0; k < processors.size(); ++k)
    {
        // Each offset is the end of one processor's values and the start of the next. With 100
        // vertices and processors of 3 and 1 components the offsets are 0, 300 and 400.
        offsets[k + 1] = offsets[k] + num_vertices * processors[k].num_fields();
    }
    util::NestedVector<float> values(std::move(offsets));
    // The grid has one Jacobian for all its cells, so a single inversion before the loop is
    // enough.
    const auto inverse_jacobian = util::invert(mesh.grid().jacobian());
    for (std::uint64_t v = 0; v < num_vertices; ++v)
    {
        const ElementCoords<3> coords = find_element(triangles.xyz(v), mesh);
        const TensorBasisEval& shapes = evaluator.tensor_eval<3>(coords.rst, inverse_jacobian);
        for (std::size_t k = 0; k < processors.size(); ++k)
        {
            const std::uint64_t n = processors[k].num_fields();
            processors[k](shapes, coords, values.span(k).subspan(v * n, n));
        }
    }
    return values;
}

// Mesh and evaluator are captured by reference and must outlive the returned processor; the grid
// and the point callback are copied. The result keeps the name, component count and value type of
// the original.
template <>
GridPostprocessor<3> cell_to_midpoint_adapter<3>(const GridGeometry<3>& grid,
                                                 const Postprocessor<3>& processor,
                                                 const SparseGridMesh<3>& mesh, BasisEvaluator& evaluator)
{
    return std::visit(
        [&](const auto& point_callback)
        {
            using T = ElementOf<decltype(point_callback)>;
            auto callback = [grid, point_callback, &mesh, &evaluator,
                             inverse_jacobian = util::invert(mesh.grid().jacobian())](MultiIndex<3> index,
                                                                                      util::Span<T> target)
            {
                // The output grid need not be the mesh's own grid, so its midpoint is located in
                // the mesh like any other point.
                const ElementCoords<3> coords = find_element(grid.midpoint(index.index), mesh);
                point_callback(evaluator.tensor_eval<3>(coords.rst, inverse_jacobian), coords, target);
            };
            return GridPostprocessor<3>(
                processor.name(), processor.num_fields(),
                typename GridPostprocessor<3>::template Callback<T>(std::move(callback)));
        },
        processor.evaluator());
}

} // namespace quenta::fcm
