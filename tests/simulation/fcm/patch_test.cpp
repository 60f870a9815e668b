// A uniaxial stress state on a block of elements, assembled, constrained and solved: the vertex
// coefficients reproduce the linear displacement field exactly and every higher mode stays 0. The
// unconstrained stiffness has exactly the six rigid-body modes in its null space.

#include "quenta/fcm/assembly.h"
#include "quenta/fcm/basis.h"
#include "quenta/fcm/constraints.h"
#include "quenta/fcm/eigen_view.h"
#include "quenta/fcm/node_numbering.h"
#include "quenta/fcm/quadrature.h"

#include "eigen_fixtures.h"
#include "elasticity.h"
#include "fixtures.h"
#include "symmetric_eigen_solver.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include <gtest/gtest.h>

#include <map>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// Translations and rotations written on the vertex functions (higher modes 0) lie in the null
// space of the unconstrained stiffness k.
void expect_rigid_modes_in_null_space(const Eigen::MatrixXd& k, const SparseGrid<3>& grid,
                                      LocationMapView view, std::uint64_t p, double largest)
{
    // Modes 0 to 2 are unit translations along x, y and z; modes 3 to 5 are small rotations about
    // the same axes, which is why mode % 3 picks the axis in both halves.
    for (int mode = 0; mode < 6; ++mode)
    {
        // Every id of the map indexes this vector, so the map must hold no constrained ids beyond
        // k.rows(). Starting from zero gives the higher modes their coefficient 0, since the
        // lambda below leaves without writing them.
        Eigen::VectorXd u = Eigen::VectorXd::Zero(k.rows());
        for (std::uint64_t e = 0; e < grid.num_elements(); ++e)
        {
            const auto cell = grid.cell_multi_index(e);
            for_each_element_id<3>(
                p,
                [&](const MultiIndex<3>& node)
                {
                    Eigen::Vector3d position;
                    for (int d = 0; d < 3; ++d)
                    {
                        // Along an axis the two vertex functions have index 0 and p; for p = 3,
                        // indices 1 and 2 are higher modes. The return ends only this node's call,
                        // and the walk goes on with the next node.
                        if (node.index[d] != 0 && node.index[d] != p)
                            return;
                        position[d] =
                            (static_cast<double>(cell[d]) + (node.index[d] == p ? 1.0 : 0.0)) * element_size;
                    }
                    const Eigen::Vector3d axis = Eigen::Vector3d::Unit(mode % 3);
                    // A rotation is axis × position: mode 5 has axis (0, 0, 1) and gives (-y, x,
                    // 0). Position is measured from the grid's corner, not from the element, so
                    // neighbouring elements write the same value to a shared vertex.
                    const Eigen::Vector3d value = mode < 3 ? axis : axis.cross(position);
                    for (int f = 0; f < 3; ++f)
                        u(static_cast<Eigen::Index>(view.entry(e, f, node.flat_index))) = value[f];
                });
        }
        // The bound scales with the largest eigenvalue and with the length of u, so it depends
        // neither on the material's units nor on the number of unknowns.
        EXPECT_LT((k * u).norm(), 1e-10 * largest * u.norm()) << "p " << p << " mode " << mode;
    }
}

// A fully active block of 2 × 2 × 2 elements with three displacement fields. The elements are
// equal cubes, so one stiffness matrix serves all eight. The constructor numbers the unknowns; a
// test then calls constrain on the map, with an empty list if nothing is fixed, and only after
// that assemble_system, which sizes its system by the free ids.
struct Block
{
    std::uint64_t p;
    SparseGrid<3> grid = grid_of<3>({2, 2, 2}, {0, 1, 2, 3, 4, 5, 6, 7});
    LocationMap map;
    std::vector<double> stiffness;

    explicit Block(std::uint64_t degree)
        : p(degree), map(8, 3, num_element_nodes<3>(degree)), stiffness(element_stiffness(degree))
    {
        make_location_map(grid, p, map.view(), 0);
    }

    // Assembles the upper triangle over the free ids.
    Eigen::SparseMatrix<double> assemble_system(util::Span<const double> constrained,
                                                std::vector<double>& rhs) const
    {
        SparsityBuilder builder = get_element_self_coupling(map.view());
        builder.sort_couplings();
        auto matrix = allocate_matrix<CRSMatrixBase<1>>(builder, {map.view().num_global_dofs()});
        // Any earlier content of the caller's vector is dropped. The callback below ignores its
        // load span, so a nonzero right-hand side can only stem from the prescribed values in
        // `constrained`.
        rhs.assign(map.view().num_global_dofs(), 0.0);
        SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(matrix), rhs};
        assemble(map.view(), constrained, system,
                 [&](std::uint64_t, util::Span<double> k, util::Span<double>)
                 { std::copy(stiffness.begin(), stiffness.end(), k.begin()); });
        // Only the upper triangle is filled, so callers have to read the result through
        // Eigen::Upper or mirror it first.
        return to_eigen_upper(matrix);
    }
};

class Patch : public testing::TestWithParam<std::uint64_t>
{
};

// The normal displacement is held at 0 on the three low faces and set to delta on the high x face.
// This removes all rigid-body motion, so the system can be solved, while the free high y and z
// faces let the block contract sideways.
TEST_P(Patch, UniaxialFieldIsExact)
{
    Block block(GetParam());
    const std::uint64_t p = block.p;
    const double delta = 0.01, length = 2 * element_size;
    const std::vector<AxisBoundaryValue> values = {AxisBoundaryValue(0, AxisDirection::Negative, 0, 0.0),
                                                   AxisBoundaryValue(0, AxisDirection::Positive, 0, delta),
                                                   AxisBoundaryValue(1, AxisDirection::Negative, 1, 0.0),
                                                   AxisBoundaryValue(2, AxisDirection::Negative, 2, 0.0)};
    // The view and the number of free ids are taken after this call because it decides which ids
    // are free. Free ids occupy 0 to num_free - 1 and constrained ids the rest, the layout that
    // the span and the copy below depend on.
    constrain<3>(block.grid, p, values, block.map);
    const LocationMapView view = block.map.view();
    const std::uint64_t num_free = view.num_global_dofs();
    std::vector<double> x(block.map.num_ids(), 0.0);
    // Has to run before the assembly, which reads the prescribed values from the tail of x.
    set_constrained_values<3>(block.grid, p, values, view, x);

    std::vector<double> rhs;
    const Eigen::SparseMatrix<double> k =
        block.assemble_system(util::Span<const double>(x.data() + num_free, x.size() - num_free), rhs);
    // The triangle must be named: the solver reads the lower one by default, where this matrix has
    // nothing but its diagonal.
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Upper> solver(k);
    ASSERT_EQ(solver.info(), Eigen::Success);
    const Eigen::VectorXd u = solver.solve(quenta::to_eigen_view(rhs));
    // Fills the front of x and leaves the prescribed tail alone, so that x can then be indexed by
    // any id of the map, free or constrained.
    std::copy(u.data(), u.data() + u.size(), x.begin());

    for (std::uint64_t e = 0; e < 8; ++e)
    {
        const auto cell = block.grid.cell_multi_index(e);
        for_each_element_id<3>(
            p,
            [&](const MultiIndex<3>& node)
            {
                bool vertex = true;
                std::array<double, 3> position{};
                for (int d = 0; d < 3; ++d)
                {
                    // A node is a vertex only if all three of its indices are 0 or p. For other
                    // nodes the position computed here has no meaning, and it goes unused because
                    // their expected coefficient is 0.
                    vertex = vertex && (node.index[d] == 0 || node.index[d] == p);
                    position[d] =
                        (static_cast<double>(cell[d]) + (node.index[d] == p ? 1.0 : 0.0)) * element_size;
                }
                // At the pulled face position[0] equals length and the first entry is delta =
                // 0.01; on the middle plane it is 0.005. Sideways the strain is -nu times the
                // axial strain delta / length.
                const std::array<double, 3> expected = {delta * position[0] / length,
                                                        -nu * delta * position[1] / length,
                                                        -nu * delta * position[2] / length};
                for (std::uint64_t f = 0; f < 3; ++f)
                {
                    EXPECT_NEAR(x[view.entry(e, f, node.flat_index)], vertex ? expected[f] : 0.0, 1e-10)
                        << "p " << p << " element " << e << " node " << node.flat_index << " field " << f;
                }
            });
    }
}

TEST_P(Patch, UnconstrainedStiffnessHasRigidBodyNullSpace)
{
    Block block(GetParam());
    // With no boundary values every id is free, so the matrix covers all unknowns and keeps its
    // rigid-body modes.
    constrain<3>(block.grid, block.p, {}, block.map);
    std::vector<double> rhs;
    const Eigen::SparseMatrix<double> upper = block.assemble_system({}, rhs);
    // The mirroring is needed because Eigen's self-adjoint solver reads only the lower triangle,
    // which is empty in `upper`.
    const Eigen::MatrixXd k = Eigen::MatrixXd(upper).selfadjointView<Eigen::Upper>();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(k, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd lambdas = eigen.eigenvalues();
    const double largest = lambdas.maxCoeff();
    EXPECT_GT(lambdas.minCoeff(), -1e-10 * largest);
    // Together with the lower bound above, this counts the eigenvalues that are zero up to
    // rounding. More than six would mean a deformation without energy, fewer a stiffness that
    // resists rigid motion.
    EXPECT_EQ((lambdas.array() < 1e-10 * largest).count(), 6);

    expect_rigid_modes_in_null_space(k, block.grid, block.map.view(), block.p, largest);
}

// Degree 1 has vertex functions only; the higher modes come into play from degree 2 on.
INSTANTIATE_TEST_SUITE_P(Degrees, Patch, testing::Values(1u, 2u, 3u));

} // namespace

namespace
{

// An L of 2 × 2 × 2 voxels per element in a 2 × 2 × 2 element grid: voxel (i, j, k) is inside when
// i < 2 or j < 1, so the elements at cell x = 1, y = 0 are half filled and those at x = 1, y = 1 empty.
class PatchLShape : public testing::TestWithParam<std::uint64_t>
{
};

TEST_P(PatchLShape, PartlyFilledStiffnessHasRigidBodyNullSpaceInBothStorages)
{
    const std::uint64_t p = GetParam();
    // There is no k argument because the L has the same section at every height.
    auto inside = [](std::uint64_t i, std::uint64_t j) { return i < 2 || j < 1; };
    std::vector<std::uint64_t> active;
    std::vector<std::vector<Box>> boxes;
    for (std::uint64_t flat = 0; flat < 8; ++flat)
    {
        // Flat indices run fastest in x: flat 5 is cell x = 1, y = 0, z = 1. The z index is not
        // needed to decide what is inside.
        const std::uint64_t cx = flat % 2, cy = flat / 2 % 2;
        std::vector<Box> element;
        for (std::uint64_t v = 0; v < 8; ++v)
        {
            const std::uint64_t vx = v % 2, vy = v / 2 % 2, vz = v / 4;
            // Boxes use the element's local coordinates from -1 to 1, so vx = 0 covers [-1, 0] and
            // vx = 1 covers [0, 1]. In the element at x = 1, y = 0 the voxels with vy = 0 have j =
            // 0 and are kept, those with vy = 1 are not, which leaves four boxes.
            if (inside(2 * cx + vx, 2 * cy + vy))
                element.push_back({{{-1.0 + vx, 0.0 + vx}, {-1.0 + vy, 0.0 + vy}, {-1.0 + vz, 0.0 + vz}}});
        }
        if (!element.empty())
        {
            // Both lists grow together in ascending flat order, so boxes[e] describes element e of
            // the grid built from `active`.
            active.push_back(flat);
            boxes.push_back(element);
        }
    }
    // Four full elements at x = 0 and two half-filled ones at x = 1, y = 0.
    ASSERT_EQ(active.size(), 6u);
    const SparseGrid<3> grid = grid_of<3>({2, 2, 2}, active);
    LocationMap map(grid.num_elements(), 3, num_element_nodes<3>(p));
    make_location_map(grid, p, map.view(), 0);
    constrain<3>(grid, p, {}, map);
    // The full and the half-filled elements each share one matrix.
    std::map<std::vector<Box>, std::vector<double>> distinct;
    std::vector<const std::vector<double>*> stiffness;
    for (const auto& element : boxes)
    {
        // The stiffness is integrated only when the box list is new, so twice in all. Keeping
        // pointers to the values is valid because inserting into a std::map does not move existing
        // entries.
        auto [entry, added] = distinct.try_emplace(element);
        if (added)
            entry->second = element_stiffness(p, element);
        stiffness.push_back(&entry->second);
    }
    const ElementCallback callback = [&](std::uint64_t e, util::Span<double> k, util::Span<double>)
    { std::copy(stiffness[e]->begin(), stiffness[e]->end(), k.begin()); };

    SparsityBuilder builder = get_element_self_coupling(map.view());
    builder.sort_couplings();
    const std::uint64_t n = map.view().num_global_dofs();
    auto upper = allocate_matrix<CRSMatrixBase<1>>(builder, {n});
    // The same couplings feed both storages: template argument 1 keeps the upper triangle, 0 keeps
    // all entries.
    auto general = allocate_matrix<CRSMatrixBase<0>>(builder, {n});
    std::vector<double> rhs(n, 0.0);
    SystemView<CRSMatrixBasePtr<1>> upper_system{CRSMatrixBasePtr<1>(upper), rhs};
    SystemView<CRSMatrixBasePtr<0>> general_system{CRSMatrixBasePtr<0>(general), rhs};
    assemble(map.view(), {}, upper_system, callback);
    assemble(map.view(), {}, general_system, callback);
    auto dense = [&](const auto& matrix)
    {
        // Couplings that are not stored stay 0. Stored values are assigned, not added, so a column
        // may occur only once per row.
        Eigen::MatrixXd result =
            Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
        for (std::uint64_t r = 0; r < n; ++r)
            for (std::uint64_t i = matrix.row_offsets()[r]; i < matrix.row_offsets()[r + 1]; ++i)
                result(r, matrix.columns()[i]) = matrix.values()[i];
        return result;
    };
    const Eigen::MatrixXd full = dense(general);
    const Eigen::MatrixXd from_upper = Eigen::MatrixXd(dense(upper).selfadjointView<Eigen::Upper>());
    const double largest_entry = full.cwiseAbs().maxCoeff();
    // Symmetry is checked on the general storage, where both triangles were assembled separately;
    // the next check then ties the upper storage to it.
    EXPECT_LT((full - full.transpose()).cwiseAbs().maxCoeff(), 1e-12 * largest_entry);
    EXPECT_LT((full - from_upper).cwiseAbs().maxCoeff(), 1e-12 * largest_entry);

    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(from_upper, Eigen::EigenvaluesOnly);
    const double largest = eigen.eigenvalues().maxCoeff();
    EXPECT_GT(eigen.eigenvalues().minCoeff(), -1e-10 * largest);
    // The half-filled elements must still add no further zero-energy mode, although part of their
    // volume has no stiffness.
    EXPECT_EQ((eigen.eigenvalues().array() < 1e-10 * largest).count(), 6);
    expect_rigid_modes_in_null_space(from_upper, grid, map.view(), p, largest);
}

INSTANTIATE_TEST_SUITE_P(Degrees, PatchLShape, testing::Values(1u, 2u, 3u));

} // namespace
