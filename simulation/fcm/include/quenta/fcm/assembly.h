#pragma once

// The parallel element loop: a callback computes one element's dense matrix and vector, the loop
// runs it for every element on OpenMP threads and scatters the results into the global system
// through the element's ids. Free ids address matrix rows and columns; the prescribed values of
// constrained ids multiply their element matrix columns and move to the right-hand side. One
// thread adds in element order. A team of its own scatters ranges of elements that share no
// written id at once, with plain additions in an order that depends on the map alone (the same
// sums for every team size); where the ids leave too few such ranges, and inside another team,
// shared writes are lock-free atomic additions summed in no fixed order.

#include "quenta/fcm/location_map.h"
#include "quenta/fcm/sparsity.h"
#include "quenta/util/matrix.h"
#include "quenta/util/span.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace quenta::fcm
{

template <typename M> struct SystemView
{
    M matrix;
    // Either one entry per free id, or one per id (free, then constrained), in which case the
    // element vector entries of constrained rows are added as well.
    util::Span<double> rhs;
    // Row k for constrained id num_dofs + k, one column per free id: receives K(i, num_dofs + k)
    // at (k, i).
    std::optional<util::MatrixView<double>> constrained_block = std::nullopt;
};

// Arguments: element number, element matrix (n·n, row-major, zeroed), element vector (n, zeroed).
using ElementCallback = std::function<void(std::uint64_t, util::Span<double>, util::Span<double>)>;

// An exception of the callback or of the scatter stops the remaining elements and is rethrown
// after the parallel region; what was already added stays in the system.
template <typename M>
void assemble(LocationMapView map, util::Span<const double> constrained_values, SystemView<M>& system,
              const ElementCallback& callback);

template <typename M>
void scatter(util::Span<const double> element_matrix, util::Span<const double> element_vector,
             LocationMapView map, util::Span<const std::uint64_t> element_ids,
             util::Span<const double> constrained_values, SystemView<M> system);

// Dense systems of a few rows: every item adds whole-system-sized buffers.
void assemble(std::uint64_t count, SystemView<util::MatrixView<double>> system,
              const ElementCallback& callback);

} // namespace quenta::fcm
