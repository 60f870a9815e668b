// Rigid couplings: the kinematic matrix against rigid motions, the symmetry and definiteness of the
// point matrices, and a block pulled through a penalty coupling by a moved reference point.

#include "quenta/fcm/rbe2.h"

#include "../util/log_capture.h"
#include "eigen_fixtures.h"
#include "elasticity.h"
#include "fixtures.h"
#include "quenta/fcm/assembly.h"
#include "quenta/fcm/block_location_map.h"
#include "quenta/fcm/constraints.h"
#include "quenta/fcm/eigen_view.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/node_numbering.h"
#include "quenta/fcm/surface_integration.h"
#include "quenta/util/clipping.h"
#include "surface_fixtures.h"
#include "symmetric_eigen_solver.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <Eigen/Sparse>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// The stress of isotropic elasticity per displacement id.
void isotropic_stress(const TensorBasisEval& shapes, const MultiIndex<3>&, const Point&, util::Matrix&,
                      util::Matrix& stress)
{
    // Stress is material matrix times strain matrix: six rows, one column per displacement id. The
    // callback sizes the output itself, and copying entry by entry avoids relying on Eigen and
    // util::Matrix sharing a storage order.
    const Eigen::MatrixXd s = material_matrix() * strain_matrix(shapes);
    stress = util::Matrix(6, static_cast<std::uint64_t>(s.cols()));
    for (Eigen::Index r = 0; r < 6; ++r)
        for (Eigen::Index c = 0; c < s.cols(); ++c)
            stress(static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(c)) = s(r, c);
}

CoordinateSystem to_coordinate_system(const Eigen::Matrix3d& c)
{
    // The columns of c become the axes, so c takes local components to global ones and its
    // transpose takes global to local.
    CoordinateSystem system;
    for (int axis = 0; axis < 3; ++axis)
        for (int d = 0; d < 3; ++d)
            system.axes[axis][d] = c(d, axis);
    return system;
}

template <typename Integrand> Eigen::MatrixXd point_matrix(const Integrand& integrand, std::uint64_t size)
{
    // Reads the full matrix, not one triangle mirrored, since the symmetry checks would otherwise
    // prove nothing. The values belong to the integrand's latest eval_point, so that call must
    // come first.
    const auto n = static_cast<Eigen::Index>(size);
    Eigen::MatrixXd k(n, n);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < n; ++j)
            k(i, j) = integrand(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j));
    return k;
}

TEST(Rbe2, RigidMotionLeavesNoGapAndPointMatricesAreSymmetric)
{
    // For p = 2 there are 27 nodes per field, so 81 displacement ids plus three translations and
    // three rotations of the reference point: 87 in all.
    const std::uint64_t p = 2, nf = num_element_nodes<3>(p), size = 3 * nf + 6;
    // The seed is fixed, but C++ leaves the order in which the constructor arguments below are
    // evaluated open, so components may swap between compilers. The checks must hold for whatever
    // values are drawn.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1, 1);
    auto vector = [&] { return Eigen::Vector3d(uniform(random), uniform(random), uniform(random)); };
    // A cell of edge 1.5 and a rotated local frame.
    const GridGeometry<3> grid({-1, 0.5, 2}, {1.5, 1.5, 1.5}, {1, 1, 1});
    // Eigen reads the four coefficients as x, y, z, w. The fixed last two keep the vector away
    // from zero length, so it can be normalized.
    const Eigen::Matrix3d c =
        Eigen::Quaterniond(Eigen::Vector4d(vector().x(), vector().y(), 0.3, 0.9).normalized())
            .toRotationMatrix();
    const Eigen::Vector3d reference = vector() * 3, translation = vector(), rotation = vector();

    // Vertex values of U + Θ × (x − reference), higher modes 0, and the reference ids in local axes.
    Eigen::VectorXd q = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(size));
    for_each_element_id<3>(p,
                           [&](const MultiIndex<3>& node)
                           {
                               Eigen::Vector3d x;
                               for (int d = 0; d < 3; ++d)
                               {
                                   // Just indices 0 and p belong to vertices; with p = 2, index 1
                                   // is a higher mode and keeps its 0. This loses nothing, because
                                   // the rigid motion is linear in x and the vertex functions
                                   // reproduce linear fields exactly.
                                   if (node.index[d] != 0 && node.index[d] != p)
                                       return;
                                   x[d] = grid.origin()[d] + (node.index[d] == p ? 1.5 : 0.0);
                               }
                               const Eigen::Vector3d u = translation + rotation.cross(x - reference);
                               // Ids are grouped by field: node 5 of field 1 sits at 27 + 5 = 32.
                               for (int f = 0; f < 3; ++f)
                                   q(static_cast<Eigen::Index>(f * nf + node.flat_index)) = u[f];
                           });
    // The integrands expect the reference ids after all displacement ids, translation at 81 to 83
    // and rotation at 84 to 86, both along the local axes.
    q.segment<3>(static_cast<Eigen::Index>(3 * nf)) = c.transpose() * translation;
    q.segment<3>(static_cast<Eigen::Index>(3 * nf + 3)) = c.transpose() * rotation;

    const Point point = {reference.x(), reference.y(), reference.z()};
    Rbe2Integrand penalty(point, to_coordinate_system(c), 1e3);
    NitscheRbe2Integrand nitsche(point, to_coordinate_system(c), isotropic_stress, 10.0);
    BasisEvaluator evaluator = point_basis_evaluator(p, 3, integrated_legendre<1>);
    for (int sample = 0; sample < 5; ++sample)
    {
        const Point rst = {uniform(random), uniform(random), uniform(random)};
        const Point x = grid.xyz({0, 0, 0}, rst);
        const Eigen::Vector3d normal = vector().normalized();
        // The scale 2 / 1.5 converts derivatives from the local interval of length 2 to the cell
        // edge of 1.5. The stress depends on it, so a wrong scale would give wrong strains.
        const TensorBasisEval& shapes = evaluator.tensor_eval<3>(rst, {2 / 1.5, 2 / 1.5, 2 / 1.5});
        penalty.eval_point(shapes, rst, x, {normal.x(), normal.y(), normal.z()}, 0.7);
        nitsche.eval_point(shapes, rst, x, {normal.x(), normal.y(), normal.z()}, 0.7);

        // Views the storage of b as 3 rows by 87 columns without a copy, which relies on b being
        // stored row by row. It has to be formed after eval_point has filled b.
        const Eigen::Map<const Eigen::Matrix<double, 3, Eigen::Dynamic, Eigen::RowMajor>> b(
            penalty.b.span().data(), 3, static_cast<Eigen::Index>(size));
        // b times the ids is the gap between the displacement at x and the motion prescribed by
        // the reference point, which vanishes for a rigid motion.
        EXPECT_LT((b * q).norm(), 1e-12 * q.norm()) << sample;
        Eigen::VectorXd bent = q;
        // Moving one vertex by 0.1 breaks the rigid motion and must open a gap; a b filled with
        // zeros would pass the check above but not this one.
        bent(0) += 0.1;
        EXPECT_GT((b * bent).norm(), 1e-3) << sample;

        const Eigen::MatrixXd k_penalty = point_matrix(penalty, size),
                              k_nitsche = point_matrix(nitsche, size);
        // A zero gap makes the penalty product vanish. The Nitsche matrix also contains stress
        // terms, and these vanish because a linearized rigid motion causes no strain. The bounds
        // scale with the matrix norm so that they don't depend on the penalty value.
        EXPECT_LT((k_penalty * q).norm(), 1e-12 * k_penalty.norm() * q.norm()) << sample;
        EXPECT_LT((k_nitsche * q).norm(), 1e-12 * k_nitsche.norm() * q.norm()) << sample;
        EXPECT_LT((k_penalty - k_penalty.transpose()).norm(), 1e-14 * k_penalty.norm());
        EXPECT_LT((k_nitsche - k_nitsche.transpose()).norm(), 1e-14 * k_nitsche.norm());
        // The solver reads just one triangle, so its result describes the whole matrix only thanks
        // to the symmetry checked above.
        const Eigen::VectorXd eigenvalues =
            Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(k_penalty).eigenvalues();
        EXPECT_GT(eigenvalues.minCoeff(), -1e-12 * eigenvalues.maxCoeff());
        // b has three rows, so the 87 x 87 matrix has three positive eigenvalues and 84 that are
        // zero up to roundoff.
        EXPECT_EQ((eigenvalues.array() > 1e-12 * eigenvalues.maxCoeff()).count(), 3); // rank of B
    }
}

TEST(Rbe2, GlobalAxesAndPointsAtTheReference)
{
    const std::uint64_t p = 1, nf = num_element_nodes<3>(p);
    BasisEvaluator evaluator = point_basis_evaluator(p, 3, integrated_legendre<1>);
    const TensorBasisEval& shapes = evaluator.tensor_eval<3>({0.2, -0.4, 0.6}, {2.0, 2.0, 2.0});
    const CoordinateSystem global{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    const Point reference = {0.3, 0.1, 0.8};
    Rbe2Integrand penalty(reference, global, 1.0);
    // Until the first eval_point the integrand holds an empty matrix and weight 0.
    EXPECT_EQ(penalty.b.num_rows(), 0u);
    EXPECT_EQ(penalty.weight, 0.0);
    penalty.eval_point(shapes, {}, {1.0, 2.0, 3.0}, {}, 1.0);
    // The gap subtracts the reference translation, so with global axes these columns are minus the
    // identity, wherever x lies.
    for (std::uint64_t r = 0; r < 3; ++r)
        for (std::uint64_t a = 0; a < 3; ++a)
            EXPECT_EQ(penalty.b(r, 3 * nf + a), r == a ? -1.0 : 0.0);
    // At the reference point the lever arm x − reference is zero, so rotations cause no
    // displacement. The second call must also overwrite the rotation columns left by the first.
    penalty.eval_point(shapes, {}, reference, {}, 1.0);
    for (std::uint64_t r = 0; r < 3; ++r)
        for (std::uint64_t a = 3; a < 6; ++a)
            EXPECT_EQ(penalty.b(r, 3 * nf + a), 0.0);

    // An empty callback is accepted at construction and throws when eval_point calls it.
    NitscheRbe2Integrand empty(reference, global, {}, 1.0);
    EXPECT_THROW(empty.eval_point(shapes, {}, reference, {0, 0, 1}, 1.0), std::bad_function_call);
    // Returns 5 columns where p = 1 needs 3 * 8 = 24; the message must name both shapes.
    NitscheRbe2Integrand narrow(
        reference, global,
        [](auto&&, auto&&, auto&&, util::Matrix&, util::Matrix& stress) { stress = util::Matrix(6, 5); },
        1.0);
    expect_failure(
        [&] {
            narrow.eval_point(shapes, {}, reference, {0, 0, 1}, 1.0);
        },
        "stress.num_rows( ) == 6 && stress.num_cols( ) == 3 * N",
        "the material callback returned a stress matrix of 6x5 for 6x24");
}

// A 2 × 1 × 1 block of unit elements, fixed at x = 0, its face x = 2 tied by the penalty integrand to
// a reference point moved by delta along x: the largest deviation of the face's vertex displacements
// from (delta, 0, 0).
double pulled_face_error(double penalty_value, double delta)
{
    // Clamps one end, prescribes the reference point, then assembles and solves for the free
    // displacements. Prescribed values never become unknowns: they act through the right-hand
    // side.
    const std::uint64_t p = 1, nf = num_element_nodes<3>(p);
    MatchingVoxelizations domains(GridGeometry<3>({0, 0, 0}, {2, 1, 1}, {2, 1, 1}));
    domains.add(make_domain({0, 0, 0}, {2, 1, 1}, [](const Ijk&) { return true; }), "grid", "domain");
    const MeshAssembly<3> assembly = make_mesh_assembly(domains, {2, 1, 1}, {1, 1, 1});
    const SparseGridMesh<3>& mesh = assembly.domain(0);

    // Mesh block, then the reference point's six ids.
    std::vector<LocationMapBlock> blocks;
    add_location_map_blocks<3>(assembly, p, 3, blocks);
    blocks.push_back(LocationMapBlock().set_num_ids(6).set_view_factory(
        [](util::Span<std::uint64_t> ids, std::uint64_t num_dofs)
        { return LocationMapView(ids, num_dofs, 6, 1); }));
    BlockLocationMap map(blocks);
    populate_location_map<3>(assembly, p, map.get_block_map(0));
    const std::uint64_t num_mesh_ids = map.get_block_map(0).num_ids();
    // The reference ids continue directly after the mesh ids, so the two blocks share one gapless
    // numbering without overlap.
    for (std::uint64_t k = 0; k < 6; ++k)
        map.get_block_map(1).begin()[k] = num_mesh_ids + k;

    ConstrainedMarker marker(num_mesh_ids + 6);
    std::vector<AxisBoundaryValue> fixed;
    // Fixing all three fields at x = 0 removes the rigid motions of the block.
    for (std::uint8_t f = 0; f < 3; ++f)
        fixed.emplace_back(0, AxisDirection::Negative, f, 0.0);
    mark_constrained<3>(mesh.sparsity(), p, fixed, map.get_block_map(0), marker);
    // All six reference ids are prescribed too. Marking uses the ids as they are before
    // renumbering, so it has to precede that step.
    for (std::uint64_t k = 0; k < 6; ++k)
        marker.mark_constrained(num_mesh_ids + k);
    // Read before the marker is moved from in the next statement.
    const std::uint64_t num_dofs = marker.num_dofs();
    // The span covers both blocks, so mesh and reference ids are renumbered together: free ids
    // become 0 to num_dofs - 1 and constrained ones follow.
    renumber_free_then_fixed(std::move(marker),
                             util::Span<std::uint64_t>(map.begin(), map.end() - map.begin()));
    map.set_num_dofs(num_dofs);
    const LocationMapView view = map.get_block_map(0);
    const util::Span<const std::uint64_t> reference_ids(map.get_block_map(1).begin(), 6);
    // Indexed by id minus num_dofs, in line with the free-then-fixed order. Only the reference
    // translation along x is nonzero; the clamped face, the other translations and the rotations
    // stay 0.
    std::vector<double> constrained(num_mesh_ids + 6 - num_dofs, 0.0);
    constrained[reference_ids[0] - num_dofs] = delta;

    // Two triangles split the unit square at x = 2 along its diagonal. Their vertex order gives
    // the normal (1, 0, 0), the one passed to eval_point below. Cutting them at the grid
    // afterwards leaves each piece within one cell.
    std::vector<double> face = {2, 0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 0, 2, 1, 1, 2, 0, 1};
    util::intersect(mesh.grid(), face, 1e-12);
    const util::Triangles<3> pieces(face);

    // The pattern needs the couplings within elements and those added through the reference point,
    // all before sorting and allocation, since the matrix is allocated from the finished pattern.
    SparsityBuilder builder = get_element_self_coupling(view);
    add_coupling_sparsity<3>(pieces, mesh, view, p, reference_ids, builder);
    builder.sort_couplings();
    auto matrix = allocate_matrix<CRSMatrixBase<1>>(builder, {num_dofs});
    std::vector<double> rhs(num_dofs, 0.0);
    SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(matrix), rhs};
    // Both elements are equal unit cubes and share one stiffness matrix. The prescribed mesh
    // values are all 0, so this pass puts no load on the right-hand side; delta enters through the
    // coupling below.
    const std::vector<double> stiffness = element_stiffness(p);
    assemble(view, constrained, system,
             [&](std::uint64_t, util::Span<double> k, util::Span<double>)
             { std::copy(stiffness.begin(), stiffness.end(), k.begin()); });

    const Point reference = {3.0, 0.5, 0.5};
    Rbe2Integrand rbe2(reference, CoordinateSystem{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}, penalty_value);
    BasisEvaluator evaluator = point_basis_evaluator(p, 3, integrated_legendre<1>);
    // 24 displacement ids and the 6 reference ids give a dense 30 x 30 block per triangle piece,
    // in the id order the integrand uses.
    const std::uint64_t n = 3 * nf + 6;
    assemble_coupled_faces<3, CRSMatrixBasePtr<1>>(
        pieces, mesh, view, reference_ids, p, constrained, system,
        [&](const util::Triangle<3, double>& triangle, const GridGeometry<3>& grid,
            const ActiveIndex<3>& cell, util::Span<double> k, util::Span<double>)
        {
            EXPECT_EQ(k.size(), n * n);
            for_each_triangle_point(triangle, 2 * p,
                                    [&](const Point& x, double weight)
                                    {
                                        const Point rst = grid.rst(cell.cell, x);
                                        rbe2.eval_point(evaluator.tensor_eval<3>(rst, {2.0, 2.0, 2.0}), rst,
                                                        x, {1, 0, 0}, weight);
                                        // eval_point replaces the integrand's state at each point,
                                        // so the contribution has to be added before the next
                                        // point is evaluated.
                                        for (std::uint64_t i = 0; i < n; ++i)
                                            for (std::uint64_t j = 0; j < n; ++j)
                                                k[i * n + j] += rbe2(i, j);
                                    });
        });

    // Just the upper triangle is passed on, and the solver is told to read that one; the two
    // choices must agree.
    const Eigen::SparseMatrix<double> k = to_eigen_upper(matrix);
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Upper> solver(k);
    EXPECT_EQ(solver.info(), Eigen::Success);
    const Eigen::VectorXd u = solver.solve(quenta::to_eigen_view(rhs));

    double error = 0.0;
    for_each_element_id<3>(p,
                           [&](const MultiIndex<3>& node)
                           {
                               // Element 1 is the cell from x = 1 to 2, so its nodes with first
                               // index p lie on the tied face.
                               if (node.index[0] != p)
                                   return;
                               for (std::uint64_t f = 0; f < 3; ++f)
                               {
                                   const std::uint64_t id = view.entry(1, f, node.flat_index);
                                   // The id is used as an index into u, which holds free ids only.
                                   EXPECT_LT(id, num_dofs);
                                   const double expected = f == 0 ? delta : 0.0;
                                   error =
                                       std::max(error, std::abs(u(static_cast<Eigen::Index>(id)) - expected));
                               }
                           });
    return error;
}

TEST(Rbe2, PenaltyCouplingMovesTheFaceWithTheReferencePoint)
{
    const double delta = 0.01;
    const double coarse = pulled_face_error(1e2, delta), medium = pulled_face_error(1e4, delta),
                 fine = pulled_face_error(1e6, delta);
    // A penalty coupling is only approximate, and its error falls roughly in inverse proportion to
    // the penalty. Each step raises the penalty a hundredfold, so asking for a tenfold drop leaves
    // a wide margin.
    EXPECT_LT(medium, 0.1 * coarse);
    EXPECT_LT(fine, 0.1 * medium);
    // With delta = 0.01 the largest deviation allowed is 1e-6.
    EXPECT_LT(fine, 1e-4 * delta);
}

} // namespace
