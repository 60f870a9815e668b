#pragma once

// The one factory behind every result field a solution shows: from a field, the solution's model
// and its data it builds the point postprocessor whose name is the array name in every result
// file. Primal fields read the solved coefficients, projected fields the nodal flux of the
// projection, and three fields are derived (displacement magnitude, von Mises, un-projected
// stress).
//
// A postprocessor keeps views, spans and addresses into the model and the data it was made from:
// it must not outlive the solution. Its callbacks keep scratch of their own, so each thread
// evaluates its own copy.

#include "quenta/fcm/location_map.h"
#include "quenta/fcm/postprocessor.h"
#include "quenta/io/enumerations.h"
#include "quenta/io/model.h"
#include "quenta/io/solution.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenta::io
{

// Whether the field is read from the projection: heat flux, magnetic flux, stress, von Mises,
// magnetic field, electric field and current density.
bool needs_projection(Field field);

// The field's postprocessor, or the failure of the table of fields and analysis types.
template <std::size_t D>
fcm::Postprocessor<D> make_postprocessor(Field field, const Model& model, const SolutionMembers<D>& members);

// One postprocessor per field, in list order; the first failure ends the call.
template <std::size_t D>
std::vector<fcm::Postprocessor<D>> make_postprocessors(const std::vector<Field>& fields, const Model& model,
                                                       const SolutionMembers<D>& members);

// The float solution processor of a field read from the coefficients (refuses projected fields).
template <std::size_t D>
fcm::Postprocessor<D> make_primal_postprocessor(Field field, std::string name, fcm::LocationMapView view,
                                                std::uint64_t degree, util::Span<const double> values);

// The float solution processor of a projected field (refuses the others).
template <std::size_t D>
fcm::Postprocessor<D> make_projected_postprocessor(Field field, std::string name, fcm::LocationMapView view,
                                                   std::uint64_t degree, util::Span<const double> values);

// "Displacement Magnitude" over the coefficients; only for the displacement magnitude field.
template <std::size_t D>
fcm::Postprocessor<D> make_displacement_magnitude_postprocessor(Field field, fcm::LocationMapView view,
                                                                std::uint64_t degree,
                                                                util::Span<const double> values);

// "Von Mises" over a projected stress of six components; refuses every other field and a
// projection that is not a symmetric stress.
template <std::size_t D>
fcm::Postprocessor<D> make_von_mises_postprocessor(Field field, fcm::LocationMapView view, std::uint64_t degree,
                                                   util::Span<const double> values);

} // namespace quenta::io
