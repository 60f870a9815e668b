/*
 * Sums per-voxel contributions into element matrices and volumes, and maps element coordinates to
 * voxels. The callables from both make_preintegrated functions go through assemble, which adds the
 * stored blocks of an element's inside voxels to a target. One callable borrows its inputs, the
 * other owns its operators and gets domain and mesh with each call. The lookups build on each
 * other, from element voxel to domain voxel to value.
 */
#include "quenta/fcm/voxel_operators.h"

#include "quenta/fcm/point_location.h"
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/tolerance.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace quenta::fcm
{

// Adds one block of m values per visited voxel and does not clear target first, so the caller
// decides what the sum starts from. Blocks lie in the order of local.flat_index: with m = 9, voxel
// 5 owns values 45 to 53, and 2 x 2 x 2 voxels need 72 values.
void assemble(util::Span<double const> voxel_matrices, std::uint64_t m, const util::VoxelDomain<3>& domain,
              const VoxelIjk& cell, const VoxelIjk& num_element_voxels, bool scale_by_voxel_values,
              util::Span<double> target)
{
    // The sum writes and reads without looking at the spans' lengths: short spans are refused here.
    if (voxel_matrices.size() < util::prod(num_element_voxels) * m)
    {
        util::assertion_failed("voxel_matrices.size() >= util::prod( num_element_voxels ) * m",
                               "voxel_matrices are shorter than the voxels of an element in assemble");
    }
    if (target.size() < m)
    {
        util::assertion_failed("target.size() >= m", "target is shorter than a voxel matrix in assemble");
    }
    for_each_inside_element_voxel(
        domain, cell, num_element_voxels,
        [&](const MultiIndex<3>& local, const VoxelIjk& global)
        {
            const double factor = scale_by_voxel_values ? domain.value(domain.ravel(global)) : 1.0;
            util::add(voxel_matrices.subspan(local.flat_index * m, m), target, factor);
        });
}

// Wraps assemble for the elements of one grid. The callable keeps references to elements and
// domain and a view of voxel_operators, so the objects behind these three must outlive it; the
// remaining arguments are copied.
ElementMatrixEvaluator make_preintegrated_matrix_evaluator(const SparseGrid<3>& elements,
                                                           const util::VoxelDomain<3>& domain,
                                                           const VoxelIjk& num_element_voxels,
                                                           util::Span<double const> voxel_operators,
                                                           std::uint64_t num_rows, std::uint64_t num_cols,
                                                           bool scale_by_voxel_values)
{
    if (voxel_operators.size() != util::prod(num_element_voxels) * num_rows * num_cols)
    {
        util::assertion_failed(
            "voxel_operators.size() == util::prod( num_element_voxels ) * num_rows * num_cols",
            "voxel_operators mismatches num_element_voxels in get_element_operator");
    }
    if (!voxel_operators)
    {
        util::assertion_failed(
            "voxel_operators",
            "voxel_operators has a nullptr to data in make_preintegrated_matrix_evaluator");
    }
    auto evaluate = [&elements, &domain, num_element_voxels, voxel_operators, num_rows, num_cols,
                     scale_by_voxel_values](std::uint64_t element, util::MatrixView<double> target)
    {
        // Rows and columns are compared separately because assemble looks at the length alone: a 3
        // x 2 target has as many values as a 2 x 3 matrix and would pass there.
        if (target.num_rows() != num_rows)
        {
            util::assertion_failed(
                "target.num_rows() == num_rows",
                "target num_rows mismatches matrix size in make_preintegrated_matrix_evaluator");
        }
        if (target.num_cols() != num_cols)
        {
            util::assertion_failed(
                "target.num_cols() == num_cols",
                "target num_cols mismatches matrix size in make_preintegrated_matrix_evaluator");
        }
        assemble(voxel_operators, num_rows * num_cols, domain, elements.cell_multi_index(element),
                 num_element_voxels, scale_by_voxel_values, target.span());
    };
    return ElementMatrixEvaluator(num_rows, num_cols, std::move(evaluate));
}

// Takes over the operators and derives the block length from them: 72 values for 2 x 2 x 2 voxels
// give m = 9. The callable holds no reference to a domain or mesh, unlike the evaluator above.
CellIntegrator make_preintegrated_integrator(std::vector<double> voxel_operators,
                                             const VoxelIjk& num_element_voxels, bool scale_by_voxel_values)
{
    const std::uint64_t num_voxels = util::prod(num_element_voxels);
    // Must come before the remainder and the division below, which are undefined for a zero
    // divisor.
    if (num_voxels == 0)
    {
        util::assertion_failed(
            "util::prod( num_element_voxels ) > 0",
            "num_element_voxels has an axis without voxels in make_preintegrated_integrator");
    }
    if (voxel_operators.size() % num_voxels != 0)
    {
        util::assertion_failed(
            "voxel_operators.size() % util::prod( num_element_voxels ) == 0",
            "voxel_operators mismatches num_element_voxels in make_preintegrated_integrator");
    }
    const std::uint64_t m = voxel_operators.size() / num_voxels;
    // Shared by the copies that element loops make for their threads.
    auto operators = std::make_shared<const std::vector<double>>(std::move(voxel_operators));
    return [operators, m, num_element_voxels,
            scale_by_voxel_values](const util::VoxelDomain<3>& domain, const SparseGridMesh<3>& mesh,
                                   std::uint64_t element, util::Span<double> target)
    {
        assemble(*operators, m, domain, mesh.sparsity().cell_multi_index(element), num_element_voxels,
                 scale_by_voxel_values, target);
    };
}

// Leaves target as it is, which makes it a neutral member in combine.
CellIntegrator make_empty_integrator()
{
    return [](const util::VoxelDomain<3>&, const SparseGridMesh<3>&, std::uint64_t, util::Span<double>) {};
}

// Runs the integrators in list order on the same target. The result is their sum as long as each
// one adds to target, as the preintegrated integrator does; one that overwrites would discard its
// predecessors. An empty list changes nothing.
CellIntegrator combine(std::vector<CellIntegrator> integrators)
{
    return [integrators = std::move(integrators)](const util::VoxelDomain<3>& domain,
                                                  const SparseGridMesh<3>& mesh, std::uint64_t element,
                                                  util::Span<double> target)
    {
        for (const CellIntegrator& integrator : integrators)
        {
            integrator(domain, mesh, element, target);
        }
    };
}

void get_element_volumes(const util::VoxelDomain<3>& domain, const VoxelIjk& num_element_voxels,
                         const SparseGrid<3>& elements, util::Span<double> target_volumes)
{
    const std::uint64_t num_elements = elements.num_elements();
    if (target_volumes.size() != num_elements)
    {
        util::assertion_failed("target.size() == elements.num_elements()",
                               "target_volumes mismatches elements in get_element_volumes");
    }
    if (!target_volumes)
    {
        util::assertion_failed("target", "target has a nullptr to data in get_element_volumes");
    }
    const double voxel_volume = util::prod(domain.voxel_size());
    // The iterations below need no lock, because each one writes only its own entry of
    // target_volumes. Chunks are handed out dynamically, as the number of inside voxels can differ
    // between elements.
    const auto count = static_cast<std::int64_t>(num_elements);
#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t e = 0; e < count; ++e)
    {
        // Three inside voxels of 0.5 x 0.5 x 0.5 give 0.375. An element without inside voxels gets
        // 0, and the old target value is overwritten rather than added to.
        double volume = 0.0;
        for_each_inside_element_voxel(domain, elements.cell_multi_index(static_cast<std::uint64_t>(e)),
                                      num_element_voxels,
                                      [&](const MultiIndex<3>&, const VoxelIjk&) { volume += voxel_volume; });
        target_volumes[static_cast<std::uint64_t>(e)] = volume;
    }
}

// Finds the voxel that holds a local point whose coordinates run from -1 to 1. Points farther
// outside than the tolerance fail instead of being clamped.
VoxelIjk get_element_voxel_ijk(const std::array<double, 3>& local, const VoxelIjk& num_element_voxels)
{
    const double tolerance = util::stl_tolerance<double>();
    VoxelIjk voxel_ijk;
    for (std::size_t d = 0; d < 3; ++d)
    {
        const double r = local[d];
        const double num_voxels = static_cast<double>(num_element_voxels[d]);
        // Maps -1 to 0 and 1 to num_voxels. With 4 voxels, r = 0.5 gives (2 + 4) * 0.5 = 3, hence
        // voxel 3; r = 0 gives 2, so a point on an inner voxel face belongs to the upper voxel.
        const double voxel_coordinate = (r * num_voxels + num_voxels) * 0.5;
        // A NaN passes the tolerant range test: it is refused with it.
        if (std::isnan(voxel_coordinate) || !util::in_range(voxel_coordinate, 0., num_voxels, tolerance))
        {
            util::assertion_failed(
                "util::in_range( voxel_coordinate, 0., num_voxels, util::stl_tolerance<double>() )",
                "get_element_voxel_ijk failed: local coordinate is mapped outside the expected "
                "range [0, num_voxels] along axis " +
                    std::to_string(d));
        }
        // Just below 0 within the tolerance truncates to voxel 0.
        voxel_ijk[d] = voxel_coordinate > 0.0 ? static_cast<std::uint64_t>(voxel_coordinate) : 0;
        // The upper end r = 1 truncates to num_voxels, one past the last index, and is moved back:
        // with 4 voxels, 4 becomes 3.
        if (voxel_ijk[d] == num_element_voxels[d] && util::equal(r, 1.0, tolerance))
        {
            voxel_ijk[d] = num_element_voxels[d] - 1;
        }
        // An axis with zero voxels cannot pass: index 0 is not below 0, and for r = 1 the
        // subtraction above wraps to the largest value.
        if (!(voxel_ijk[d] < num_element_voxels[d]))
        {
            util::assertion_failed(
                "voxel_ijk[d] < num_element_voxels[d]",
                "get_element_voxel_ijk failed: obtained index (" + std::to_string(voxel_ijk[d]) +
                    ") bigger than number of element voxels (" + std::to_string(num_element_voxels[d]) +
                    ") along axis " + std::to_string(d));
        }
    }
    return voxel_ijk;
}

// The result is not checked against the domain and may lie past its last voxel, so test it before
// reading a value, as get_voxel_value does.
VoxelIjk get_domain_voxel_ijk(const ElementCoords<3>& coords, const VoxelIjk& num_element_voxels)
{
    return to_voxel_domain_ijk(coords.element.cell, num_element_voxels,
                               get_element_voxel_ijk(coords.rst, num_element_voxels));
}

double get_voxel_value(const util::VoxelDomain<3>& domain, const ElementCoords<3>& coords,
                       const VoxelIjk& num_element_voxels)
{
    const VoxelIjk voxel = get_domain_voxel_ijk(coords, num_element_voxels);
    // Element grids reach past the domain's last voxel; such a voxel is outside and reads 0.
    if (!domain.grid().contains(voxel))
    {
        return 0.0;
    }
    return domain.value(domain.ravel(voxel));
}

} // namespace quenta::fcm
