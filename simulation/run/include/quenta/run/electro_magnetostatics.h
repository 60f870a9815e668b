#pragma once

// The coupled electro-magnetostatic solve: the steady currents first, then the magnetostatic
// problem driven by their current density, given to it as one source record per steady-current
// domain and component on the voxels of the magnetostatic domain with the same id.
//
// The sources are evaluated on the assembly threads of the magnetostatic solve. Evaluations
// outside the grid of their electrical domain count as misses and give zero; when 5 % or more
// of them miss, the solve fails.

#include "quenta/io/model.h"
#include "quenta/io/solution.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quenta::run
{

// (steady current solution, magnetostatic solution).
std::pair<std::shared_ptr<io::AbsSolution<3>>, std::shared_ptr<io::AbsSolution<3>>>
solve(const io::ElectroMagnetoStatics& problem);

namespace detail
{

// The evaluations and misses of all current adapters of one solve.
struct CurrentCounters
{
    std::atomic<std::uint64_t> evaluations{0};
    std::atomic<std::uint64_t> misses{0};
};

// The source value of one component: the evaluator at the point inside voxel domain `domain` of
// the steady solution, 0 in its outside voxels, and 0 and a miss for a point outside its grid. The
// adapter shares the solution and the counters.
std::function<double(std::vector<double>&)> make_current_adapter(io::PointEvaluator evaluator,
                                                                 std::shared_ptr<const io::Solution<3>> steady,
                                                                 std::uint64_t domain,
                                                                 std::shared_ptr<CurrentCounters> counters);

// Warns about misses on the developer log and fails at a share of 5 % or more.
void check_missed_evaluations(const CurrentCounters& counters);

} // namespace detail

} // namespace quenta::run
