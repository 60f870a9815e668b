// Point evaluators and value ranges of a solution's result fields.
//
// An evaluator may be called from any number of threads at once, OpenMP or not. Evaluating needs
// scratch that must not be shared (the basis table of the last point, the postprocessor's own
// buffers), so every calling thread evaluates with copies of its own, kept in a small cache per
// thread and keyed by the evaluator's serial number: no lock, no count fixed at creation, and
// threads that OpenMP numbers alike (threads of other teams, threads it does not know) never share
// a copy.

#include "quenta/fcm/point_location.h"
#include "quenta/fcm/ranges.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/result_postprocessors.h"
#include "quenta/io/solution.h"
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenta::io
{
namespace
{

// What all copies of one evaluator share; read only once made.
struct EvaluatorState
{
    // Keeps the solution alive for as long as any copy of the evaluator exists.
    std::shared_ptr<const Solution<3>> solution;
    // A pattern for the thread copies: evaluation asks it for the number of fields but never runs
    // it.
    fcm::Postprocessor<3> processor;
    fcm::BasisEvaluator basis;
    // Empty means that the domain is searched for at every point.
    std::optional<std::uint64_t> domain;
    // Checked against the number of fields before the state is made, so evaluate can index with it
    // unchecked.
    std::uint64_t component;
    // Identifies the evaluator in the thread caches. An address would not do, as a later state
    // could reuse that of a destroyed one and be served its stale copies.
    std::uint64_t serial;
};

// One thread's private processor and basis for the evaluator with this serial.
struct ThreadCopy
{
    std::uint64_t serial;
    fcm::Postprocessor<3> processor;
    fcm::BasisEvaluator basis;
};

// Relaxed order is enough: fetch_add alone makes the numbers distinct, and no other data is
// published through the counter.
std::uint64_t next_serial()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// The calling thread's copies for the evaluator. A thread that alternates between more
// evaluators than the cache holds makes its copies again; that costs time, never correctness.
ThreadCopy& thread_copy(const EvaluatorState& state)
{
    constexpr std::size_t capacity = 8;
    // Entries of destroyed evaluators stay until newer ones push them out or the thread ends.
    thread_local std::vector<ThreadCopy> cache;
    // Newest first, so the evaluator added last is found at the first comparison.
    for (auto it = cache.rbegin(); it != cache.rend(); ++it)
    {
        if (it->serial == state.serial)
        {
            return *it;
        }
    }
    if (cache.size() == capacity)
    {
        // The front is the oldest by creation, not by use, because a hit does not move its entry.
        // With serials 1 to 8 cached, serial 9 drops 1 even if it was used a moment ago.
        cache.erase(cache.begin());
    }
    // The reference returned is good only until this thread next changes its cache, so callers
    // must not keep it.
    cache.push_back(ThreadCopy{state.serial, state.processor, state.basis});
    return cache.back();
}

// Settles the domain, locates the point's element in that domain's mesh, then runs the thread's
// own processor on the basis values there and returns one component of the result.
float evaluate(const EvaluatorState& state, const std::array<double, 3>& x)
{
    const Solution<3>& solution = *state.solution;
    std::uint64_t index = 0;
    if (state.domain)
    {
        index = *state.domain;
    }
    else
    {
        // The largest voxel count over the directions: counts of 4, 4 and 8 give 8.
        std::uint64_t radius = 0;
        for (const std::uint64_t n : solution.model.discretization.n_voxels)
        {
            radius = std::max(radius, n);
        }
        const std::optional<std::uint64_t> found =
            fcm::find_domain(x, solution.data.voxelizations, radius, 0.005);
        if (!found.has_value())
        {
            util::assertion_failed("idomain.has_value()", "couldn't find mesh for point " + util::to_log_str(x));
        }
        index = *found;
    }
    // Has room for all fields, because the processor writes them together although one is
    // returned. A field it leaves unwritten comes back as NaN.
    std::vector<float> buffer(state.processor.num_fields(), std::numeric_limits<float>::quiet_NaN());
    const fcm::SparseGridMesh<3>& mesh = solution.data.mesh_assembly.domain(index);
    const fcm::ElementCoords<3> coords = fcm::find_element(x, mesh);
    ThreadCopy& copy = thread_copy(state);
    // The table belongs to this thread's basis and holds for the current point only, so it is used
    // up before the next evaluation.
    const fcm::TensorBasisEval& shapes =
        copy.basis.tensor_eval<3>(coords.rst, util::invert<3>(mesh.grid().jacobian()));
    copy.processor(shapes, coords, util::Span<float>(buffer.data(), buffer.size()));
    return buffer[state.component];
}

// Components count from 0: a field with 6 of them accepts 0 to 5.
void check_component(const fcm::Postprocessor<3>& processor, std::uint64_t component)
{
    if (!(component < processor.num_fields()))
    {
        util::assertion_failed("component < postprocessor.num_fields()",
                               "component " + std::to_string(component) + " is out of range for \"" +
                                   processor.name() + "\", which has " +
                                   std::to_string(processor.num_fields()) + " component(s)");
    }
}

// Takes p and the basis from the solution itself, since the dof coefficients have meaning only
// with the basis they were solved in.
fcm::BasisEvaluator make_basis_evaluator(const Solution<3>& solution)
{
    return fcm::point_basis_evaluator(solution.model.discretization.p, 3, solution.data.basis);
}

// The solution must be owned by a shared_ptr, or shared_from_this throws std::bad_weak_ptr. The
// component is checked first, while the processor is still whole; the next statement moves it into
// the state.
PointEvaluator make_point_evaluator(const Solution<3>& solution, Field field, std::uint64_t component,
                                    std::optional<std::uint64_t> domain)
{
    fcm::Postprocessor<3> processor = make_postprocessor<3>(field, solution.model, solution.data);
    check_component(processor, component);
    auto state = std::make_shared<const EvaluatorState>(EvaluatorState{solution.shared_from_this(),
                                                                       std::move(processor),
                                                                       make_basis_evaluator(solution), domain,
                                                                       component, next_serial()});
    // Copies of the returned function share one state, and so one serial and one cache entry per
    // thread.
    return [state](std::array<double, 3> x) { return evaluate(*state, x); };
}

} // namespace

template <std::size_t D>
PointEvaluator Solution<D>::make_evaluator(Field field, std::size_t component,
                                           const std::string& domain_id) const
{
    return make_evaluator(field, component, static_cast<std::size_t>(get_domain_index(model, domain_id)));
}

// The index is only stored here; it is first used when a point is evaluated.
template <std::size_t D>
PointEvaluator Solution<D>::make_evaluator(Field field, std::size_t component, std::size_t domain_index) const
{
    return make_point_evaluator(*this, field, component, domain_index);
}

template <std::size_t D> PointEvaluator Solution<D>::make_evaluator(Field field, std::size_t component) const
{
    // With one domain there is nothing to choose, so the search per point is skipped, and with it
    // the failure for points that no domain is found for.
    if (data.voxelizations.num_subdomains() == 1)
    {
        return make_evaluator(field, component, std::size_t{0});
    }
    return make_point_evaluator(*this, field, component, std::nullopt);
}

template <std::size_t D>
std::pair<float, float> Solution<D>::get_range(Field field, std::size_t component,
                                               const std::string& domain_id) const
{
    return get_range(field, component, static_cast<std::size_t>(get_domain_index(model, domain_id)));
}

// Nothing made here outlives the call, so a local evaluator does and neither shared ownership nor
// the thread cache is involved.
template <std::size_t D>
std::pair<float, float> Solution<D>::get_range(Field field, std::size_t component, std::size_t domain_index) const
{
    const fcm::Postprocessor<3> processor = make_postprocessor<3>(field, model, data);
    check_component(processor, component);
    const util::VoxelDomain<3>& domain = data.voxelizations.domain(domain_index);
    const fcm::SparseGridMesh<3>& mesh = data.mesh_assembly.domain(domain_index);
    fcm::BasisEvaluator evaluator = make_basis_evaluator(*this);
    return fcm::get_range<3>(domain, mesh, evaluator, processor, component);
}

// Passes the whole voxelizations and assembly on, so the range spans all domains rather than one.
template <std::size_t D> std::pair<float, float> Solution<D>::get_range(Field field, std::size_t component) const
{
    const fcm::Postprocessor<3> processor = make_postprocessor<3>(field, model, data);
    check_component(processor, component);
    fcm::BasisEvaluator evaluator = make_basis_evaluator(*this);
    return fcm::get_range<3>(data.voxelizations, data.mesh_assembly, evaluator, processor, component);
}

// The header declares Solution<3> as an extern template, so these lines provide the definitions
// that other files link to.
template PointEvaluator Solution<3>::make_evaluator(Field, std::size_t, const std::string&) const;
template PointEvaluator Solution<3>::make_evaluator(Field, std::size_t, std::size_t) const;
template PointEvaluator Solution<3>::make_evaluator(Field, std::size_t) const;
template std::pair<float, float> Solution<3>::get_range(Field, std::size_t, const std::string&) const;
template std::pair<float, float> Solution<3>::get_range(Field, std::size_t, std::size_t) const;
template std::pair<float, float> Solution<3>::get_range(Field, std::size_t) const;

} // namespace quenta::io
