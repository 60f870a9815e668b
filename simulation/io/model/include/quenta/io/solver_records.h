#pragma once

// How a model is discretised and solved: the discretization, the linear solver and its
// parameters, the thread counts; and the local axes of a rigid body element.

#include "quenta/io/json_values.h"
#include "quenta/io/keyed_variant.h"

#include "quenta/util/axis_aligned_box.h"
#include "quenta/util/grid_geometry.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace quenta::io
{

// Settings of the sparse direct solver.
struct PardisoSolver
{
    // JSON "memory_only", "memory_disk_hybrid", "disk_mostly"; anything else reads as Invalid.
    enum class CoreMode : std::int32_t
    {
        Invalid = -1,
        MemoryOnly = 0,
        MemoryDiskHybrid = 1,
        DiskMostly = 2,
    };

    CoreMode core_mode = CoreMode::MemoryDiskHybrid;
};

void from_json(const nlohmann::json& j, PardisoSolver::CoreMode& value);
void to_json(nlohmann::json& j, PardisoSolver::CoreMode value);

// Settings of the conjugate gradient solver.
struct DCGSolver
{
    double tolerance = 1e-14;
    std::uint64_t max_iterations = 20000;
};

using SolverMethod = std::variant<PardisoSolver, DCGSolver>;

template <> struct keyed_variant_keys<SolverMethod>
{
    static constexpr std::array<std::string_view, 2> keys{"pardiso", "conj_gradient"};
};

// The linear solver: {"pardiso": {...}} or {"conj_gradient": {...}}.
struct Solver
{
    SolverMethod method;
};

// Thread counts; an empty count leaves that library at its own default.
struct SolverSettings
{
    std::optional<std::uint64_t> num_threads;
    std::optional<std::uint64_t> mkl_num_threads;
    std::optional<std::uint64_t> igl_num_threads;
};

// The finite cell discretization of a model.
struct Discretization
{
    double alpha = 0.0;
    // Cells along x, y, z; when empty the model defaults derive them.
    std::optional<std::array<std::uint64_t, 3>> n_elements;
    // Voxels per cell along x, y, z.
    std::array<std::uint64_t, 3> n_voxels{2, 2, 2};
    // Polynomial degree of the cell basis.
    std::uint64_t p = 1;
};

// Local axes of a rigid body element. Axes the JSON omits read as zero; the model defaults
// complete and normalise them.
struct CoordinateSystem
{
    std::array<double, 3> axis_0{};
    std::array<double, 3> axis_1{};
    std::array<double, 3> axis_2{};
};

// The identity axes, the default of a rigid body element's coordinate system.
CoordinateSystem identity_coordinate_system();

void from_json(const nlohmann::json& j, PardisoSolver& solver);
void to_json(nlohmann::json& j, const PardisoSolver& solver);
void from_json(const nlohmann::json& j, DCGSolver& solver);
void to_json(nlohmann::json& j, const DCGSolver& solver);
void from_json(const nlohmann::json& j, Solver& solver);
void to_json(nlohmann::json& j, const Solver& solver);
void from_json(const nlohmann::json& j, SolverSettings& settings);
void to_json(nlohmann::json& j, const SolverSettings& settings);
void from_json(const nlohmann::json& j, Discretization& discretization);
void to_json(nlohmann::json& j, const Discretization& discretization);
void from_json(const nlohmann::json& j, CoordinateSystem& axes);
void to_json(nlohmann::json& j, const CoordinateSystem& axes);

// The analysis voxel grid over the box: n_elements[d] × n_voxels[d] cells along each axis d.
// An empty n_elements throws std::bad_optional_access.
template <std::size_t D>
fcm::GridGeometry<D> make_voxel_grid(const Discretization& discretization,
                                     util::AxisAlignedBox<D, double> box);

template <>
fcm::GridGeometry<3> make_voxel_grid<3>(const Discretization& discretization,
                                        util::AxisAlignedBox<3, double> box);

} // namespace quenta::io
