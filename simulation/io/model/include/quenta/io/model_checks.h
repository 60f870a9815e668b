#pragma once

// Validation and completion of a model before it is solved. Validation only reads: soft checks
// warn (the failed condition on the developer log, the message on the user log) and go on, hard
// checks fail through the failure habit. The defaults fill in what a model file may leave out.
//
// Beyond the checks a model file is promised, validation refuses what would otherwise crash the
// assembly or give a silent wrong result: a material that does not fit the analysis type, voxel
// counts that are zero or unequal, non-finite load, material or boundary values, a Poisson
// coefficient of 0.5 and a region source past the field count.

#include "quenta/io/boundary_condition.h"
#include "quenta/io/couplings.h"
#include "quenta/io/solver_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenta::io
{

struct Model;

// Every check in order; throws std::runtime_error on the first hard violation.
void validate(const Model& model);

void check_analysis_type(const Model& model);
void check_domains(const Model& model);
void check_couplings(const Model& model);
// The components a coupling of the model must name: [0, 1, 2], [0] or nothing.
std::vector<std::uint8_t> coupled_fields(const Model& model);
void check_boundary_conditions(const Model& model);
// Fixed solution components the analysis type needs: 3, 0, 1 or 1.
std::uint64_t min_dirichlet_conditions(const Model& model);
void check_material(const Model& model);
void check_discretization(const Model& model);

// A lower bound of the memory (bytes) a solve of the model takes once filled_cells of its
// cells hold material (n_elements must be set): per voxel of the analysis grid a midpoint
// and a winding number (the mesh voxelization), per cell an entry of the cell table, and per
// filled cell the location map and sparsity rows of its dofs and its share of the system
// matrix. The largest value when the counts overflow.
std::uint64_t estimate_solve_bytes(const Model& model, std::uint64_t filled_cells);
// Fails through the failure habit when that bound exceeds memory_bytes, the counts in the
// message.
void check_solve_fits(const Model& model, std::uint64_t filled_cells, std::uint64_t memory_bytes);
void check_model_source_term(const Model& model, std::uint64_t num_fields);
void check_constant_source(std::uint64_t num_fields, const std::array<double, 3>& values);

// The value-check primitives: a warning with the value appended as " [value]".
void check_finite(double value, const std::string& message);
void check_zero_or_positive(double value, const std::string& message);
inline void check_non_negative(double value, const std::string& message)
{
    check_zero_or_positive(value, message);
}
void check_positive(double value, const std::string& message);
void check_positive(std::uint64_t value, const std::string& message);

void check_settings(const Model& model, const SolverSettings& settings);
void check_settings(const SolverSettings& settings);
void check_solver(const Model& model, const DCGSolver& solver);
void check_solver(const DCGSolver& solver);
void check_solver(const Model& model, const PardisoSolver& solver);
void check_solver(const PardisoSolver& solver);
void check_rbe2(const Model& model, const Rbe2Definition& rbe2);
void check_constrain_method(const ConstrainMethod& method);
void check_coordinate_system(const CoordinateSystem& system);

// Completes the model in place.
void set_defaults(Model& model);

// The element counts: the model's own, else those of elements of n_voxels voxels covering the
// domains' box padded to the fixed voxel grid.
template <std::size_t D> std::array<std::uint64_t, D> get_default_num_elements(const Model& model);

// Ids, domains and coordinate systems of the RBE2 definitions.
void complete_rbe2_definitions(Model& model);
void set_rbe2_defaults(const Model& model, Rbe2Definition& rbe2);
// A zero axis from the other two, normalised, tested and logged.
void complete_coordinate_system(const Model& model, CoordinateSystem& axes);
void complete_coordinate_system(CoordinateSystem& axes);

// Removes the conditions that load nothing (a constant zero Neumann value); returns how many.
std::size_t remove_insignificant_conditions(Model& model);
template <typename Record> std::size_t set_defaults(const Model& model, std::vector<Record>& records);
template <>
std::size_t set_defaults<BoundaryCondition>(const Model& model, std::vector<BoundaryCondition>& records);

} // namespace quenta::io
