// The analysis set-up on tests/data/mesh/bunny-closed.stl:
// - voxelization of the bunny's box at 256³ and 512³ by fast winding numbers, against the exact
//   solid-angle sum per cell (measured on a sample of cells and scaled to the grid);
// - the linear elastic system on the voxelized bunny (p = 1 and 2): the sparsity pattern with the
//   allocation and the assembly scatter, against Eigen's setFromTriplets of the same element
//   matrices (upper triangle) on one thread; ours on 1 and 8 threads.
#include "BenchRatio.h"
#include "quenta/fast_io/eigen_mesh.h"
#include "quenta/fast_io/winding_number.h"
#include "quenta/fcm/assembly.h"
#include "quenta/fcm/basis.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/preintegration.h"
#include "quenta/io/strong_constraints.h"
#include "quenta/io/system.h"
#include "quenta/io/system_assembly.h"

#include <Eigen/SparseCore>
#include <benchmark/benchmark.h>
#include <omp.h>

#include <filesystem>

namespace
{

using namespace quenta;

std::string bunny_path()
{
    return (std::filesystem::path(PLEXA_TEST_DATA_DIR) / "mesh" / "bunny-closed.stl").string();
}

const fast_io::EigenMesh& bunny()
{
    static const fast_io::EigenMesh mesh = fast_io::eigen_read_stl(bunny_path());
    return mesh;
}

void BM_FastWindingVoxelization(benchmark::State& state)
{
    const auto n = static_cast<unsigned long long>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            fast_io::midpoint_voxelize(bunny(), std::array<unsigned long long, 3>{n, n, n}));
    state.counters["cells_per_s"] =
        benchmark::Counter(double(n * n * n), benchmark::Counter::kIsIterationInvariantRate);
}

// The exact sum on 2000 cells, reported per cell; multiply by the cell count for the floor.
void BM_ExactWindingPerCell(benchmark::State& state)
{
    const auto& mesh = bunny();
    const auto low = fast_io::stl_origin(mesh);
    const auto high = fast_io::stl_end(mesh);
    for (auto _ : state)
    {
#pragma omp parallel for schedule(static)
        for (int i = 0; i < 2000; ++i)
        {
            const double t = (i + 0.5) / 2000.0;
            const Eigen::Vector3d q(low[0] + t * (high[0] - low[0]), low[1] + 0.5 * (high[1] - low[1]),
                                    low[2] + (1 - t) * (high[2] - low[2]));
            benchmark::DoNotOptimize(fast_io::exact_winding_number(mesh.vertices, mesh.faces, q));
        }
    }
    state.counters["cells_per_s"] = benchmark::Counter(2000.0, benchmark::Counter::kIsIterationInvariantRate);
}

fcm::BasisFunction legendre()
{
    return [](std::uint64_t p, double x, std::array<util::Span<double>, 2> targets)
    { fcm::integrated_legendre<1>(p, x, targets); };
}

// Arguments: elements per axis, degree, threads. A ratio row: our pattern with the allocation
// and the assembly's element loop scattering the element matrices (on the row's threads)
// against Eigen's setFromTriplets of the same matrices' upper triangles (one thread); the
// matrices and triplets are made before the rounds. Five interleaved rounds, medians with
// their spread and the machine's load.
void BM_ElasticitySystem(benchmark::State& state)
{
    const auto elements = static_cast<std::uint64_t>(state.range(0));
    const auto p = static_cast<std::uint64_t>(state.range(1));
    const int previous = omp_get_max_threads();

    io::Model model;
    model.type = io::AnalysisType::LINEAR_ELASTIC;
    model.discretization.p = p;
    model.discretization.n_elements = std::array<std::uint64_t, 3>{elements, elements, elements};
    model.discretization.n_voxels = {2, 2, 2};
    io::Domain domain;
    domain.geometry = bunny_path();
    io::LinearElasticDefinition steel;
    steel.E = 200.0;
    steel.nu = 0.3;
    domain.material = steel;
    model.domains = {domain};
    const io::FileCacheGuard guard;
    fcm::MatchingVoxelizations voxelizations = io::create_assembly<3>(model);
    const fcm::MeshAssembly<3> assembly =
        fcm::make_mesh_assembly(voxelizations, {elements, elements, elements}, {2, 2, 2});
    io::NamedLocationMap map = io::make_location_map<3>(model, assembly, 3);
    io::strongly_constrain<3>(model, assembly, map);
    const std::uint64_t dofs = map.num_dofs();

    // The element matrices, made once: both sides start from them (the peer as triplets of
    // the upper triangle), so that neither row times the integration.
    util::Tensor3D blocks = io::preintegrate_lhs<3>(model, steel, assembly.domain(0).grid(), legendre());
    const fcm::CellIntegrator integrator =
        fcm::make_preintegrated_integrator(std::move(blocks).vector(), {2, 2, 2}, true);
    const auto view = map.solids_map();
    const std::uint64_t size = view.num_fields() * view.num_element_ids();
    std::vector<double> matrices(view.num_elements() * size * size, 0.0);
    std::vector<Eigen::Triplet<double>> triplets;
    for (std::uint64_t e = 0; e < view.num_elements(); ++e)
    {
        const util::Span<double> matrix(matrices.data() + e * size * size, size * size);
        integrator(voxelizations.domain(0), assembly.domain(0), e, matrix);
        const auto ids = view.element(e);
        for (std::uint64_t r = 0; r < size; ++r)
            for (std::uint64_t c = 0; c < size; ++c)
                if (ids[r] <= ids[c])
                    triplets.emplace_back(static_cast<int>(ids[r]), static_cast<int>(ids[c]),
                                          matrix[r * size + c]);
    }
    const fcm::ElementCallback copy = [&](std::uint64_t e, util::Span<double> k, util::Span<double>)
    { std::copy_n(matrices.data() + e * size * size, size * size, k.data()); };

    omp_set_num_threads(static_cast<int>(state.range(2)));
    BenchRatio::RunRatio(
        state, 5, [] {},
        [&]
        {
            io::GlobalSystem system = io::allocate_system<3>(model, voxelizations, assembly, map);
            fcm::SystemView<fcm::CRSMatrixBasePtr<1>> target = io::to_view(system);
            fcm::assemble(view, {}, target, copy);
            benchmark::DoNotOptimize(system.matrix.values().data());
        },
        [&]
        {
            Eigen::SparseMatrix<double, Eigen::RowMajor> eigen(static_cast<Eigen::Index>(dofs),
                                                               static_cast<Eigen::Index>(dofs));
            eigen.setFromTriplets(triplets.begin(), triplets.end());
            benchmark::DoNotOptimize(eigen.nonZeros());
        });
    omp_set_num_threads(previous);
    state.counters["dofs"] = double(dofs);
}

} // namespace

BENCHMARK(BM_FastWindingVoxelization)->Arg(256)->Arg(512)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ExactWindingPerCell)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ElasticitySystem)
    ->Args({24, 1, 1})
    ->Args({24, 1, 8})
    ->Args({24, 2, 1})
    ->Args({24, 2, 8})
    ->Args({48, 1, 1})
    ->Args({48, 1, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
