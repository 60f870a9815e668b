#pragma once

// The single-analysis entry of the simulation: validates and completes a copy of the model, sets
// the thread counts, voxelizes, meshes, numbers, assembles, constrains, solves and projects, and
// returns the solution. One pipeline runs at a time in a process: a second caller waits.

#include "quenta/io/model.h"
#include "quenta/io/solution.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quenta::run
{

template <std::size_t D> std::shared_ptr<io::AbsSolution<D>> solve(const io::Model& model);
// A model file; a multiphysics file fails with std::bad_variant_access.
template <std::size_t D> std::shared_ptr<io::AbsSolution<D>> solve(const std::string& path);
// The three-dimensional pipeline is the one built; every caller sees that it is a specialisation.
template <> std::shared_ptr<io::AbsSolution<3>> solve<3>(const io::Model& model);
template <> std::shared_ptr<io::AbsSolution<3>> solve<3>(const std::string& path);

// The pipeline, then the model's own postprocessing.
void perform_simulation(const io::Model& model);
void perform_simulation(const std::string& path);

namespace detail
{

// Eight hex digits of the commit, a blank and its date ("1a2b3c4d Tue Dec 15 13:36:21 2026 +0000").
std::string_view get_quenta_commit_hash();

// The threads an OpenMP parallel region gets now.
int get_omp_num_threads();

} // namespace detail

} // namespace quenta::run
