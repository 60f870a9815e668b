// The whole pipeline (quenta::run::solve<3>) on elastic bodies under gravity, fixed on the bottom
// face of their box:
// - a bar of 20 x 5 x 5 at p = 2 (40 x 10 x 10 elements: about 10⁵ unknowns; 90 x 22 x 22:
//   about 10⁶);
// - tests/data/mesh/bunny-closed.stl voxelized at p = 1 (36³ elements: about 10⁵ unknowns; 80³: about
//   10⁶).
// Arguments: body (0 bar, 1 bunny), resolution (0 small, 1 large), solver (0 direct, 1 conjugate
// gradients), threads. The counters are the stage times the user log reports (seconds, 0.1 s
// resolution) and the number of unknowns.
#include "quenta/io/model.h"
#include "quenta/run/log_callbacks.h"
#include "quenta/run/simulation.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

namespace
{

using namespace quenta;

// Guards stages(): the log callback adds to it while a solve runs, and the benchmark clears and
// reads it.
std::mutex stages_mutex;
// Seconds summed by stage label. The map is built on first use, and callers hold stages_mutex
// while they touch it.
std::map<std::string, double>& stages()
{
    static std::map<std::string, double> times;
    return times;
}

// Closing timer lines read "<label padded> <blank padding> <-1.2s".
void collect(const std::string& line)
{
    // The label must start and end with a letter, which keeps the padding out of the capture: "]
    // assemble system   <-1.2s" gives "assemble system" and 1.2. Lines that don't match are
    // ignored.
    static const std::regex closing(R"(\] ([a-z][a-z ]*[a-z]) +<-([0-9.]+)s)");
    std::smatch match;
    if (std::regex_search(line, match, closing))
    {
        const std::lock_guard lock(stages_mutex);
        // Adds instead of assigning, since a label can close more than once: 0.3 s and 0.4 s give
        // 0.7 s.
        stages()[match[1].str()] += std::stod(match[2].str());
    }
}

// Writes the bar as a binary STL: an 80-byte header, a 32-bit count and 12 triangles of 50 bytes,
// 684 bytes in all. Numbers are written as they lie in memory, so the host must be little-endian.
std::string bar_path()
{
    const auto path = std::filesystem::temp_directory_path() / "quenta-bench-bar.stl";
    std::ofstream file(path, std::ios::binary);
    file.write(std::string(80, ' ').data(), 80);
    const std::uint32_t count = 12;
    file.write(reinterpret_cast<const char*>(&count), 4);
    const float lo[3] = {0, 0, 0};
    const float hi[3] = {20, 5, 5};
    for (int axis = 0; axis < 3; ++axis)
        for (int upper = 0; upper < 2; ++upper)
        {
            // u and v follow axis cyclically, so the corners run counterclockwise seen from the
            // positive side of axis.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            float c[4][3];
            const float corners[4][2] = {{lo[u], lo[v]}, {hi[u], lo[v]}, {hi[u], hi[v]}, {lo[u], hi[v]}};
            for (int k = 0; k < 4; ++k)
            {
                c[k][axis] = upper ? hi[axis] : lo[axis];
                c[k][u] = corners[k][0];
                c[k][v] = corners[k][1];
            }
            const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& tri : order)
            {
                // With zero normals, the orientation of a facet rests on its vertex order alone.
                const float normal[3] = {0, 0, 0};
                file.write(reinterpret_cast<const char*>(normal), 12);
                for (int k = 0; k < 3; ++k)
                {
                    // The upper face keeps the order 0, 1, 2 and the lower one reverses it to 2,
                    // 1, 0, so both faces point out of the box.
                    const int index = upper ? tri[k] : tri[2 - k];
                    file.write(reinterpret_cast<const char*>(c[index]), 12);
                }
                // The attribute field that closes each STL triangle; the length is explicit
                // because the bytes are zeros.
                file.write("\0\0", 2);
            }
        }
    return path.string();
}

io::Model model_of(int body, int resolution, int solver, int threads)
{
    io::Model model;
    model.type = io::AnalysisType::LINEAR_ELASTIC;
    io::Domain domain;
    io::LinearElasticDefinition steel;
    steel.E = 210000;
    steel.nu = 0.3;
    steel.rho = 7.8e-9;
    domain.material = steel;
    if (body == 0)
    {
        // Static, so the file is written once per process, at the first bar case, and before any
        // solve reads it.
        static const std::string bar = bar_path();
        domain.geometry = bar;
        model.discretization.p = 2;
        model.discretization.n_elements = resolution == 0 ? std::array<std::uint64_t, 3>{40, 10, 10}
                                                          : std::array<std::uint64_t, 3>{90, 22, 22};
    }
    else
    {
        domain.geometry = (std::filesystem::path(PLEXA_TEST_DATA_DIR) / "mesh" / "bunny-closed.stl").string();
        model.discretization.p = 1;
        const std::uint64_t n = resolution == 0 ? 36 : 80;
        model.discretization.n_elements = std::array<std::uint64_t, 3>{n, n, n};
    }
    model.discretization.n_voxels = {2, 2, 2};
    model.domains = {domain};
    model.gravity = io::ConstantSource(std::array<double, 3>{0, 0, -9810});
    // One condition per displacement component. Holding all three on the bottom face rules out
    // rigid-body motion, which would leave the stiffness matrix singular.
    for (std::uint8_t c = 0; c < 3; ++c)
    {
        io::BoundaryCondition bc;
        bc.geometry = io::BoundaryConditionFace::BOTTOM;
        bc.component = c;
        bc.definition = io::FixedDisplacement{0.0};
        model.boundary_conditions.push_back(bc);
    }
    // Any other value leaves the method that io::Model starts with.
    if (solver == 1)
        model.solver.method = io::DCGSolver{1e-10, 20000};
    model.settings.num_threads = static_cast<std::uint64_t>(threads);
    model.settings.mkl_num_threads = static_cast<std::uint64_t>(threads);
    return model;
}

void BM_Pipeline(benchmark::State& state)
{
    // The benchmark function is entered anew for each argument set; the static initializer
    // registers the callback at the first entry only.
    static const bool registered = []
    {
        run::register_user_log_callback(collect);
        return true;
    }();
    (void)registered;
    const io::Model model =
        model_of(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
    {
        // The lock ends with this block. Held across solve, it would deadlock as soon as collect
        // asked for the same non-recursive mutex.
        const std::lock_guard lock(stages_mutex);
        stages().clear();
    }
    std::size_t unknowns = 0;
    for (auto _ : state)
        unknowns = run::solve<3>(model)->num_dofs();
    state.counters["unknowns"] = double(unknowns);
    const std::lock_guard lock(stages_mutex);
    // Turns each label the log produced into a counter holding the mean seconds per iteration.
    for (const auto& [label, seconds] : stages())
        state.counters[label] = seconds / double(state.iterations());
}

// body, resolution, solver, threads
BENCHMARK(BM_Pipeline)
    ->Args({0, 0, 0, 1})
    ->Args({0, 0, 0, 8})
    ->Args({0, 0, 1, 8})
    ->Args({1, 0, 0, 1})
    ->Args({1, 0, 0, 8})
    ->Args({1, 0, 1, 8})
    ->Args({0, 1, 0, 8})
    ->Args({1, 1, 0, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
