/*
 * Answers which cell of a mesh, or which voxel domain of a set, a point belongs to. find_element
 * starts from the cell the grid reports and, for a point on a cell's face, also looks at the cells
 * across it for an active one. find_domain collects candidates in a NearestDomain: a domain
 * holding the point counts with distance zero, otherwise its inside voxels near the point count
 * with their distance. find_active_domain accepts direct hits only and returns the first.
 */
#include "quenta/fcm/point_location.h"

#include "quenta/util/logging.h"
#include "quenta/util/text.h"
#include "quenta/util/tolerance.h"
#include "quenta/util/triangles.h"

#include <cmath>
#include <limits>

namespace quenta::fcm
{

ElementCoords<3> find_element(const std::array<double, 3>& xyz, const SparseGridMesh<3>& elements)
{
    // Local coordinates this close to ±1 put the point on the cell's face.
    constexpr double face_tolerance = 2.220446049250313e-11;
    const GridGeometry<3>& grid = elements.grid();
    const SparseGrid<3>& sparsity = elements.sparsity();
    const std::array<std::uint64_t, 3>& n = grid.num_cells();
    const std::array<std::uint64_t, 3> ijk0 = grid.find(xyz);
    const std::array<double, 3> r0 = grid.rst(ijk0, xyz);
    const std::array<std::uint64_t, 3> strides = size_to_offset(n);

    // Every shift mask runs, first axis fastest; the last one that meets an active cell decides.
    std::array<std::uint64_t, 3> chosen = ijk0;
    // Bit d of the mask asks for a step across the face along axis d. A point on an edge or corner
    // touches several cells, and the eight masks cover the combinations. Mask 0 is the reported
    // cell itself.
    for (unsigned mask = 0; mask < 8; ++mask)
    {
        std::array<std::uint64_t, 3> c = ijk0;
        for (std::size_t d = 0; d < 3; ++d)
        {
            if ((mask >> d) & 1u)
            {
                // The step is taken only if the point lies on that face and the neighbour exists.
                // The test against 0 comes before the decrement because the indices are unsigned
                // and would wrap.
                if (util::equal(r0[d], -1.0, face_tolerance) && c[d] > 0)
                {
                    --c[d];
                }
                else if (util::equal(r0[d], 1.0, face_tolerance) && c[d] + 1 < n[d])
                {
                    ++c[d];
                }
            }
            if (sparsity.is_active(ravel(c, strides)))
            {
                chosen = c;
                break;
            }
        }
    }
    const std::uint64_t flat = ravel(chosen, strides);
    // The local coordinates are computed anew for the chosen cell: a point at +1 in the reported
    // cell sits at -1 in the neighbour on that side.
    return ElementCoords<3>{
        xyz, grid.rst(chosen, xyz), {flat, chosen, sparsity.active_index(flat)}, &elements};
}

namespace
{

// Keeps the closest domain offered so far. Distances are squared, and the tolerance applies to
// these squared values.
class NearestDomain
{
public:
    NearestDomain(const std::array<double, 3>& point, double tolerance) : point_(point), tolerance_(tolerance)
    {
    }

    void offer(double d2, std::uint64_t i)
    {
        // A domain may offer several voxels, so a tie with itself is no ambiguity and gives no
        // warning. The test has to run before the update below, while best_ still names the
        // earlier domain.
        if (i != best_ && util::equal(d2, best_d2_, tolerance_))
        {
            util::user_log().warn(
                "Point {} has the same distance ({}) to the meshes with index {} and {}: inaccurate "
                "results possible. Specify the mesh to remove this warning.",
                util::to_log_str(point_), std::sqrt(best_d2_), best_, i);
        }
        // The comparison is strict, so on an exact tie the domain offered first stays.
        if (d2 < best_d2_)
        {
            best_d2_ = d2;
            best_ = i;
        }
    }

    std::optional<std::uint64_t> best() const
    {
        return best_ == NoId ? std::nullopt : std::optional<std::uint64_t>(best_);
    }

private:
    std::array<double, 3> point_;
    double tolerance_;
    double best_d2_ = std::numeric_limits<double>::max();
    std::uint64_t best_ = NoId;
};

} // namespace

std::optional<std::uint64_t> find_domain(const std::array<double, 3>& point,
                                         const MatchingVoxelizations& domains, std::uint64_t radius,
                                         double tolerance)
{
    NearestDomain nearest(point, tolerance);
    for (std::uint64_t i = 0; i < domains.num_subdomains(); ++i)
    {
        const util::VoxelDomain<3>& domain = domains.domain(i);
        const GridGeometry<3> grid = domain.grid();
        // A domain whose grid does not contain the point is left out entirely, even if one of its
        // voxels is close.
        if (!grid.contains(point))
        {
            continue;
        }
        const std::array<std::uint64_t, 3> v = grid.find(point);
        if (domain.inside(v))
        {
            // The loop goes on after a direct hit, so that a second domain also holding the point
            // triggers the tie warning.
            nearest.offer(0.0, i);
            continue;
        }
        for_each_neighbor<3>(
            v, grid,
            [&](const std::array<std::uint64_t, 3>& w)
            {
                if (domain.inside(w))
                {
                    // The projection gives the point of voxel w's box that the distance is
                    // measured to.
                    const std::array<double, 3> q = util::project(point, get_cell_bounding_box(grid, w));
                    double d2 = 0.0;
                    for (std::size_t d = 0; d < 3; ++d)
                    {
                        d2 += (point[d] - q[d]) * (point[d] - q[d]);
                    }
                    nearest.offer(d2, i);
                }
            },
            radius);
    }
    return nearest.best();
}

std::optional<std::uint64_t> find_active_domain(const MatchingVoxelizations& domains,
                                                const std::array<double, 3>& point)
{
    for (std::uint64_t i = 0; i < domains.num_subdomains(); ++i)
    {
        const util::VoxelDomain<3>& domain = domains.domain(i);
        const GridGeometry<3> grid = domain.grid();
        if (grid.contains(point) && domain.inside(grid.find(point)))
        {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace quenta::fcm
