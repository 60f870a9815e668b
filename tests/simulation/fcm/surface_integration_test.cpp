// Surface loops: loads from a uniform traction, placement of triangles in active and inactive
// cells, the skipped-area reports, and the coupling of two meshes across a common face.

#include "quenta/fcm/surface_integration.h"

#include "../util/log_capture.h"
#include "eigen_fixtures.h"
#include "fixtures.h"
#include "quenta/fcm/basis.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/node_numbering.h"
#include "quenta/util/clipping.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"
#include "surface_fixtures.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;
using Triangle = util::Triangle<3, double>;
using System = SystemView<CRSMatrixBasePtr<1>>;

// Meshes of the domains on one voxel grid, their numbering (all ids free) and the system storage.
struct Model
{
    // Members are initialised in the order of declaration, and assembly is built from domains, map
    // from assembly; reordering them would use a member before it exists.
    MatchingVoxelizations domains;
    MeshAssembly<3> assembly;
    std::uint64_t p;
    LocationMap map;

    Model(MatchingVoxelizations voxels, const Ijk& num_cells, const Ijk& num_element_voxels,
          std::uint64_t degree, std::uint64_t fields)
        : domains(std::move(voxels)), assembly(make_mesh_assembly(domains, num_cells, num_element_voxels)),
          p(degree), map(make_location_map(assembly, degree, fields))
    {
        map.set_num_dofs(map.num_ids());
    }

    const SparseGridMesh<3>& mesh(std::uint64_t i) const { return assembly.domain(i); }
    std::uint64_t num_dofs() const { return map.view().num_global_dofs(); }
};

MatchingVoxelizations voxels(const Ijk& n, double size,
                             const std::vector<std::function<bool(const Ijk&)>>& inside)
{
    // Cubic voxels of edge length size, n of them per direction. The predicates add domains in
    // list order, which is the index later passed to mesh().
    MatchingVoxelizations domains(GridGeometry<3>({0, 0, 0}, {n[0] * size, n[1] * size, n[2] * size}, n));
    for (const auto& predicate : inside)
        domains.add(make_domain({0, 0, 0}, n, predicate, size), "grid", "domain");
    return domains;
}

CRSMatrixBase<1> allocate(SparsityBuilder& builder, std::uint64_t num_dofs)
{
    // allocate_matrix needs sorted couplings. The sort changes the caller's builder, hence the
    // non-const reference.
    builder.sort_couplings();
    return allocate_matrix<CRSMatrixBase<1>>(builder, {num_dofs});
}

Eigen::MatrixXd to_dense_symmetric(const CRSMatrixBase<1>& matrix)
{
    // The matrix stores just the upper triangle. The view mirrors it, as a product with the upper
    // half alone would lose the terms below the diagonal.
    return Eigen::MatrixXd(to_eigen_upper(matrix)).selfadjointView<Eigen::Upper>();
}

// The two triangles of the square [0, 2]² at z = 2, cut along the cells of the grid.
util::Triangles<3> cut_top_face(const GridGeometry<3>& grid)
{
    std::vector<double> face = {0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 0, 2, 2, 2, 2, 0, 2, 2};
    // Works in place: face goes in with 18 numbers, two triangles of three points, and comes out
    // holding the pieces. Since a piece stays within one cell, a surface loop can assign it to a
    // single cell.
    util::intersect(grid, face, 1e-12);
    return util::Triangles<3>(face);
}

class SurfaceTraction : public testing::TestWithParam<std::uint64_t>
{
};

TEST_P(SurfaceTraction, LoadOfUnitTranslationIsTractionTimesArea)
{
    // 2 × 2 × 2 elements of 2³ voxels of size 1/2.
    const std::uint64_t p = GetParam();
    // The body is a cube of side 4 * 0.5 = 2 and the elements have side 1, so the top face z = 2
    // covers four of them.
    const Model model(voxels({4, 4, 4}, 0.5, {[](const Ijk&) { return true; }}), {2, 2, 2}, {2, 2, 2}, p, 3);
    const SparseGridMesh<3>& mesh = model.mesh(0);
    const util::Triangles<3> pieces = cut_top_face(mesh.grid());
    EXPECT_GT(pieces.num_triangles(), 2u);
    EXPECT_NEAR(util::area(pieces), 4.0, 1e-12);

    SparsityBuilder builder = get_element_self_coupling(model.map.view());
    CRSMatrixBase<1> matrix = allocate(builder, model.num_dofs());
    std::vector<double> rhs(model.num_dofs(), 0.0);
    const std::array<double, 3> traction = {0.3, -1.1, 2.0};
    const std::uint64_t nf = num_element_nodes<3>(p);
    BasisEvaluator evaluator = point_basis_evaluator(p, 3, integrated_legendre<1>);
    // The kernel adds to f, so it relies on getting a zeroed local vector for a triangle. f runs
    // field by field: for p = 1, component 2 and node 3 sit at 2 * 8 + 3 = 19. The loop then adds
    // f to rhs at the ids of the location map.
    assemble_faces<3, CRSMatrixBasePtr<1>>(
        pieces, mesh, model.map.view(), p, {}, System{CRSMatrixBasePtr<1>(matrix), rhs},
        [&](const Triangle& triangle, const GridGeometry<3>& grid, const ActiveIndex<3>& cell,
            util::Span<double>, util::Span<double> f)
        {
            // The rule is exact for degree p, less than a product of shape functions can reach.
            // This is enough here: the vertex functions of an element add up to 1 at a point, so
            // their summed load depends on the weights, not on the single integrals.
            for_each_triangle_point(triangle, p,
                                    [&](const Point& x, double weight)
                                    {
                                        const TensorBasisEval& shapes =
                                            evaluator.tensor_eval<3>(grid.rst(cell.cell, x), {4.0, 4.0, 4.0});
                                        for (std::uint64_t c = 0; c < 3; ++c)
                                            for (std::uint64_t i = 0; i < nf; ++i)
                                                f[c * nf + i] += weight * traction[c] * shapes.N(0)[i];
                                    });
        });

    // The unit translation along c: vertex coefficients 1, higher modes 0.
    const LocationMapView view = model.map.view();
    for (std::uint64_t c = 0; c < 3; ++c)
    {
        // A set, because a vertex shared by several elements is one id whose rhs entry already
        // holds the sum over them; adding it again would count it twice.
        std::set<std::uint64_t> vertices;
        for (std::uint64_t e = 0; e < view.num_elements(); ++e)
            for_each_element_id<3>(p,
                                   [&](const MultiIndex<3>& node)
                                   {
                                       // The return leaves the callback for this node, not the
                                       // test. Nodes with index 0 or p in all three directions
                                       // pass, for p = 2 eight of 27.
                                       for (std::uint64_t i : node.index)
                                           if (i != 0 && i != p)
                                               return;
                                       vertices.insert(view.entry(e, c, node.flat_index));
                                   });
        double load = 0.0;
        for (std::uint64_t id : vertices)
            load += rhs[id];
        // Coefficients of 1 turn the sum into the integral of the traction over the face: for
        // component 1, -1.1 * 4 = -4.4.
        EXPECT_NEAR(load, traction[c] * 4.0, 1e-12) << "p " << p << " component " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Degrees, SurfaceTraction, testing::Values(1u, 2u, 3u));

// A row of four unit cells, of which the first two are active, p = 1, one field.
struct Row : Model
{
    // An element is one voxel, so cells 0 and 1 become elements 0 and 1. Cell 2 touches an
    // element, cell 3 does not, which gives the lookup its different cases.
    Row()
        : Model(voxels({4, 1, 1}, 1.0, {[](const Ijk& ijk) { return ijk[0] < 2; }}), {4, 1, 1}, {1, 1, 1}, 1,
                1)
    {
    }
};

TEST(SurfaceLookup, PlacesTrianglesInActiveAndNeighbouredInactiveCells)
{
    const Row row;
    std::vector<double> coordinates;
    add_triangle_around(coordinates, {0.5, 0.5, 0.5}, 0.2);                               // active cell 0
    // Three points on a line in active cell 1: the area is 0, so the kernel must not be called for
    // them.
    coordinates.insert(coordinates.end(), {1.2, 0.5, 0.5, 1.4, 0.5, 0.5, 1.6, 0.5, 0.5}); // degenerate
    add_triangle_around(coordinates, {2.5, 0.5, 0.5}, 0.2);   // inactive cell 2, next to cell 1
    // Areas go with the square of the size, so its share is about 0.005² / (2 * 0.2²), some 0.03
    // %, and the skip does not fail the run.
    add_triangle_around(coordinates, {3.5, 0.5, 0.5}, 0.005); // cell 3, no active neighbour, small
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cells;
    SparsityBuilder builder = get_element_self_coupling(row.map.view());
    CRSMatrixBase<1> matrix = allocate(builder, row.num_dofs());
    std::vector<double> rhs(row.num_dofs(), 0.0);
    assemble_faces<3, CRSMatrixBasePtr<1>>(util::Triangles<3>(coordinates), row.mesh(0), row.map.view(), 1,
                                           {}, System{CRSMatrixBasePtr<1>(matrix), rhs},
                                           [&](const Triangle&, const GridGeometry<3>&,
                                               const ActiveIndex<3>& cell, util::Span<double>,
                                               util::Span<double> f)
                                           {
                                               // Ones in f make an entry of rhs count the
                                               // contributions it received, and the pairs record
                                               // which cells reached the kernel.
                                               cells.emplace_back(cell.flat_index, cell.active_index);
                                               std::fill(f.begin(), f.end(), 1.0);
                                           });
    // Two entries for four triangles: the degenerate one and the one in cell 3 are missing. Cell 2
    // comes with NoId, as it has no element of its own.
    EXPECT_EQ(cells, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {2, NoId}}));
    // Cell 0 adds at its eight nodes, cell 2 at the four it shares with cell 1 only: every node of
    // cell 1 got one contribution.
    const LocationMapView view = row.map.view();
    for (std::uint64_t node = 0; node < 8; ++node)
        EXPECT_EQ(rhs[view.entry(1, 0, node)], 1.0) << node;
    double total = 0.0;
    for (double value : rhs)
        total += value;
    EXPECT_EQ(total, 12.0);

    std::vector<double> far;
    // Same cell as the small triangle before, but with an area of 0.4 * 0.4 / 2 = 0.08 it is not
    // skipped: the loop stops and names its corners.
    far.insert(far.end(), {3.3, 0.3, 0.5, 3.7, 0.3, 0.5, 3.5, 0.7, 0.5});
    expect_failure(
        [&]
        {
            assemble_faces<3, CRSMatrixBasePtr<1>>(util::Triangles<3>(far), row.mesh(0), row.map.view(), 1,
                                                   {}, System{CRSMatrixBasePtr<1>(matrix), rhs},
                                                   [](auto&&...) {});
        },
        "has_active_neighbors",
        "element not found for triangle:\n(3.300000, 0.300000, 0.500000)\n(3.700000, 0.300000, 0.500000)\n"
        "(3.500000, 0.700000, 0.500000)\n");
}

// A placed triangle of area a² and, in cell 3 where nothing is active, a skipped one of 0.02².
util::Triangles<3> with_skipped_share(double a)
{
    // The order matters: skipped_warning and the tests take triangle 0 as placed and triangle 1 as
    // skipped.
    std::vector<double> coordinates;
    add_triangle_around(coordinates, {0.5, 0.5, 0.5}, a / std::sqrt(2.0));
    add_triangle_around(coordinates, {3.5, 0.5, 0.5}, 0.02 / std::sqrt(2.0));
    return util::Triangles<3>(coordinates);
}

std::string skipped_warning(const util::Triangles<3>& triangles)
{
    const double skipped = util::area(triangles.triangle(1)),
                 total = util::area(triangles.triangle(0)) + skipped;
    return std::string(util::dev_log().name()) + "|warning|" +
           fmt::format("\tskipped {:d} triangles amounting to an area of {:3.2e} out of {:3.2e} (relative "
                       "difference: {:3.2e}%)",
                       1, skipped, total, skipped / total * 100.0);
}

TEST(SurfaceLookup, SkippedShareWarnsBelowHalfAPercentAndFailsAbove)
{
    const Row row;
    SparsityBuilder builder = get_element_self_coupling(row.map.view());
    CRSMatrixBase<1> matrix = allocate(builder, row.num_dofs());
    std::vector<double> rhs(row.num_dofs(), 0.0);
    // The empty kernel adds nothing, so the runs can share matrix and rhs; what counts is the
    // search for cells and its report.
    auto run = [&](const util::Triangles<3>& triangles)
    {
        assemble_faces<3, CRSMatrixBasePtr<1>>(triangles, row.mesh(0), row.map.view(), 1, {},
                                               System{CRSMatrixBasePtr<1>(matrix), rhs}, [](auto&&...) {});
    };

    // The areas stand as 249 to 1, so the skipped share is 1 / 250 = 0.4 %, under the limit of 0.5
    // %: one warning and no failure.
    const util::Triangles<3> warned = with_skipped_share(0.02 * std::sqrt(249.0)); // 0.4 %
    {
        LogCapture capture;
        run(warned);
        EXPECT_EQ(capture.records(), std::vector<std::string>{skipped_warning(warned)});
    }
    // Now 99 to 1, a share of 1 / 100 = 1 %: the same warning is logged, and the run fails.
    const util::Triangles<3> failed = with_skipped_share(0.02 * std::sqrt(99.0)); // 1 %
    const double skipped = util::area(failed.triangle(1));
    // The failure message prints this number, so it is derived from the areas; a plain 1 might
    // differ in the last digits.
    const double percentage = skipped / (util::area(failed.triangle(0)) + skipped) * 100.0;
    EXPECT_NEAR(percentage, 1.0, 1e-9);
    expect_failure(
        [&] { run(failed); }, "std::abs( skipped_percentage ) < 0.5",
        util::stringify("boundary condition application failed due to an unacceptable amount of skipped "
                        "triangles during boundary refinement ",
                        percentage, " %. The boundary surface specified is too far away from the domain."),
        {skipped_warning(failed)});
}

// Two domains meeting at the face x = 2 of a 4 × 2 × 2 grid of unit elements: domain 0 holds x < 2.
struct Halves : Model
{
    // The second predicate is the complement of the first, so a voxel belongs to exactly one
    // domain and the two bodies have just the face in common.
    explicit Halves(std::uint64_t degree, std::uint64_t fields)
        : Model(
              voxels({4, 2, 2}, 1.0,
                     {[](const Ijk& ijk) { return ijk[0] < 2; }, [](const Ijk& ijk) { return ijk[0] >= 2; }}),
              {4, 2, 2}, {1, 1, 1}, degree, fields)
    {
    }

    // The face x = 2, cut along the cells.
    util::Triangles<3> interface() const
    {
        // The corners have x = 2, on the border between cells 1 and 2 of a row. The lookup takes
        // the right-hand cell, which is why domain 0 meets the face from an inactive cell.
        std::vector<double> face = {2, 0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 0, 2, 2, 2, 2, 0, 2};
        util::intersect(assembly.grid(), face, 1e-12);
        return util::Triangles<3>(face);
    }
};

TEST(MeshCoupling, PenaltyLeavesContinuousFieldsUnchangedAndPatternHoldsEveryEntry)
{
    // The local system holds both meshes: n = 2 * 2 * 27 = 108, and k is an n × n block stored row
    // by row.
    const std::uint64_t p = 2, fields = 2, nf = num_element_nodes<3>(p), n = 2 * fields * nf;
    const Halves halves(p, fields);
    const util::Triangles<3> pieces = halves.interface();
    const LocationMapView view = halves.map.view();

    SparsityBuilder builder;
    add_coupling_sparsity<3>(pieces, halves.mesh(0), halves.mesh(1), view, p, builder);
    const std::uint64_t couplings = builder.num_couplings();
    // The same surface twice: no new pair of cells, no new coupling.
    std::vector<double> doubled = pieces.coordinates();
    doubled.insert(doubled.end(), pieces.coordinates().begin(), pieces.coordinates().end());
    SparsityBuilder doubled_builder;
    add_coupling_sparsity<3>(util::Triangles<3>(doubled), halves.mesh(0), halves.mesh(1), view, p,
                             doubled_builder);
    EXPECT_EQ(doubled_builder.num_couplings(), couplings);

    // The scatter fails for any entry missing from the pattern.
    CRSMatrixBase<1> matrix = allocate(builder, halves.num_dofs());
    std::vector<double> rhs(halves.num_dofs(), 0.0);
    // One evaluator per mesh keeps the values of the first mesh apart while the second is
    // evaluated at the same point.
    BasisEvaluator first = point_basis_evaluator(p, 3, integrated_legendre<1>);
    BasisEvaluator second = point_basis_evaluator(p, 3, integrated_legendre<1>);
    const double penalty = 1e3;
    couple_meshes<3, CRSMatrixBasePtr<1>>(
        pieces, halves.mesh(0), halves.mesh(1), view, p, {}, System{CRSMatrixBasePtr<1>(matrix), rhs},
        [&](const Triangle& triangle, const GridGeometry<3>& grid1, const ActiveIndex<3>& cell1,
            const GridGeometry<3>& grid2, const ActiveIndex<3>& cell2, util::Span<double> k,
            util::Span<double>)
        {
            EXPECT_EQ(cell1.active_index, NoId); // domain 0 has no element right of the face
            for_each_triangle_point(
                triangle, 2 * p,
                [&](const Point& x, double weight)
                {
                    const auto n1 = first.tensor_eval<3>(grid1.rst(cell1.cell, x), {2.0, 2.0, 2.0}).N(0);
                    const auto n2 = second.tensor_eval<3>(grid2.rst(cell2.cell, x), {2.0, 2.0, 2.0}).N(0);
                    // Functions of mesh 0 come first with a plus, those of mesh 1 follow with a
                    // minus, so the sum of jump(a) times the coefficients is the difference of the
                    // two fields at x.
                    auto jump = [&](std::uint64_t a) { return a < nf ? n1[a] : -n2[a - nf]; };
                    // Fields do not couple, so just the diagonal blocks fill. With f = 1, a = 30
                    // and b = 0 the row is 54 + 30 = 84 and the column 54, entry 84 * 108 + 54 =
                    // 9126.
                    for (std::uint64_t f = 0; f < fields; ++f)
                        for (std::uint64_t a = 0; a < 2 * nf; ++a)
                            for (std::uint64_t b = 0; b < 2 * nf; ++b)
                                k[(f * 2 * nf + a) * n + f * 2 * nf + b] +=
                                    penalty * weight * jump(a) * jump(b);
                });
        });

    // Vertex values of a linear field per field on both meshes, higher modes 0.
    Eigen::VectorXd u = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(halves.num_dofs()));
    for (std::uint64_t m = 0; m < 2; ++m)
    {
        const SparseGridMesh<3>& mesh = halves.mesh(m);
        for (std::uint64_t position = 0; position < mesh.sparsity().num_elements(); ++position)
        {
            const std::uint64_t flat = mesh.sparsity().cell_index(position);
            // Element numbers run on through the assembly: position 0 of mesh 1 is element 8, and
            // the location map needs this number, not the position.
            const std::uint64_t element = mesh.sparsity().active_index(flat);
            const Point origin = mesh.grid().cell_origin(mesh.sparsity().unravel(flat));
            for_each_element_id<3>(
                p,
                [&](const MultiIndex<3>& node)
                {
                    Point x = origin;
                    for (int d = 0; d < 3; ++d)
                    {
                        // Nodes with an index between 0 and p belong to higher modes and keep
                        // their 0; index p moves the vertex by the cell size 1.
                        if (node.index[d] != 0 && node.index[d] != p)
                            return;
                        x[d] += node.index[d] == p ? 1.0 : 0.0;
                    }
                    // The value depends on field and position alone, so nodes of both meshes at
                    // the same point agree and the jump vanishes. Field 1 at (2, 0, 1) gets 2 + 1
                    // + 0.25 = 3.25. The fields have different coefficients, so that mixing them
                    // up would show.
                    for (std::uint64_t f = 0; f < fields; ++f)
                        u(static_cast<Eigen::Index>(view.entry(element, f, node.flat_index))) =
                            1.0 + f + 0.5 * x[0] - (2.0 + f) * x[1] + 0.25 * x[2];
                });
        }
    }
    const Eigen::MatrixXd k = to_dense_symmetric(matrix);
    // Without this a matrix of zeros would pass the next check.
    EXPECT_GT(k.norm(), 1.0);
    EXPECT_LT((k * u).norm(), 1e-10 * k.norm() * u.norm());
    // A jump across the face is penalised.
    Eigen::VectorXd jumped = u;
    // Elements from 8 on belong to mesh 1. Taking the value from u instead of adding to jumped
    // shifts an id once, though several elements share it.
    for (std::uint64_t e = halves.mesh(0).sparsity().num_elements(); e < view.num_elements(); ++e)
        for (std::uint64_t id : view.element(e))
            jumped(static_cast<Eigen::Index>(id)) = u(static_cast<Eigen::Index>(id)) + 0.1;
    EXPECT_GT((k * jumped).norm(), 1e-3 * k.norm() * jumped.norm());
}

TEST(MeshCoupling, IdsInterleaveFieldByField)
{
    // One triangle on the face x = 2: in mesh 0 the inactive cell 2 with the face ids of cell 1, in
    // mesh 1 its first element.
    const Halves halves(1, 2);
    const LocationMapView view = halves.map.view();
    std::vector<double> rhs(halves.num_dofs(), 0.0);
    SparsityBuilder builder;
    const util::Triangles<3> triangle({2, 0.2, 0.2, 2, 0.8, 0.2, 2, 0.5, 0.8});
    add_coupling_sparsity<3>(triangle, halves.mesh(0), halves.mesh(1), view, 1, builder);
    CRSMatrixBase<1> matrix = allocate(builder, halves.num_dofs());
    couple_meshes<3, CRSMatrixBasePtr<1>>(
        triangle, halves.mesh(0), halves.mesh(1), view, 1, {}, System{CRSMatrixBasePtr<1>(matrix), rhs},
        [](const Triangle&, const GridGeometry<3>&, const ActiveIndex<3>&, const GridGeometry<3>&,
           const ActiveIndex<3>&, util::Span<double>, util::Span<double> f)
        {
            // 2 meshes * 2 fields * 8 nodes = 32. The distinct values 1 to 32 tell afterwards
            // which local position went to which id.
            ASSERT_EQ(f.size(), 32u);
            for (std::uint64_t i = 0; i < 32; ++i)
                f[i] = 1.0 + i;
        });
    const std::uint64_t left = 1; // mesh 0's element at cell (1, 0, 0)
    const std::uint64_t right =
        halves.mesh(0).sparsity().num_elements(); // mesh 1's element at cell (2, 0, 0)
    for (std::uint64_t f = 0; f < 2; ++f)
        for (std::uint64_t node = 0; node < 8; ++node)
        {
            // Within a field the 8 entries of mesh 0 precede the 8 of mesh 1. For f = 1 and node 3
            // this is position 16 + 8 + 3 = 27 with value 28.
            EXPECT_EQ(rhs[view.entry(right, f, node)], 1.0 + 16 * f + 8 + node) << f << " " << node;
            // Node (0, j, k) of cell 2 is node (1, j, k) of cell 1.
            if (node % 2 == 0)
            {
                // For f = 1 and node 6 the position is 22 and the value 23, found at node 7 of
                // cell 1. The odd nodes of cell 2 lie at x = 3, away from mesh 0, and are left
                // out.
                EXPECT_EQ(rhs[view.entry(left, f, node + 1)], 1.0 + 16 * f + node) << f << " " << node;
            }
        }
}

TEST(MeshCoupling, SkippedShareUsesTheInterfaceWording)
{
    // A triangle in cell 3, far from every element of mesh 0, next to a large one on the face.
    const Halves halves(1, 1);
    // The first triangle finds its place in both meshes. The second lies inside mesh 1 but has no
    // element of mesh 0 next to it, and one missing side is enough for a skip.
    std::vector<double> coordinates = {2, 0.2, 0.2, 2, 0.8, 0.2, 2, 0.5, 0.8};
    add_triangle_around(coordinates, {3.5, 0.5, 0.5}, 0.05);
    const util::Triangles<3> triangles(coordinates);
    const double skipped = util::area(triangles.triangle(1));
    const double total = util::area(triangles.triangle(0)) + skipped, percentage = skipped / total * 100.0;
    std::vector<double> rhs(halves.num_dofs(), 0.0);
    SparsityBuilder builder;
    // The lookup already runs while the pattern is collected, so the failure comes before a matrix
    // exists.
    expect_failure(
        [&] {
            add_coupling_sparsity<3>(triangles, halves.mesh(0), halves.mesh(1), halves.map.view(), 1,
                                     builder);
        },
        "std::abs( skipped_percentage ) < 0.5",
        util::stringify(
            "boundary condition application failed due to an unacceptable amount of skipped triangles "
            "during boundary refinement: ",
            percentage, "%. The boundary surface specified is too far away from the domain."),
        {std::string(util::dev_log().name()) + "|warning|" +
         fmt::format("\tskipped {:d} triangles amounting to area: {:3.2e} / {:3.2e} [difference {:3.2e}%]", 1,
                     skipped, total, percentage)});
}

} // namespace
