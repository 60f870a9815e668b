#include "../../util/log_capture.h"
#include "../../util/scratch_folder.h"
#include "quenta/io/rbe2_coupling.h"
#include "quenta/io/weak_constraints.h"
#include "symmetric_eigen_solver.h"
#include "weak_terms_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace
{

using namespace weak_test;

io::Domain material_domain(io::Material material)
{
    io::Domain domain;
    domain.material = std::move(material);
    return domain;
}

TEST(DomainCoupling, PenaltyFromTheMaterials)
{
    io::Model model;
    io::LinearElasticDefinition formula = elastic(1.0);
    formula.formula = "HU*2";
    model.domains = {material_domain(elastic(210000)), material_domain(elastic(70000)),
                     material_domain(io::MagnetoStaticDefinition{2.0, 0.0, std::nullopt}),
                     material_domain(formula)};
    model.domains.push_back(model.domains[2]);
    const struct
    {
        std::uint64_t first, second;
        double beta;
    } table[] = {{0, 0, 2.1e13}, {0, 1, 1.4e13}, {2, 4, 0.5e8}, {0, 3, (210000 + 1.0) / 2 * 1e8}};
    for (const auto& row : table)
        EXPECT_DOUBLE_EQ(io::coupling_penalty(model, row.first, row.second), row.beta);
}

// Two unit cells side by side along x and a triangle on their common face.
struct CellPair
{
    fcm::GridGeometry<3> grid{{0, 0, 0}, {2, 1, 1}, {2, 1, 1}};
    fcm::ActiveIndex<3> first{0, {0, 0, 0}, 0};
    fcm::ActiveIndex<3> second{1, {1, 0, 0}, 1};
    util::Triangle<3, double> triangle{{1, 0.1, 0.2}, {1, 0.9, 0.1}, {1, 0.4, 0.8}};
};

TEST(DomainCoupling, PairMatrixOfTheCoupledFields)
{
    const CellPair pair;
    for (std::uint64_t p : {1, 2})
    {
        const std::uint64_t block = 2 * (p + 1) * (p + 1) * (p + 1);
        const std::uint64_t size = 3 * block;
        std::vector<double> matrix(size * size, 0.0);
        std::vector<double> vector(size, 0.0);
        fcm::BasisEvaluator e1 = fcm::point_basis_evaluator(p, 3, kernel_test::legendre_basis());
        fcm::BasisEvaluator e2 = fcm::point_basis_evaluator(p, 3, kernel_test::legendre_basis());
        const fcm::TriangleQuadrature rule = fcm::make_triangle_quadrature(4 * p);
        for (std::uint64_t field : {0, 2})
            io::make_mesh_coupling_integrator<3>(3.0, rule, e1, e2, field, 3)(
                pair.triangle, pair.grid, pair.first, pair.grid, pair.second, matrix, vector);
        // Only the blocks of fields 0 and 2 are written, and not the vector.
        Eigen::MatrixXd K(size, size);
        for (std::uint64_t i = 0; i < size; ++i)
            for (std::uint64_t j = 0; j < size; ++j)
            {
                K(i, j) = matrix[i * size + j];
                if (i / block != j / block || i / block == 1)
                {
                    EXPECT_EQ(K(i, j), 0.0) << i << " " << j;
                }
            }
        EXPECT_TRUE(std::all_of(vector.begin(), vector.end(), [](double v) { return v == 0.0; }));
        EXPECT_LT((K - K.transpose()).norm(), 1e-14 * K.norm());
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(K);
        EXPECT_GT(eigen.eigenvalues().minCoeff(), -1e-12 * K.norm());
        EXPECT_GT(eigen.eigenvalues().maxCoeff(), 0.1);
        // Equal constant values on both sides have no jump: the vertex functions of both sides
        // sum to one.
        Eigen::VectorXd equal = Eigen::VectorXd::Zero(size);
        const std::uint64_t q = p + 1;
        for (std::uint64_t f : {0, 2})
            for (std::uint64_t side = 0; side < 2; ++side)
                for (std::uint64_t a = 0; a < q * q * q; ++a)
                {
                    const std::uint64_t ax = a % q, ay = (a / q) % q, az = a / (q * q);
                    const bool vertex = (ax == 0 || ax == p) && (ay == 0 || ay == p) && (az == 0 || az == p);
                    if (vertex)
                        equal(f * block + side * q * q * q + a) = f == 0 ? 1.5 : -0.5;
                }
        EXPECT_LT((K * equal).norm(), 1e-12 * K.norm());
    }
}

// Heat conduction along a bar of 4 x 1 x 1 cells, T = 0 at x = 0 and 1 at x = 4 (weakly on face
// files): once as one domain, once as two domains coupled at x = 2. The coupled bar equals the
// single one within the coupling's penalty error, and both the linear closed form.
TEST(DomainCoupling, CoupledBarsEqualOneBar)
{
    ScratchFolder scratch;
    const std::string left = (scratch / "left.stl").string();
    const std::string right = (scratch / "right.stl").string();
    const std::string middle = (scratch / "middle.stl").string();
    write_stl(left, rectangle(0, 0.0, {0, 0}, {1, 1}));
    write_stl(right, rectangle(0, 4.0, {0, 0}, {1, 1}));
    write_stl(middle, rectangle(0, 2.0, {0, 0}, {1, 1}));
    const io::Material steel = io::HeatConductionDefinition{50.0, 0.0, std::nullopt};
    const auto run = [&](bool coupled)
    {
        std::vector<std::function<bool(const Ijk&)>> insides{[](const Ijk&) { return true; }};
        if (coupled)
            insides = {[](const Ijk& v) { return v[0] < 2; }, [](const Ijk& v) { return v[0] >= 2; }};
        WeakAnalysis a({4, 1, 1}, 1, io::AnalysisType::THERMAL, 1, insides,
                       std::vector<io::Material>(insides.size(), steel));
        a.model.boundary_conditions = {condition(left, 0, io::FixedTemperature{0.0}),
                                       condition(right, 0, io::FixedTemperature{1.0})};
        if (coupled)
        {
            a.model.domains[1].geometry = std::string("second.nii");
            a.model.couplings = {io::CouplingDefinition{"domain0.nii", "second.nii", middle, {0}}};
        }
        // Refining by the interface would give the first domain the layer of voxels past x = 2
        // (the face belongs to the cell above it); coupling works on the unrefined meshes too.
        a.set_up(false);
        io::weakly_constrain<3>(a.model, *a.voxelizations, *a.assembly, kernel_test::legendre_basis(),
                                a.map->solids_map(), a.fixed, io::to_view(*a.system));
        io::weakly_couple<3>(a.model, *a.voxelizations, *a.assembly, kernel_test::legendre_basis(),
                             a.map->solids_map(), a.fixed, io::to_view(*a.system));
        const std::vector<double> u = a.solve();
        const auto x = a.node_positions();
        // Temperature by node position (p = 1: the vertex coefficients are the nodal values).
        std::vector<std::pair<std::array<double, 3>, double>> nodes;
        for (std::uint64_t id = 0; id < u.size(); ++id)
            nodes.push_back({x[id], u[id]});
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    };
    const auto single = run(false);
    const auto coupled = run(true);
    // The coupled bar has its interface nodes twice.
    ASSERT_EQ(coupled.size(), single.size() + 4);
    for (const auto& [x, t] : coupled)
    {
        const auto it = std::lower_bound(single.begin(), single.end(), std::make_pair(x, -1e300));
        ASSERT_TRUE(it != single.end() && it->first == x);
        EXPECT_NEAR(t, it->second, 1e-7);
        EXPECT_NEAR(t, x[0] / 4.0, 1e-5);
    }
}

TEST(Rbe2Coupling, RigidMotionsCostNothing)
{
    const fcm::GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {1, 1, 1});
    const fcm::ActiveIndex<3> cell{0, {0, 0, 0}, 0};
    const util::Triangle<3, double> triangle{{1, 0.1, 0.2}, {1, 0.9, 0.1}, {1, 0.4, 0.8}};
    io::Rbe2Definition rbe2;
    rbe2.location = {3.0, 0.5, -1.0};
    const double s = std::sqrt(0.5);
    rbe2.coordinate_system = io::CoordinateSystem{{s, s, 0}, {-s, s, 0}, {0, 0, 1}};
    fcm::BasisEvaluator evaluator = fcm::point_basis_evaluator(1, 3, kernel_test::legendre_basis());
    const fcm::TriangleQuadrature rule = fcm::make_triangle_quadrature(4);
    const std::uint64_t size = 3 * 8 + 6;
    std::vector<double> matrix(size * size, 0.0);
    std::vector<double> vector(size, 0.0);
    io::make_rbe2_constrain_integrator<3>(rule, evaluator, rbe2, 7.0)(triangle, grid, cell, matrix, vector);
    Eigen::MatrixXd K(size, size);
    for (std::uint64_t i = 0; i < size; ++i)
        for (std::uint64_t j = 0; j < size; ++j)
            K(i, j) = matrix[i * size + j];
    EXPECT_LT((K - K.transpose()).norm(), 1e-14 * K.norm());
    // Local translation t and rotation θ of the reference point; the corners follow the rigid
    // motion C·t + (C·θ) × (x − location), which the trilinear functions reproduce.
    const Eigen::Vector3d t(0.3, -0.2, 0.5);
    const Eigen::Vector3d theta(0.05, 0.1, -0.07);
    Eigen::Matrix3d C;
    C.col(0) = Eigen::Vector3d(s, s, 0);
    C.col(1) = Eigen::Vector3d(-s, s, 0);
    C.col(2) = Eigen::Vector3d(0, 0, 1);
    const Eigen::Vector3d location(3.0, 0.5, -1.0);
    Eigen::VectorXd v(size);
    for (std::uint64_t a = 0; a < 8; ++a)
    {
        const Eigen::Vector3d x(double(a & 1), double((a >> 1) & 1), double((a >> 2) & 1));
        const Eigen::Vector3d u = C * t + (C * theta).cross(x - location);
        for (int c = 0; c < 3; ++c)
            v(c * 8 + a) = u(c);
    }
    v.segment(24, 3) = t;
    v.segment(27, 3) = theta;
    EXPECT_LT((K * v).norm(), 1e-12 * K.norm() * v.norm());
    // A motion of the element alone is penalised.
    Eigen::VectorXd lone = v;
    for (Eigen::Index i = 24; i < 30; ++i)
        lone(i) = 0.0;
    EXPECT_GT(lone.dot(K * lone), 1e-3);
}

TEST(Rbe2Coupling, ParameterChecks)
{
    fcm::BasisEvaluator evaluator = fcm::point_basis_evaluator(1, 3, kernel_test::legendre_basis());
    const fcm::TriangleQuadrature rule = fcm::make_triangle_quadrature(4);
    const double inf = std::numeric_limits<double>::infinity();
    expect_failure([&] { io::make_rbe2_constrain_integrator<3>(rule, evaluator, {}, 0.0); },
                   "util::greater_than( penalty, 0. )",
                   "penalty parameter for rbe constraining is not nonnegative");
    expect_failure([&] { io::make_rbe2_constrain_integrator<3>(rule, evaluator, {}, inf); },
                   "std::isfinite( penalty )", "penalty parameter for rbe constraining is not finite");
    expect_failure([&] { io::make_nitsche_rbe2_constrain_integrator<3>(rule, evaluator, {}, {}, -1.0); },
                   "util::greater_than( stabilization, 0. )",
                   "stabilization parameter for rbe constraining is not nonnegative");
    expect_failure([&] { io::make_nitsche_rbe2_constrain_integrator<3>(rule, evaluator, {}, {}, inf); },
                   "std::isfinite( stabilization )",
                   "stabilization parameter for rbe constraining is not finite");
}

// A bar of 4 x 1 x 1 cells fixed on its left face; an RBE2 on its right face prescribes a
// translation of 0.01 along x and leaves the rest free. The face moves rigidly with the reference
// point's solved translation and rotation. A second RBE2 stiffens the top of the first cell.
TEST(Rbe2Coupling, PrescribedTranslationMovesTheFaceRigidly)
{
    ScratchFolder scratch;
    const std::string right = (scratch / "right.stl").string();
    const std::string top = (scratch / "top.stl").string();
    write_stl(right, rectangle(0, 4.0, {0, 0}, {1, 1}));
    write_stl(top, rectangle(2, 1.0, {0, 0}, {1, 1}));
    WeakAnalysis a({4, 1, 1}, 1, io::AnalysisType::LINEAR_ELASTIC, 1, {[](const Ijk&) { return true; }},
                   {elastic(210000.0)});
    for (std::uint8_t c = 0; c < 3; ++c)
        a.model.boundary_conditions.push_back(
            condition(io::BoundaryConditionFace::LEFT, c, io::FixedDisplacement{0.0}));
    io::Rbe2Definition tied;
    tied.location = {4.0, 0.5, 0.5};
    tied.domain = "domain0.nii";
    tied.interface_path = right;
    tied.coordinate_system = io::identity_coordinate_system();
    tied.dof_constrained = {true, false, false, false, false, false};
    tied.dof_values = {0.01, 0, 0, 0, 0, 0};
    // A second, free RBE2 on the top face of the first cell.
    io::Rbe2Definition free = tied;
    free.location = {0.5, 0.5, 1.0};
    free.interface_path = top;
    free.dof_constrained = {};
    free.dof_values = {};
    a.model.rbe2 = {tied, free};
    a.set_up();
    LogCapture log;
    io::weakly_couple_rbe2<3>(a.model, *a.assembly, kernel_test::legendre_basis(), a.map->rbe2s_map(),
                              a.map->solids_map(), a.fixed, io::to_view(*a.system));
    const std::string line = "|info|using penalty parameter 1e+06*2e+05=2e+11";
    EXPECT_EQ(std::count_if(log.records().begin(), log.records().end(),
                            [&](const std::string& r) { return r.ends_with(line); }),
              2);
    const auto rbe2_view = a.map->rbe2s_map();
    const std::vector<double> u = a.solve();
    EXPECT_DOUBLE_EQ(u[rbe2_view.entry(0, 0, 0)], 0.01);
    // The free RBE2 follows its face: its ids got stiffness, so the solve is regular and finite.
    for (std::uint64_t j = 0; j < 6; ++j)
        EXPECT_TRUE(std::isfinite(u[rbe2_view.entry(1, j, 0)]));
    std::array<double, 6> motion;
    for (std::uint64_t j = 0; j < 6; ++j)
        motion[j] = u[rbe2_view.entry(0, j, 0)];
    EXPECT_GT(std::abs(motion[4]), 1e-4); // the stiffened top bends the bar
    const auto x = a.node_positions();
    const auto view = a.map->solids_map();
    std::set<std::uint64_t> checked;
    for (std::uint64_t e = 0; e < view.num_elements(); ++e)
        for (std::uint64_t c = 0; c < 3; ++c)
            for (std::uint64_t id : view.field(e, c))
            {
                if (x[id][0] != 4.0 || !checked.insert(id).second)
                    continue;
                // u = t + θ × (x − location) with identity axes.
                const std::array<double, 3> r{x[id][0] - 4.0, x[id][1] - 0.5, x[id][2] - 0.5};
                const std::uint64_t c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                const double rigid = motion[c] + motion[3 + c1] * r[c2] - motion[3 + c2] * r[c1];
                EXPECT_NEAR(u[id], rigid, 1e-7) << "component " << c;
            }
    EXPECT_EQ(checked.size(), 12u);
}

TEST(Rbe2Coupling, NitscheNeedsAnElasticDomain)
{
    ScratchFolder scratch;
    const std::string right = (scratch / "right.stl").string();
    write_stl(right, rectangle(0, 2.0, {0, 0}, {1, 1}));
    WeakAnalysis a({2, 1, 1}, 1, io::AnalysisType::THERMAL, 1, {[](const Ijk&) { return true; }},
                   {io::HeatConductionDefinition{2.0, 0.0, std::nullopt}});
    io::Rbe2Definition rbe2;
    rbe2.location = {2.0, 0.5, 0.5};
    rbe2.domain = "domain0.nii";
    rbe2.interface_path = right;
    rbe2.coordinate_system = io::identity_coordinate_system();
    rbe2.constrain_method = io::NitscheMethod{10.0};
    a.model.rbe2 = {rbe2};
    a.set_up();
    LogCapture log;
    EXPECT_THROW(io::weakly_couple_rbe2<3>(a.model, *a.assembly, kernel_test::legendre_basis(),
                                           a.map->rbe2s_map(), a.map->solids_map(), a.fixed,
                                           io::to_view(*a.system)),
                 std::bad_variant_access);
    ASSERT_FALSE(log.records().empty());
    EXPECT_TRUE(log.records().back().ends_with("|info|using Nitsche stabilization 1e+01*2e+00=2e+01"));
}

} // namespace
