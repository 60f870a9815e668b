#pragma once

// The point postprocessors every result quantity of a finite cell solution is read through: the
// solution fields, a pointwise operator applied to the element solution (strain, stress, flux),
// the magnitude of a displacement and the von Mises equivalent of a stress.
//
// Everything is captured by value except the solution and the ids behind the location map view,
// which must outlive the postprocessor and stay unchanged while it is used. In a cell without an
// active element the value is extrapolated from the nodes the cell shares with active elements
// (the others count as zero); a cell that shares none gives zeros.

#include "quenta/fcm/element_operators.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/postprocessor.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenta::fcm
{

// One component per field of the view, of element type T (float or double). The basis given to
// the postprocessor must have the view's number of functions per element.
template <std::size_t D, typename T>
Postprocessor<D> make_solution_processor(std::string name, LocationMapView view, std::uint64_t degree,
                                         util::Span<const double> solution);

// One float component per row of the operator: the operator's matrix times the element solution.
template <std::size_t D>
Postprocessor<D> make_applied_operator_processor(std::string name, LocationMapView view, std::uint64_t degree,
                                                 util::Span<const double> solution,
                                                 MatrixEvaluator<D> operator_evaluator);

// The length of the first three components of a float postprocessor with at least three.
template <std::size_t D>
Postprocessor<D> make_displacement_magnitude_processor(std::string name,
                                                       const Postprocessor<D>& displacement);

// The von Mises stress of a double postprocessor giving the normal stresses, then the shear stresses
// (at least the three normal ones).
template <std::size_t D>
Postprocessor<D> make_von_mises_processor(std::string name, const Postprocessor<D>& stress);

} // namespace quenta::fcm
