/*
 * Runs one analysis from model to solution, with optional postprocessing. The public entry points
 * take the process-wide lock, then a private copy of the model is checked and completed before the
 * pipeline voxelizes, meshes, numbers, assembles, solves and projects it. The stages pass their
 * results on as local objects, which finally move into the solution. A vector x, with the unknowns
 * in front and the prescribed values behind, links numbering, assembly, solve and projection.
 */
#include "quenta/extensions/pardiso/blas_threads.h"
#include "quenta/fast_io/eigen_mesh.h"
#include "quenta/fcm/sparsity.h"
#include "quenta/io/boundary_geometry.h"
#include "quenta/io/debug_output.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/inertia_relief.h"
#include "quenta/io/linear_solver.h"
#include "quenta/io/model_checks.h"
#include "quenta/io/model_file.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/rbe2_coupling.h"
#include "quenta/io/solution_projection.h"
#include "quenta/io/strong_constraints.h"
#include "quenta/io/system.h"
#include "quenta/io/system_assembly.h"
#include "quenta/io/weak_constraints.h"
#include "quenta/run/simulation.h"
#include "quenta/util/installed_memory.h"
#include "quenta/util/logging.h"
#include "quenta/util/timer.h"

#include "pipeline_lock.h"
#include "quenta_build_id.h"

#include <omp.h>

#include <filesystem>
#include <mutex>

namespace quenta::run
{
namespace
{

// The same function goes to assembly, weak terms, inertia relief, projection and the finished
// solution; coefficients have a meaning only with the basis they were solved for.
fcm::BasisFunction legendre_basis()
{
    return [](std::uint64_t p, double x, std::array<util::Span<double>, 2> targets)
    { fcm::integrated_legendre<1>(p, x, targets); };
}

// An option that is empty leaves its library's setting alone, so a count set by an earlier solve
// can still apply. The fast_io count falls back to num_threads: with num_threads = 8 and
// igl_num_threads empty it becomes 8, while no BLAS call is made.
void set_thread_counts(const io::SolverSettings& settings)
{
    if (settings.num_threads)
    {
        omp_set_num_threads(static_cast<int>(*settings.num_threads));
    }
    if (settings.mkl_num_threads)
    {
        extensions::pardiso::set_num_blas_threads(static_cast<int>(*settings.mkl_num_threads));
    }
    if (settings.igl_num_threads)
    {
        fast_io::set_num_threads(static_cast<unsigned>(*settings.igl_num_threads));
    }
    else if (settings.num_threads)
    {
        fast_io::set_num_threads(static_cast<unsigned>(*settings.num_threads));
    }
    // Measured in a real parallel region, since the runtime may grant fewer threads than were
    // requested.
    const int omp_threads = detail::get_omp_num_threads();
    util::user_log().info("running on {} omp threads", omp_threads);
    if (!(omp_threads > 0))
    {
        util::assertion_failed("get_omp_num_threads() > 0", "invalid threads number");
    }
    // The other two counts are logged only where they differ from the OpenMP count.
    if (extensions::pardiso::num_blas_threads() != omp_threads)
    {
        util::user_log().info("running on {} mkl threads", extensions::pardiso::num_blas_threads());
    }
    if (static_cast<int>(fast_io::num_threads()) != omp_threads)
    {
        util::dev_log().info("running on {} igl threads", fast_io::num_threads());
    }
}

// The debug output of a model that asks for it, in the working directory.
void debug_voxelizations(const io::Model& model, const fcm::MatchingVoxelizations& voxelizations)
{
    if (io::shall_postprocess_voxelization(model))
    {
        io::postprocess<3>("voxels", voxelizations);
        io::dump_to_nifti<3>("voxels", voxelizations);
    }
}

void debug_meshes(const io::Model& model, const fcm::MeshAssembly<3>& assembly)
{
    if (io::shall_postprocess_voxelization(model))
    {
        io::postprocess<3>(std::filesystem::path("mesh"), assembly);
    }
}

// The three stages work on the same object in this order: create, transform and segment, refine at
// the boundaries. The optional lets each timer end with its own block while the voxelizations live
// on. Debug output, if asked for, is written before and after the last two stages.
fcm::MatchingVoxelizations voxelize_domains(const io::Model& model)
{
    std::optional<fcm::MatchingVoxelizations> voxelizations;
    {
        const util::Timer timer("preprocess", util::user_log());
        voxelizations.emplace(io::create_assembly<3>(model));
    }
    debug_voxelizations(model, *voxelizations);
    {
        const util::Timer timer("domains transformation and segmentation", util::user_log());
        io::transform_segment_assembly<3>(*voxelizations, model);
    }
    {
        const util::Timer timer("boundary conditions geometry refinement", util::user_log());
        io::refine_boundary<3>(model, *voxelizations);
    }
    debug_voxelizations(model, *voxelizations);
    // The content of an optional is not moved implicitly on return, so without the explicit move
    // the voxelizations would be copied.
    return std::move(*voxelizations);
}

fcm::MeshAssembly<3> mesh_domains(const io::Model& model, const fcm::MatchingVoxelizations& voxelizations)
{
    // value() throws when n_elements is empty, so the defaults must have been filled in before
    // meshing.
    fcm::MeshAssembly<3> assembly = fcm::make_mesh_assembly(
        voxelizations, model.discretization.n_elements.value(), model.discretization.n_voxels);
    debug_meshes(model, assembly);
    return assembly;
}

// The map is made first and the strong constraints are then applied to it; read num_dofs and
// num_ids from the returned map, once both steps are done.
io::NamedLocationMap number_dofs(const io::Model& model, fcm::MeshAssembly<3> assembly)
{
    std::optional<io::NamedLocationMap> map;
    {
        const util::Timer timer("make location map", util::dev_log());
        map.emplace(io::make_location_map<3>(model, assembly, io::get_num_fields(model.type)));
    }
    {
        const util::Timer timer("constraining", util::user_log());
        io::strongly_constrain<3>(model, assembly, *map);
    }
    return std::move(*map);
}

// The three steps add to the system one after another, through a fresh view each time. Only the
// RBE2 step also needs the map of the RBE2 ids.
void apply_weak_terms(const io::Model& model, const fcm::MatchingVoxelizations& voxelizations,
                      const fcm::MeshAssembly<3>& assembly, const io::NamedLocationMap& map,
                      const fcm::BasisFunction& basis, util::Span<const double> prescribed,
                      io::GlobalSystem& system)
{
    {
        const util::Timer timer("weakly_constrain", util::dev_log());
        io::weakly_constrain<3>(model, voxelizations, assembly, basis, map.solids_map(), prescribed,
                                io::to_view(system));
    }
    {
        const util::Timer timer("weakly_couple", util::dev_log());
        io::weakly_couple<3>(model, voxelizations, assembly, basis, map.solids_map(), prescribed,
                             io::to_view(system));
    }
    {
        const util::Timer timer("weakly_couple_rbe2", util::dev_log());
        io::weakly_couple_rbe2<3>(model, assembly, basis, map.rbe2s_map(), map.solids_map(), prescribed,
                                  io::to_view(system));
    }
}

// Matrix and right-hand side are assembled before the weak terms are applied to the same system.
// The prescribed values go into every step, as they are known and not solved for.
void assemble_and_constrain(const io::Model& model, const fcm::MatchingVoxelizations& voxelizations,
                            const fcm::MeshAssembly<3>& assembly, const io::NamedLocationMap& map,
                            fcm::BasisFunction basis, util::Span<const double> prescribed,
                            io::GlobalSystem& system)
{
    {
        const util::Timer timer("assembly", util::user_log());
        io::assemble_system<3>(model, voxelizations, assembly, map, basis, prescribed, io::to_view(system));
        io::assemble_rhs<3>(model, voxelizations, assembly, map, basis, prescribed, io::to_view(system));
    }
    // This timer has no block of its own and runs until the function returns, so it covers just
    // the weak terms.
    const util::Timer timer("constrain", util::user_log());
    apply_weak_terms(model, voxelizations, assembly, map, basis, prescribed, system);
}

// The model as the log shows it: a source value set by code (the current density of a coupled
// solve) has no text of its own and is shown as such.
io::Model echo_copy(const io::Model& model)
{
    // Only the copy is altered; the model being solved must keep its functions, because the
    // assembly calls them.
    io::Model copy = model;
    if (copy.source_term)
    {
        // Each kind of source term is itself a variant, and only its alternative 1 holds records
        // to go through; a term holding another alternative is left as it is.
        std::visit(
            [](auto& term)
            {
                if (auto* records = std::get_if<1>(&term))
                {
                    for (auto& record : *records)
                    {
                        if (std::holds_alternative<std::function<double(std::vector<double>&)>>(record.value))
                        {
                            // The assignment switches the value from the function to text, which
                            // the JSON writer can print; values of other types stay untouched.
                            record.value = std::string("<function set by code>");
                        }
                    }
                }
            },
            *copy.source_term);
    }
    return copy;
}

// Expects a validated model with its defaults set. The order of the steps matters: constraints
// settle the numbering before the system is allocated, prescribed values are set before assembly
// reads them, and projection runs before the members are moved away.
std::shared_ptr<io::Solution<3>> solve_pipeline(const io::Model& model)
{
    // Comes first, so that the parallel work of all later stages uses these counts.
    set_thread_counts(model.settings);
    util::user_log().info("{}", "\n" + io::write_json(io::ModelFile(echo_copy(model)), 1));

    fcm::MatchingVoxelizations voxelizations = voxelize_domains(model);
    fcm::MeshAssembly<3> assembly = mesh_domains(model, voxelizations);
    // The cells with material are known now: the system they make must fit before it is
    // numbered and assembled.
    io::check_solve_fits(model, fcm::count_elements(assembly), util::total_ram_bytes());
    io::NamedLocationMap map = number_dofs(model, assembly);
    const fcm::BasisFunction basis = legendre_basis();
    util::dev_log().info("num_elements:                      {:d}", map.num_elements());
    util::user_log().info("number of degrees of freedom:      {:d}", map.num_dofs());
    util::dev_log().info("num_ids:                           {:d}", map.num_ids());

    io::GlobalSystem system = io::allocate_system<3>(model, voxelizations, assembly, map);
    util::dev_log().info("nnz:          {:d}", system.matrix.values().size());
    // One entry per id, unknowns first. With 1000 ids and 940 degrees of freedom, entries 0 to 939
    // are solved for and 940 to 999 are prescribed.
    std::vector<double> x(map.num_ids(), 0.0);
    const std::uint64_t num_dofs = map.num_dofs();
    io::set_constrained_values<3>(model, assembly, map, x);
    // A view into the tail of x, so x must not be resized while the view is in use.
    const util::Span<const double> prescribed(x.data() + num_dofs, x.size() - num_dofs);

    assemble_and_constrain(model, voxelizations, assembly, map, basis, prescribed, system);
    // Frees the cached geometry before the solver is created, so that the two do not take up
    // memory together.
    io::file_cache().clear();

    // Declared outside the timed block because it is used twice, by the inertia relief and by the
    // final solve.
    io::LinearSolveFunction solver;
    {
        const util::Timer timer("create linear system solver", util::user_log());
        solver = io::make_linear_system_solver(model, system.matrix);
    }
    {
        const util::Timer timer("assemble inertia relief forces", util::user_log());
        // Needs the finished solver as well as the system, so it sits between creating the solver
        // and the final solve.
        io::assemble_inertia_relief<3>(model, voxelizations, assembly, map, basis, solver, prescribed,
                                       io::to_view(system));
    }
    fcm::warn_zeros_in_sparsity(system.matrix);
    {
        const util::Timer timer("solve system", util::user_log());
        // Both spans stop at num_dofs, so the solver writes the front of x and the prescribed tail
        // keeps its values.
        solver(util::Span<double>(system.rhs.data(), num_dofs), util::Span<double>(x.data(), num_dofs));
    }
    // Takes the full x and reads the assembly, map and voxelizations, so it has to come before the
    // moves below.
    auto [values, projection_map, degree] =
        io::project_solution<3>(model, x, assembly, map.solids_map(), voxelizations, basis);
    // Hands over everything but the basis by move; x, map, assembly and voxelizations must not be
    // used after this.
    io::SolutionMembers<3> members(std::move(x),
                                   io::SolutionData(std::move(values), std::move(projection_map), degree),
                                   std::move(map), std::move(assembly), basis, std::move(voxelizations));
    return std::make_shared<io::Solution<3>>(std::move(members), model);
}

// The model is taken by value, since the defaults are written into it and the caller's model must
// stay as it was. The cache guard is created before validation, so a failure there is covered too.
std::shared_ptr<io::Solution<3>> prepare_and_solve(io::Model model)
{
    util::user_log().info("running simulation core version {}", detail::get_quenta_commit_hash());
    // A failed solve must not leave loaded geometry behind for the next one.
    const io::FileCacheGuard cache;
    io::validate(model);
    io::set_defaults(model);
    const util::Timer timer("solve", util::user_log());
    return solve_pipeline(model);
}

// Returns the pointer it was given, so a call can wrap the solve directly; a null pointer fails
// here and not at its first use.
std::shared_ptr<io::Solution<3>> checked(std::shared_ptr<io::Solution<3>> solution)
{
    if (!solution)
    {
        util::assertion_failed("solution", "solution is invalid");
    }
    return solution;
}

io::Model read_model(const std::string& path)
{
    return std::get<io::Model>(io::read_file(std::filesystem::path(path)));
}

// The outer timer covers solve and postprocessing together. The solution is not returned, so only
// what make_postprocessing produces remains.
void simulate_and_postprocess(const io::Model& model)
{
    const util::Timer timer("simulate", util::user_log());
    std::shared_ptr<io::Solution<3>> solution = checked(prepare_and_solve(model));
    {
        const util::Timer postprocess("postprocess", util::user_log());
        solution->make_postprocessing();
    }
    solution.reset();
}

} // namespace

namespace detail
{

// A static inside the function gives one mutex for the process, created on first use even when
// several threads arrive together.
std::recursive_mutex& pipeline_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::string_view get_quenta_commit_hash()
{
    // Static, because the returned view points into this string and must stay valid after the
    // call.
    static const std::string id = QUENTA_BUILD_ID;
    return id;
}

// Opens a parallel region just to count its threads. The counter is declared outside and is
// therefore shared, and a single thread writes it; the region ends before it is read.
int get_omp_num_threads()
{
    int count = 0;
#pragma omp parallel
    {
#pragma omp single
        count = omp_get_num_threads();
    }
    return count;
}

} // namespace detail

// The lock is held until the solution is complete. The coupled solve calls this while already
// holding it, which the recursive mutex allows on the same thread.
template <> std::shared_ptr<io::AbsSolution<3>> solve<3>(const io::Model& model)
{
    const std::lock_guard lock(detail::pipeline_mutex());
    return checked(prepare_and_solve(model));
}

// Reads the file before the lock is taken; waiting for another pipeline happens in the overload
// called here.
template <> std::shared_ptr<io::AbsSolution<3>> solve<3>(const std::string& path)
{
    const io::Model model = read_model(path);
    return solve<3>(model);
}

// Takes the same lock as solve and keeps it through the postprocessing as well.
void perform_simulation(const io::Model& model)
{
    const std::lock_guard lock(detail::pipeline_mutex());
    simulate_and_postprocess(model);
}

// As with solve, the file is read first and the lock is left to the overload for models.
void perform_simulation(const std::string& path)
{
    const io::Model model = read_model(path);
    perform_simulation(model);
}

} // namespace quenta::run
