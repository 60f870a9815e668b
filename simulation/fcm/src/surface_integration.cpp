/*
 * Integrates over triangulated surfaces that lie in sparse grid meshes and scatters the results
 * into a global system, or reports the matching id couplings to a sparsity builder. The
 * for_each_placed helpers look up a triangle's grid cell with find_cell and hand the placed ones
 * to a callback, while SkippedArea judges the rest once the loop is over. Callbacks work on reused
 * buffers, so a triangle is dealt with completely before the next one is looked up. When the final
 * area check fails, the placed triangles have already been handed on.
 */
#include "quenta/fcm/surface_integration.h"

#include "quenta/fcm/inactive_location_map.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quenta::fcm
{

namespace
{

using Triangle = util::Triangle<3, double>;

// Below this area a triangle is degenerate and skipped.
constexpr double degenerate_area = 1e-12;

// Result of find_cell for one triangle in one mesh. Read ids and cell only when skip is false: a
// skipped lookup has no ids, and a degenerate triangle has a default cell too.
struct CellLookup
{
    bool skip;
    util::Span<const std::uint64_t> ids;
    ActiveIndex<3> cell;
};

// Puts the three vertices into the message so that the triangle can be found in the input surface.
// It must not return, because find_cell has no return statement after the call.
[[noreturn]] void fail_element_not_found(const Triangle& triangle)
{
    std::string message = "element not found for triangle:\n";
    for (const auto* vertex : {&triangle.vertex0(), &triangle.vertex1(), &triangle.vertex2()})
    {
        message += "(" + std::to_string((*vertex)[0]) + ", " + std::to_string((*vertex)[1]) + ", " +
                   std::to_string((*vertex)[2]) + ")\n";
    }
    util::assertion_failed("has_active_neighbors", message);
}

// The cell holding the triangle's internal point and its ids; skipped when the triangle is
// degenerate, or when no active cell touches its cell and it is small against the cell's
// smallest face. The ids may point into `cells`' buffer: they hold until its next call.
CellLookup find_cell(const Triangle& triangle, double area, const SparseGridMesh<3>& mesh,
                     InactiveLocationMap<3>& cells)
{
    if (area < degenerate_area)
    {
        return {true, {}, {}};
    }
    const GridGeometry<3>& grid = mesh.grid();
    const std::array<std::uint64_t, 3> ijk = grid.find(util::internal_point(triangle));
    const std::uint64_t flat = grid.ravel(ijk);
    const ActiveIndex<3> cell{flat, ijk, mesh.sparsity().active_index(flat)};
    const util::Span<const std::uint64_t> ids = cells.element(mesh.sparsity(), cell);
    // One valid id is enough. Entries equal to NoId may remain in the list, which reaches scatter
    // or the sparsity builder unfiltered.
    if (std::any_of(ids.begin(), ids.end(), [](std::uint64_t id) { return id != NoId; }))
    {
        return {false, ids, cell};
    }
    // Sorting a copy puts the two shortest edges first, so their product is the smallest face. A
    // cell of 2 x 1 x 4 sorts to 1, 2, 4 with a face of 2 and a limit of 0.02: an area of 0.01 is
    // skipped, while 0.05 goes on to the failure.
    std::array<double, 3> sizes = grid.cell_size();
    std::sort(sizes.begin(), sizes.end());
    if (area < 0.01 * sizes[0] * sizes[1])
    {
        return {true, {}, cell};
    }
    fail_element_not_found(triangle);
}

// The wording of the skipped-area report differs between the surface forms.
enum class Report
{
    Surface,  // a surface on one mesh, with or without extra ids
    Interface // a surface between two meshes
};

// Running areas for one pass over a surface. Every triangle goes through add and the unplaced ones
// through skip as well, so total_ includes skipped_ and their quotient is a share of the whole
// surface.
class SkippedArea
{
public:
    void add(double area) { total_ += area; }
    void skip(double area)
    {
        skipped_ += area;
        ++count_;
    }

    // Warns when anything was skipped, and fails from 0.5 % of the area on.
    void check(Report report) const
    {
        // Also covers a surface without triangles, where total_ is 0 and the division below would
        // give NaN.
        if (count_ == 0)
        {
            return;
        }
        // Skipping 1 of 400 area units gives 0.25 and only the warning; 1 of 100 gives 1 and
        // fails. If triangles were skipped and total_ is 0, the result is NaN, which is not below
        // 0.5 and so fails as well.
        const double percentage = skipped_ / total_ * 100.0;
        if (report == Report::Surface)
        {
            util::dev_log().warn("\tskipped {:d} triangles amounting to an area of {:3.2e} out of {:3.2e} "
                                 "(relative difference: {:3.2e}%)",
                                 count_, skipped_, total_, percentage);
        }
        else
        {
            util::dev_log().warn("\tskipped {:d} triangles amounting to area: {:3.2e} / {:3.2e} [difference "
                                 "{:3.2e}%]",
                                 count_, skipped_, total_, percentage);
        }
        if (std::abs(percentage) < 0.5)
        {
            return;
        }
        const std::string leading = "boundary condition application failed due to an unacceptable amount of "
                                    "skipped triangles during boundary refinement";
        util::assertion_failed(
            "std::abs( skipped_percentage ) < 0.5",
            report == Report::Surface
                ? util::stringify(leading, " ", percentage,
                                  " %. The boundary surface specified is too far away from the domain.")
                : util::stringify(leading, ": ", percentage,
                                  "%. The boundary surface specified is too far away from the domain."));
    }

private:
    double total_ = 0.0;
    double skipped_ = 0.0;
    std::uint64_t count_ = 0;
};

// Calls place(triangle, area), which answers whether it placed the triangle, for every triangle;
// then checks the skipped area.
template <typename Place>
void for_each_triangle(const util::Triangles<3>& triangles, Report report, Place&& place)
{
    SkippedArea skipped;
    for (std::uint64_t t = 0; t < triangles.num_triangles(); ++t)
    {
        const Triangle triangle = triangles.triangle(t);
        const double area = util::area(triangle);
        skipped.add(area);
        if (!place(triangle, area))
        {
            skipped.skip(area);
        }
    }
    skipped.check(report);
}

// Calls place(triangle, lookup) for every triangle placed in the mesh.
template <typename Place>
void for_each_placed(const util::Triangles<3>& triangles, const SparseGridMesh<3>& mesh,
                     InactiveLocationMap<3>& cells, Report report, Place&& place)
{
    for_each_triangle(triangles, report,
                      [&](const Triangle& triangle, double area)
                      {
                          const CellLookup lookup = find_cell(triangle, area, mesh, cells);
                          if (!lookup.skip)
                          {
                              place(triangle, lookup);
                          }
                          return !lookup.skip;
                      });
}

// The same for a surface between two meshes: a triangle counts as placed when both meshes place it.
template <typename Place>
void for_each_placed(const util::Triangles<3>& triangles, const SparseGridMesh<3>& mesh1,
                     const SparseGridMesh<3>& mesh2, InactiveLocationMap<3>& cells1,
                     InactiveLocationMap<3>& cells2, Place&& place)
{
    for_each_triangle(triangles, Report::Interface,
                      [&](const Triangle& triangle, double area)
                      {
                          // The two maps must be separate objects, since a second call on the same
                          // one could overwrite the ids held by lookup1. Both lookups run even if
                          // the first one skips, so a triangle skipped in mesh1 can still fail in
                          // mesh2.
                          const CellLookup lookup1 = find_cell(triangle, area, mesh1, cells1);
                          const CellLookup lookup2 = find_cell(triangle, area, mesh2, cells2);
                          const bool placed = !lookup1.skip && !lookup2.skip;
                          if (placed)
                          {
                              place(triangle, lookup1, lookup2);
                          }
                          return placed;
                      });
}

// The cell's ids followed by the other ids, into a buffer of exactly their joint length.
void join_ids(util::Span<const std::uint64_t> first, util::Span<const std::uint64_t> second,
              std::vector<std::uint64_t>& buffer, const char* condition)
{
    std::fill(buffer.begin(), buffer.end(), NoId);
    // Has to precede the copies, which write without looking at the end of buffer. With 24 cell
    // ids and 6 extra ids the buffer must hold 30: positions 0 to 23 come from first, 24 to 29
    // from second.
    if (!(buffer.size() == first.size() + second.size()))
    {
        util::assertion_failed(condition, "buffer size mismatch");
    }
    std::copy(second.begin(), second.end(), std::copy(first.begin(), first.end(), buffer.begin()));
}

// Clears the reused buffers so that nothing from the previous triangle is scattered again, even
// where the integrand adds to an entry or leaves it alone.
void zero(std::vector<double>& matrix, std::vector<double>& vector)
{
    std::fill(matrix.begin(), matrix.end(), 0.0);
    std::fill(vector.begin(), vector.end(), 0.0);
}

// Number of ids that one cell contributes: 3 fields with 8 ids each give 24.
std::uint64_t cell_size(LocationMapView map)
{
    return map.num_fields() * map.num_element_ids();
}

} // namespace

// Integrates over a surface in a single mesh. The integrand fills an n x n matrix and a vector of
// length n, which scatter then takes to the system under the cell's ids, so rows and columns must
// follow the order of those ids.
template <std::size_t D, typename M>
void assemble_faces(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh, LocationMapView map,
                    std::uint64_t degree, util::Span<const double> constrained_values, SystemView<M> system,
                    const FaceIntegrand<D>& integrand)
{
    static_assert(D == 3);
    InactiveLocationMap<3> cells(map, degree);
    const std::uint64_t n = cell_size(map);
    std::vector<double> matrix(n * n);
    std::vector<double> vector(n);
    for_each_placed(triangles, mesh, cells, Report::Surface,
                    [&](const Triangle& triangle, const CellLookup& lookup)
                    {
                        zero(matrix, vector);
                        integrand(triangle, mesh.grid(), lookup.cell, matrix, vector);
                        scatter<M>(matrix, vector, map, lookup.ids, constrained_values, system);
                    });
}

// Works like assemble_faces, but widens the local system by extra_ids, which are the same for each
// placed triangle. The integrand must put the cell's part first and the extra part behind it, the
// order in which join_ids lays out the ids.
template <std::size_t D, typename M>
void assemble_coupled_faces(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh,
                            LocationMapView map, util::Span<const std::uint64_t> extra_ids,
                            std::uint64_t degree, util::Span<const double> constrained_values,
                            SystemView<M> system, const FaceIntegrand<D>& integrand)
{
    static_assert(D == 3);
    InactiveLocationMap<3> cells(map, degree);
    const std::uint64_t n = cell_size(map) + extra_ids.size();
    std::vector<std::uint64_t> ids(n);
    std::vector<double> matrix(n * n);
    std::vector<double> vector(n);
    for_each_placed(triangles, mesh, cells, Report::Surface,
                    [&](const Triangle& triangle, const CellLookup& lookup)
                    {
                        join_ids(lookup.ids, extra_ids, ids,
                                 "coupling_ids.size() == element_map1.size() + element_map2.size()");
                        zero(matrix, vector);
                        integrand(triangle, mesh.grid(), lookup.cell, matrix, vector);
                        scatter<M>(matrix, vector, map, ids, constrained_values, system);
                    });
}

// Couples two meshes that use the same location map and degree. The local system is twice as large
// as that of one cell, and its ids are grouped by field first and by mesh second, which the
// integrand's rows and columns must match.
template <std::size_t D, typename M>
void couple_meshes(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh1,
                   const SparseGridMesh<D>& mesh2, LocationMapView map, std::uint64_t degree,
                   util::Span<const double> constrained_values, SystemView<M> system,
                   const MeshCouplingIntegrand<D>& integrand)
{
    static_assert(D == 3);
    InactiveLocationMap<3> cells1(map, degree);
    InactiveLocationMap<3> cells2(map, degree);
    const std::uint64_t per_field = map.num_element_ids();
    const std::uint64_t n = 2 * cell_size(map);
    std::vector<std::uint64_t> ids(n);
    std::vector<double> matrix(n * n);
    std::vector<double> vector(n);
    for_each_placed(triangles, mesh1, mesh2, cells1, cells2,
                    [&](const Triangle& triangle, const CellLookup& lookup1, const CellLookup& lookup2)
                    {
                        std::fill(ids.begin(), ids.end(), NoId);
                        auto target = ids.begin();
                        for (std::uint64_t f = 0; f < map.num_fields(); ++f)
                        {
                            // Within a lookup, field f starts at f * per_field. With 2 fields of 8
                            // ids, n is 32: positions 0 to 7 hold field 0 of mesh1, 8 to 15 field
                            // 0 of mesh2, 16 to 23 field 1 of mesh1 and 24 to 31 field 1 of mesh2.
                            target = std::copy_n(lookup1.ids.begin() + f * per_field, per_field, target);
                            target = std::copy_n(lookup2.ids.begin() + f * per_field, per_field, target);
                        }
                        zero(matrix, vector);
                        integrand(triangle, mesh1.grid(), lookup1.cell, mesh2.grid(), lookup2.cell, matrix,
                                  vector);
                        scatter<M>(matrix, vector, map, ids, constrained_values, system);
                    });
}

// Reports the couplings that couple_meshes needs. Both place triangles by the same lookups, so the
// pattern fits only if surface, meshes, map and degree agree. The ids are joined mesh after mesh
// here instead of field by field, but they are the same ids.
template <std::size_t D>
void add_coupling_sparsity(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh1,
                           const SparseGridMesh<D>& mesh2, LocationMapView map, std::uint64_t degree,
                           SparsityBuilder& builder)
{
    static_assert(D == 3);
    InactiveLocationMap<3> cells1(map, degree);
    InactiveLocationMap<3> cells2(map, degree);
    std::vector<std::uint64_t> ids(2 * cell_size(map));
    // Cell pairs already reported, keyed by flat grid index. Further triangles in a known pair
    // would repeat the same ids, so the callback returns early for them; they still count as
    // placed in the area check.
    std::set<std::pair<std::uint64_t, std::uint64_t>> coupled;
    for_each_placed(triangles, mesh1, mesh2, cells1, cells2,
                    [&](const Triangle&, const CellLookup& lookup1, const CellLookup& lookup2)
                    {
                        if (!coupled.emplace(lookup1.cell.flat_index, lookup2.cell.flat_index).second)
                        {
                            return;
                        }
                        join_ids(lookup1.ids, lookup2.ids, ids,
                                 "coupling_map_storage.size() == element_map1.size() + element_map2.size()");
                        builder.add_coupling(ids, ids.begin(), ids.end());
                    });
}

// Sparsity counterpart of assemble_coupled_faces: couples the ids of a triangle's cell with
// extra_ids. Repeated cells are not filtered, so two triangles in one cell report the same ids
// twice.
template <std::size_t D>
void add_coupling_sparsity(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh,
                           LocationMapView map, std::uint64_t degree,
                           util::Span<const std::uint64_t> extra_ids, SparsityBuilder& builder)
{
    static_assert(D == 3);
    InactiveLocationMap<3> cells(map, degree);
    std::vector<std::uint64_t> ids(cell_size(map) + extra_ids.size());
    for_each_placed(triangles, mesh, cells, Report::Surface,
                    [&](const Triangle&, const CellLookup& lookup)
                    {
                        join_ids(lookup.ids, extra_ids, ids,
                                 "coupling_ids.size() == element_map1.size() + element_map2.size()");
                        builder.add_coupling(ids, ids.begin(), ids.end());
                    });
}

// The templates are defined in this source file, so other translation units can link only to the
// instantiations listed from here on. Another matrix type needs its own lines; a dimension other
// than 3 stops at the static_assert.
template void assemble_faces<3, CRSMatrixBasePtr<1>>(const util::Triangles<3>&, const SparseGridMesh<3>&,
                                                     LocationMapView, std::uint64_t, util::Span<const double>,
                                                     SystemView<CRSMatrixBasePtr<1>>,
                                                     const FaceIntegrand<3>&);
template void assemble_coupled_faces<3, CRSMatrixBasePtr<1>>(
    const util::Triangles<3>&, const SparseGridMesh<3>&, LocationMapView, util::Span<const std::uint64_t>,
    std::uint64_t, util::Span<const double>, SystemView<CRSMatrixBasePtr<1>>, const FaceIntegrand<3>&);
template void couple_meshes<3, CRSMatrixBasePtr<1>>(const util::Triangles<3>&, const SparseGridMesh<3>&,
                                                    const SparseGridMesh<3>&, LocationMapView, std::uint64_t,
                                                    util::Span<const double>, SystemView<CRSMatrixBasePtr<1>>,
                                                    const MeshCouplingIntegrand<3>&);
template void add_coupling_sparsity<3>(const util::Triangles<3>&, const SparseGridMesh<3>&,
                                       const SparseGridMesh<3>&, LocationMapView, std::uint64_t,
                                       SparsityBuilder&);
template void add_coupling_sparsity<3>(const util::Triangles<3>&, const SparseGridMesh<3>&, LocationMapView,
                                       std::uint64_t, util::Span<const std::uint64_t>, SparsityBuilder&);

} // namespace quenta::fcm
