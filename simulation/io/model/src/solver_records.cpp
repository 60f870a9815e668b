/*
 * Converts solver choice, thread counts, discretization and coordinate axes between JSON and
 * records, and derives the voxel grid from a discretization. Reading falls back to a default for
 * each missing setting, while writing puts out every setting, so a written record shows the
 * defaults that were applied.
 */
#include "quenta/io/solver_records.h"

namespace quenta::io
{

// Unit vectors along x, y and z, one row per axis.
CoordinateSystem identity_coordinate_system()
{
    return CoordinateSystem{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
}

void from_json(const nlohmann::json& j, PardisoSolver& solver)
{
    solver.core_mode = j.value("core_mode", PardisoSolver::CoreMode::MemoryDiskHybrid);
}

void to_json(nlohmann::json& j, const PardisoSolver& solver)
{
    j = nlohmann::json::object();
    j["core_mode"] = solver.core_mode;
}

void from_json(const nlohmann::json& j, DCGSolver& solver)
{
    // The default applies only when the key is absent; a null or a value of the wrong type throws.
    solver.tolerance = j.value("tolerance", 1e-14);
    solver.max_iterations = j.value("max_iterations", std::uint64_t{20000});
}

void to_json(nlohmann::json& j, const DCGSolver& solver)
{
    j = nlohmann::json::object();
    j["max_iterations"] = solver.max_iterations;
    j["tolerance"] = solver.tolerance;
}

void from_json(const nlohmann::json& j, Solver& solver)
{
    keyed_variant_from_json(j, solver.method);
}

void to_json(nlohmann::json& j, const Solver& solver)
{
    j = solver.method;
}

void from_json(const nlohmann::json& j, SolverSettings& settings)
{
    using Count = std::optional<std::uint64_t>;
    // An absent count stays empty instead of becoming 0, so a later step can tell "not given" from
    // a number.
    settings.num_threads = j.value("num_threads", Count{});
    settings.mkl_num_threads = j.value("mkl_num_threads", Count{});
    settings.igl_num_threads = j.value("igl_num_threads", Count{});
}

void to_json(nlohmann::json& j, const SolverSettings& settings)
{
    j = nlohmann::json::object();
    j["igl_num_threads"] = settings.igl_num_threads;
    j["mkl_num_threads"] = settings.mkl_num_threads;
    j["num_threads"] = settings.num_threads;
}

void from_json(const nlohmann::json& j, Discretization& discretization)
{
    using Counts = std::array<std::uint64_t, 3>;
    discretization.alpha = j.value("alpha", 0.0);
    // This has no numeric default, unlike the voxel counts and p, and make_voxel_grid depends on
    // it being set.
    discretization.n_elements = j.value("n_elements", std::optional<Counts>{});
    discretization.n_voxels = j.value("n_voxels", Counts{2, 2, 2});
    discretization.p = j.value("p", std::uint64_t{1});
}

void to_json(nlohmann::json& j, const Discretization& discretization)
{
    j = nlohmann::json::object();
    j["alpha"] = discretization.alpha;
    j["n_elements"] = discretization.n_elements;
    j["n_voxels"] = discretization.n_voxels;
    j["p"] = discretization.p;
}

void from_json(const nlohmann::json& j, CoordinateSystem& axes)
{
    using Axis = std::array<double, 3>;
    // A missing axis reads as the zero vector, not as the matching axis of
    // identity_coordinate_system, so a partly given system is not completed here.
    axes.axis_0 = j.value("axis_0", Axis{0.0, 0.0, 0.0});
    axes.axis_1 = j.value("axis_1", Axis{0.0, 0.0, 0.0});
    axes.axis_2 = j.value("axis_2", Axis{0.0, 0.0, 0.0});
}

void to_json(nlohmann::json& j, const CoordinateSystem& axes)
{
    j = nlohmann::json::object();
    j["axis_0"] = axes.axis_0;
    j["axis_1"] = axes.axis_1;
    j["axis_2"] = axes.axis_2;
}

template <>
fcm::GridGeometry<3> make_voxel_grid<3>(const Discretization& discretization,
                                        util::AxisAlignedBox<3, double> box)
{
    // Throws std::bad_optional_access when n_elements is empty, so the element counts must be
    // known before the grid is built.
    const auto& n_elements = discretization.n_elements.value();
    std::array<fcm::Index, 3> cells{};
    for (std::size_t d = 0; d < 3; ++d)
    {
        // One grid cell per voxel: 10 elements with 2 voxels each give 20 cells along that axis.
        // The product is formed in 64 bits and then narrowed or converted to the grid's index
        // type.
        cells[d] = static_cast<fcm::Index>(n_elements[d] * discretization.n_voxels[d]);
    }
    return fcm::make_grid(box, cells);
}

} // namespace quenta::io
