/*
 * Checks the assembly of volume terms into the global matrix and right-hand side on a small
 * notched domain whose totals can be worked out by hand. AssembledDomain holds the model, voxels,
 * mesh and numbering; prepare has to run first, since it creates the map that the assembly and the
 * sums read. Tests change the loads on the model and assemble again into a fresh system. Expected
 * values come from load times volume, a dense reference matrix, a run with another thread count,
 * or a six-entry system without a domain.
 */
#include "../../util/log_capture.h"
#include "kernel_fixtures.h"
#include "quenta/io/preintegration.h"
#include "quenta/io/strong_constraints.h"
#include "quenta/io/system.h"
#include "quenta/io/system_assembly.h"
#include "quenta/util/voxel_domain.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <numeric>
#include <set>

namespace
{

using namespace quenta;

// One domain of 4 x 4 x 4 voxels of 0.5 (2 x 2 x 2 elements of 2 voxels per axis), numbered and
// allocated without constraints.
struct AssembledDomain
{
    // The voxel grid and the mesh must describe the same box: 4 voxels per axis over a length of 2
    // are exactly used up by 2 elements of 2 voxels. The inside test receives voxel indices, not
    // coordinates. The map stays empty until prepare is called.
    AssembledDomain(io::AnalysisType type, std::function<bool(int, int, int)> inside, io::Material material)
        : voxelizations(fcm::GridGeometry<3>({0, 0, 0}, {2, 2, 2}, {4, 4, 4}))
    {
        model.type = type;
        model.discretization.p = 1;
        model.discretization.n_elements = std::array<std::uint64_t, 3>{2, 2, 2};
        model.discretization.n_voxels = {2, 2, 2};
        io::Domain domain;
        domain.geometry = std::string("domain.nii");
        domain.material = std::move(material);
        model.domains.push_back(domain);
        voxelizations.add(util::make_voxel_domain({0, 0, 0}, {2, 2, 2}, {4, 4, 4}, inside), "grid", "domain");
        assembly = std::make_unique<fcm::MeshAssembly<3>>(
            fcm::make_mesh_assembly(voxelizations, {2, 2, 2}, {2, 2, 2}));
    }

    // Numbers, constrains (nothing here) and allocates.
    io::GlobalSystem prepare()
    {
        // The order matters: strongly_constrain works on the numbering just made, and the
        // allocation reads the final one. A new map on each call lets a test change the model
        // between runs without inheriting the earlier numbering.
        map = std::make_unique<io::NamedLocationMap>(
            io::make_location_map<3>(model, *assembly, io::get_num_fields(model.type)));
        io::strongly_constrain<3>(model, *assembly, *map);
        return io::allocate_system<3>(model, voxelizations, *assembly, *map);
    }

    // Reads the map of the latest prepare call, so the system passed in has to come from that
    // call.
    void add_rhs(io::GlobalSystem& system)
    {
        // One zero per constrained id. These ids are numbered after the free ones, so their count
        // is num_ids - num_dofs.
        const std::vector<double> fixed(map->num_ids() - map->num_dofs(), 0.0);
        io::assemble_rhs<3>(model, voxelizations, *assembly, *map, kernel_test::legendre_basis(), fixed,
                            io::to_view(system));
    }

    // Both assembly steps on a fresh system.
    io::GlobalSystem assemble()
    {
        io::GlobalSystem system = prepare();
        const std::vector<double> fixed(map->num_ids() - map->num_dofs(), 0.0);
        io::assemble_system<3>(model, voxelizations, *assembly, *map, kernel_test::legendre_basis(), fixed,
                               io::to_view(system));
        add_rhs(system);
        return system;
    }

    // The sum of the right-hand side over the ids of one field.
    double field_sum(const io::GlobalSystem& system, std::uint64_t field) const
    {
        // Neighbouring elements share ids, so the set makes each id count once; summing element by
        // element would count shared nodes several times. Since the linear functions sum to 1, the
        // total is the integral of the load.
        std::set<std::uint64_t> ids;
        const auto view = map->solids_map();
        for (std::uint64_t e = 0; e < view.num_elements(); ++e)
            for (std::uint64_t id : view.field(e, field))
                ids.insert(id);
        double sum = 0.0;
        for (std::uint64_t id : ids)
            sum += system.rhs[id];
        return sum;
    }

    io::Model model;
    fcm::MatchingVoxelizations voxelizations;
    std::unique_ptr<fcm::MeshAssembly<3>> assembly;
    std::unique_ptr<io::NamedLocationMap> map;
};

// Removes the 4 voxels with i ≥ 2 and j ≥ 2 in the lowest layer and the column of 4 voxels at i =
// 0, j = 3. That leaves 56 of 64 voxels, a volume of 56·0.125 = 7. Each of the 8 elements keeps at
// least 4 of its voxels, so some are partly filled but none is empty.
const auto notched = [](int i, int j, int k) { return !(i >= 2 && j >= 2 && k < 1) && !(i == 0 && j == 3); };

io::LinearElasticDefinition steel(double rho)
{
    io::LinearElasticDefinition material;
    material.E = 200.0;
    material.nu = 0.3;
    material.rho = rho;
    return material;
}

// With a volume of 7 the body force gives 1.5·7 = 10.5 in x, 0 in y and -2·7 = -14 in z.
TEST(SystemAssembly, ConstantLoadsIntegrateToLoadTimesVolume)
{
    AssembledDomain a(io::AnalysisType::LINEAR_ELASTIC, notched, steel(3.0));
    const double volume = util::volume(a.voxelizations.domain(0));
    a.model.source_term =
        io::SourceTerm<io::BodyForce>(io::ConstantSource(std::array<double, 3>{1.5, 0, -2}));
    auto system = a.assemble();
    EXPECT_NEAR(a.field_sum(system, 0), 1.5 * volume, 1e-12);
    EXPECT_NEAR(a.field_sum(system, 1), 0.0, 1e-12);
    EXPECT_NEAR(a.field_sum(system, 2), -2.0 * volume, 1e-12);

    // Gravity scales by the density; formulas give the same as numbers.
    a.model.source_term.reset();
    // The body force is cleared beforehand, as it would otherwise add to the gravity load. The
    // expected z total is -3·9.81·7 = -206.01.
    for (const io::ConstantSource& gravity :
         {io::ConstantSource(std::array<double, 3>{0, 0, -9.81}),
          io::ConstantSource(std::array<std::string, 3>{"0", "0*x", "-9.81+0*z"})})
    {
        a.model.gravity = gravity;
        system = a.assemble();
        EXPECT_NEAR(a.field_sum(system, 2), -3.0 * 9.81 * volume, 1e-10);
        EXPECT_NEAR(a.field_sum(system, 0), 0.0, 1e-10);
    }
}

// A stored matrix entry must equal the sum of the preintegrated voxel blocks over the inside
// voxels of the elements that share its two ids.
TEST(SystemAssembly, ElementMatricesAreSumsOfInsideBlocks)
{
    AssembledDomain a(io::AnalysisType::THERMAL, notched,
                      io::HeatConductionDefinition{2.0, 0.0, std::nullopt});
    const auto system = a.assemble();
    const util::Tensor3D blocks_tensor = io::preintegrate_lhs<3>(
        a.model, a.model.domains[0].material, a.assembly->domain(0).grid(), kernel_test::legendre_basis());
    // Computed a second time because taking out the storage with vector() moves from the tensor,
    // while the first one is still asked for its row count at the end.
    util::Tensor3D copy = io::preintegrate_lhs<3>(
        a.model, a.model.domains[0].material, a.assembly->domain(0).grid(), kernel_test::legendre_basis());
    const std::vector<double> blocks = std::move(copy).vector();
    const std::uint64_t n = 8;
    // The reference: every element's inside-voxel blocks scattered through its ids, upper triangle.
    const std::uint64_t num_dofs = a.map->num_dofs();
    std::vector<double> dense(num_dofs * num_dofs, 0.0);
    const auto view = a.map->solids_map();
    const auto& sparsity = a.assembly->domain(0).sparsity();
    for (std::uint64_t e = 0; e < view.num_elements(); ++e)
    {
        const auto cell = sparsity.cell_multi_index(e);
        // Bits 0, 1 and 2 of s are the voxel's x, y and z offsets in the element. Cell (1, 0, 0)
        // with s = 5 (binary 101) gives voxel (3, 0, 1).
        for (std::uint64_t s = 0; s < 8; ++s)
        {
            const int vx = int(2 * cell[0] + (s & 1)), vy = int(2 * cell[1] + ((s >> 1) & 1)),
                      vz = int(2 * cell[2] + ((s >> 2) & 1));
            // Outside voxels contribute nothing, so element (1, 1, 0) sums only 4 of its 8 blocks.
            if (!notched(vx, vy, vz))
                continue;
            // blocks holds one n × n matrix per voxel, one after the other: voxel 2, row 1, column
            // 3 is at (2·8 + 1)·8 + 3 = 139. Without constraints the ids stay below num_dofs and
            // can index the dense matrix directly.
            for (std::uint64_t r = 0; r < n; ++r)
                for (std::uint64_t c = 0; c < n; ++c)
                    dense[view.entry(e, 0, r) * num_dofs + view.entry(e, 0, c)] +=
                        blocks[(s * n + r) * n + c];
        }
    }
    // Only stored entries are compared; row r owns the positions from row_offsets[r] up to, but
    // not including, row_offsets[r + 1]. The reference has both halves filled, so each stored
    // column finds its value.
    for (std::uint64_t r = 0; r < num_dofs; ++r)
        for (auto k = system.matrix.row_offsets()[r]; k < system.matrix.row_offsets()[r + 1]; ++k)
            EXPECT_NEAR(system.matrix.values()[k], dense[r * num_dofs + system.matrix.columns()[k]], 1e-12);
    EXPECT_EQ(blocks_tensor.num_rows(), n);
}

// Threads may add contributions in a different order, which changes the rounding, so the results
// are compared with a tolerance and not bit by bit. The formulas make the load vary in space.
TEST(SystemAssembly, OneAndEightThreadsAgree)
{
    const int previous = omp_get_max_threads();
    std::vector<io::GlobalSystem> systems;
    for (int threads : {1, 8})
    {
        // Set before the domain is built, so voxelizing, meshing and numbering also run under this
        // thread count.
        omp_set_num_threads(threads);
        AssembledDomain a(io::AnalysisType::LINEAR_ELASTIC, notched, steel(1.0));
        a.model.gravity = io::ConstantSource(std::array<std::string, 3>{"x", "y*z", "-1"});
        systems.push_back(a.assemble());
    }
    // The setting would outlive the test, so it is put back for the tests that follow.
    omp_set_num_threads(previous);
    ASSERT_EQ(systems[0].matrix.values().size(), systems[1].matrix.values().size());
    // The tolerance grows with the entry: for a value of 99 it is 1e-12·100 = 1e-10.
    for (std::size_t k = 0; k < systems[0].matrix.values().size(); ++k)
        EXPECT_NEAR(systems[0].matrix.values()[k], systems[1].matrix.values()[k],
                    1e-12 * (1.0 + std::abs(systems[0].matrix.values()[k])));
    for (std::size_t i = 0; i < systems[0].rhs.size(); ++i)
        EXPECT_NEAR(systems[0].rhs[i], systems[1].rhs[i], 1e-12);
}

// Each dof value goes to the right-hand side at its own id. The elastic support on the first one
// adds 1000 to the diagonal and 0.001·1000 = 1 to the right-hand side, hence 1 + 1000 = 1001 and
// 10 + 1 = 11.
TEST(SystemAssembly, Rbe2LoadsAndElasticSupports)
{
    // No domain: only the rigid body element's six free ids.
    io::Model model;
    model.type = io::AnalysisType::LINEAR_ELASTIC;
    io::Rbe2Definition rbe2;
    rbe2.dof_values = {10, 2, 3, 4, 5, 6};
    rbe2.dof_elastic_constraints[0] = io::ElasticSupportDefinition{0.001, 1000.0};
    model.rbe2 = {rbe2};
    const fcm::MatchingVoxelizations voxelizations(fcm::GridGeometry<3>({0, 0, 0}, {1, 1, 1}, {1, 1, 1}));
    const fcm::MeshAssembly<3> assembly(fcm::GridGeometry<3>({0, 0, 0}, {1, 1, 1}, {1, 1, 1}));
    io::NamedLocationMap map = io::make_location_map<3>(model, assembly, 3);
    io::strongly_constrain<3>(model, assembly, map);
    // A diagonal matrix with one entry per row. Starting from ones and not zeros shows that the
    // assembly adds to what is stored.
    fcm::CRSMatrixBase<1> matrix({0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5},
                                 fcm::CRSMatrixBase<1>::Values(6, 1.0));
    std::vector<double> rhs(6, 0.0);
    const fcm::SystemView<fcm::CRSMatrixBasePtr<1>> view{fcm::CRSMatrixBasePtr<1>(matrix), rhs};
    // No id is constrained, so the list of fixed values is empty. These loads have to arrive
    // through assemble_system alone, as assemble_rhs is not called.
    io::assemble_system<3>(model, voxelizations, assembly, map, kernel_test::legendre_basis(), {}, view);
    EXPECT_EQ(rhs, (std::vector<double>{11, 2, 3, 4, 5, 6}));
    EXPECT_EQ(matrix.values(), (fcm::CRSMatrixBase<1>::Values{1001, 1, 1, 1, 1, 1}));
}

TEST(SystemAssembly, RegionSources)
{
    // Builds a region on the domain's own grid, 4 voxels over a length of 2 per axis, so region
    // and domain voxels with equal indices coincide.
    const auto region = [](std::string id, std::function<bool(std::array<int, 3>)> inside)
    {
        io::Denfield field;
        field.origin = {0, 0, 0};
        field.lengths = {2, 2, 2};
        field.num_voxels = {4, 4, 4};
        field.is_inside = std::move(inside);
        field.id = std::move(id);
        return field;
    };
    AssembledDomain a(io::AnalysisType::ELECTRICAL, notched,
                      io::SteadyCurrentDefinition{1.0, 0.0, std::nullopt});
    io::CurrentDensity low{
        region("low", [](std::array<int, 3> v) { return v[2] < 2 && notched(v[0], v[1], v[2]); }), 0, 2.0};
    io::CurrentDensity left{
        region("left", [](std::array<int, 3> v) { return v[0] < 2 && notched(v[0], v[1], v[2]); }), 0,
        std::string("3")};
    a.model.source_term = io::SourceTerm<io::CurrentDensity>(std::vector<io::CurrentDensity>{low, left});
    const auto system = a.assemble();
    // Regions lie inside the domain (a region voxel outside every domain is refused). Overlapping
    // regions add: 2 on the inside voxels with z < 2, 3 on those with x < 2.
    double expected = 0.0;
    // 26 inside voxels have k < 2 and 28 have i < 2, so the total is 0.125·(26·2 + 28·3) = 17.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                if (notched(i, j, k))
                    expected += 0.125 * ((k < 2 ? 2.0 : 0.0) + (i < 2 ? 3.0 : 0.0));
    EXPECT_NEAR(a.field_sum(system, 0), expected, 1e-10);

    // A component past the analysis's fields is refused.
    a.model.source_term =
        io::SourceTerm<io::CurrentDensity>(std::vector<io::CurrentDensity>{io::CurrentDensity{
            region("r", [](std::array<int, 3> v) { return notched(v[0], v[1], v[2]); }), 1, 1.0}});
    // prepare stays outside the checked call, so the failure has to come from assembling the
    // right-hand side. With one field, 0 is the only valid component.
    io::GlobalSystem fresh = a.prepare();
    expect_failure([&] { a.add_rhs(fresh); }, "source.component < num_fields",
                   "the source term on 'r' loads component 1, but the analysis has 1 field(s)");
}

} // namespace
