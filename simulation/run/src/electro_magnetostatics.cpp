/*
 * Couples two solves by turning the current density of the first into source functions of the
 * second. Each electrical domain yields three records, one per component, whose geometry copies
 * the voxel grid of the magnetostatic domain with the same id and whose value is an adapter around
 * a point evaluator. The adapters share the steady solution and one pair of counters, which they
 * update while the second solve runs. The counters are judged only after that solve has returned.
 */
#include "quenta/run/electro_magnetostatics.h"

#include "pipeline_lock.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/geometry_reference.h"
#include "quenta/io/named_location_map.h"
#include "quenta/run/simulation.h"
#include "quenta/util/logging.h"

#include <cmath>
#include <string>

namespace quenta::run
{
namespace detail
{

// The returned function tests in a fixed order: coordinate count, grid, conductor, and only then
// the evaluator. It owns a share of the steady solution and of the counters, so it stays usable
// after the solve that created it has returned.
std::function<double(std::vector<double>&)> make_current_adapter(io::PointEvaluator evaluator,
                                                                 std::shared_ptr<const io::Solution<3>> steady,
                                                                 std::uint64_t domain,
                                                                 std::shared_ptr<CurrentCounters> counters)
{
    return [evaluator = std::move(evaluator), steady = std::move(steady), domain,
            counters = std::move(counters)](std::vector<double>& x) -> double
    {
        if (!(x.size() == 3))
        {
            util::assertion_failed("x.size() == DD",
                                   "current adapter invoked with wrong xyz coordinate size: please report");
        }
        // Several threads may count at once, but nothing is ordered by these numbers and the
        // totals are read after the solve, so relaxed increments suffice.
        counters->evaluations.fetch_add(1, std::memory_order_relaxed);
        const std::array<double, 3> point{x[0], x[1], x[2]};
        const util::VoxelDomain<3>& conductor = steady->data.voxelizations.domain(domain);
        // The grid test comes first, so that the inside test is asked only about points the grid
        // contains.
        if (!conductor.grid().contains(point))
        {
            counters->misses.fetch_add(1, std::memory_order_relaxed);
            return 0.0;
        }
        // No current flows where there is no conductor. The evaluator would give the projected
        // current density there too, spread from the conductor's nodes into the voxels around it
        // (nearly twice the current through a wire of sixteen elements across its block).
        if (!conductor.inside(point))
        {
            // This counts as an evaluation but not as a miss, so points around a conductor do not
            // push the share towards the limit.
            return 0.0;
        }
        return static_cast<double>(evaluator(point));
    };
}

// An adapter counts the evaluation before the miss, so with any miss the divisor is at least 1.
// For example, 3 misses in 100 give 0.03 and only a warning, while 5 in 100 give 0.05, which is
// not below the limit, and fail.
void check_missed_evaluations(const CurrentCounters& counters)
{
    const std::uint64_t misses = counters.misses.load();
    const std::uint64_t evaluations = counters.evaluations.load();
    if (misses == 0)
    {
        return;
    }
    const double relative_missed_evaluations = static_cast<double>(misses) / static_cast<double>(evaluations);
    util::dev_log().warn("missed current-density evaluations: {}/{}={:.2e}", misses, evaluations,
                         relative_missed_evaluations);
    if (!(std::abs(relative_missed_evaluations) < 0.05))
    {
        util::assertion_failed("std::abs( relative_missed_evaluations ) < 0.05",
                               "more than 5% of current-density evaluations could not be evaluated");
    }
}

} // namespace detail

std::pair<std::shared_ptr<io::AbsSolution<3>>, std::shared_ptr<io::AbsSolution<3>>>
solve(const io::ElectroMagnetoStatics& problem)
{
    // Held across both solves, so no other pipeline runs between them; the nested solve calls lock
    // the same recursive mutex again.
    const std::lock_guard lock(detail::pipeline_mutex());
    const std::shared_ptr<io::AbsSolution<3>> steady_solution = solve<3>(problem.steady_currents_model);
    // The evaluators and voxelizations are reached through the concrete type, which is what the
    // pipeline creates behind the abstract pointer.
    const std::shared_ptr<const io::Solution<3>> steady =
        std::dynamic_pointer_cast<const io::Solution<3>>(steady_solution);

    // The problem is const and its source term is replaced below, so the work is done on a copy.
    io::Model magnetostatic = problem.magnetostatic_model;
    // The inside tests of the sources read these; the records (and so the magnetostatic
    // solution's model) share them, so they never dangle.
    const auto reference =
        std::make_shared<const fcm::MatchingVoxelizations>(io::create_assembly<3>(magnetostatic));
    const auto counters = std::make_shared<detail::CurrentCounters>();

    std::vector<io::CurrentDensity> records;
    const std::vector<io::Domain>& domains = problem.steady_currents_model.domains;
    for (std::uint64_t n = 0; n < domains.size(); ++n)
    {
        const std::string id = io::get_id(domains[n].geometry);
        for (std::uint8_t i = 0; i < 3; ++i)
        {
            io::PointEvaluator evaluator = steady->make_evaluator(io::Field::CURRENT_DENSITY, i, id);
            // The two models may list their domains in different orders: n indexes the electrical
            // domain and m the magnetostatic one with the same id.
            const std::uint64_t m = io::get_domain_index(magnetostatic, id);
            const fcm::GridGeometry<3> grid = reference->domain(m).grid();
            io::Denfield field;
            // Origin, lengths and voxel counts are taken over unchanged, so index ijk of the field
            // names the same voxel in the reference domain.
            field.origin = grid.origin();
            field.lengths = grid.lengths();
            field.num_voxels = grid.num_cells();
            field.is_inside = [reference, m](std::array<int, 3> ijk)
            {
                // The indices must not be negative, as the cast would turn -1 into a huge unsigned
                // value.
                return reference->domain(m).inside(
                    util::VoxelDomain<3>::Ijk{static_cast<std::uint64_t>(ijk[0]), static_cast<std::uint64_t>(ijk[1]),
                                              static_cast<std::uint64_t>(ijk[2])});
            };
            // For n = 0 and the id "wire" this gives "electric_domain_0_wire", the same for all
            // three components.
            field.id = "electric_domain_" + std::to_string(n) + "_" + id;
            io::CurrentDensity record;
            record.geometry = std::move(field);
            record.component = i;
            record.value = detail::make_current_adapter(std::move(evaluator), steady, n, counters);
            records.push_back(std::move(record));
        }
    }
    // Replaces whatever source term the copied model had.
    magnetostatic.source_term.emplace(std::in_place_index<2>, std::move(records));

    std::shared_ptr<io::AbsSolution<3>> magnetostatic_solution = solve<3>(magnetostatic);
    // The counts are final only now; a share that is too high fails here, before either solution
    // is handed out.
    detail::check_missed_evaluations(*counters);
    return {steady_solution, std::move(magnetostatic_solution)};
}

} // namespace quenta::run
