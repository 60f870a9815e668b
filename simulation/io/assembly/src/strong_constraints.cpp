/*
 * Imposes fixed values by separating constrained unknowns from free ones instead of adding penalty
 * terms. strongly_constrain marks the ids fixed by box faces, rigid bodies and inertia relief,
 * then renumbers the map in place. set_constrained_values afterwards writes the prescribed values
 * into a vector through that same map. Both draw their face data from collect_face_constraints, so
 * the ids marked and the values written stem from the same conditions.
 */
#include "quenta/io/strong_constraints.h"

#include "quenta/fcm/multi_index.h"
#include "quenta/util/logging.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <variant>

namespace quenta::io
{
namespace
{

// The constant of a face value; formulas cannot be strong constraints on faces.
double face_value(const BoundaryConditionDefinition& definition)
{
    const auto constant = [](const number_or_formula& value, const char* condition, const char* message)
    {
        if (!std::holds_alternative<double>(value))
        {
            util::assertion_failed(condition, message);
        }
        return std::get<double>(value);
    };
    if (const auto* fixed = std::get_if<FixedDisplacement>(&definition))
    {
        return constant(fixed->displacement, "std::holds_alternative<double>( dirichlet.displacement )",
                        "Displacement boundary conditions on faces are implemented only for constant values");
    }
    if (const auto* fixed = std::get_if<FixedTemperature>(&definition))
    {
        return constant(fixed->temperature, "std::holds_alternative<double>( dirichlet.temperature )",
                        "Temperature boundary conditions on faces are implemented only for constant values");
    }
    if (const auto* fixed = std::get_if<ElectricPotential>(&definition))
    {
        return constant(
            fixed->electric_potential, "std::holds_alternative<double>( dirichlet.electric_potential )",
            "Electric potential boundary conditions on faces are implemented only for constant values");
    }
    // get_if returns null for a valueless variant as well, so that state is told apart here from a
    // type that is not supported on faces.
    if (definition.valueless_by_exception())
    {
        throw std::bad_variant_access();
    }
    throw std::runtime_error("Cannot make a strong Dirichlet boundary condition for given type");
}

// Names each side of the box by an axis and a direction: LEFT and RIGHT are the negative and
// positive ends of axis 0, FRONT and BACK those of axis 1, BOTTOM and TOP those of axis 2.
std::pair<std::uint8_t, fcm::AxisDirection> face_axis(BoundaryConditionFace face)
{
    switch (face)
    {
    case BoundaryConditionFace::LEFT:
        return {0, fcm::AxisDirection::Negative};
    case BoundaryConditionFace::RIGHT:
        return {0, fcm::AxisDirection::Positive};
    case BoundaryConditionFace::FRONT:
        return {1, fcm::AxisDirection::Negative};
    case BoundaryConditionFace::BACK:
        return {1, fcm::AxisDirection::Positive};
    case BoundaryConditionFace::BOTTOM:
        return {2, fcm::AxisDirection::Negative};
    case BoundaryConditionFace::TOP:
        return {2, fcm::AxisDirection::Positive};
    default:
        throw std::runtime_error("boundary condition surface is not acceptable");
    }
}

// The face constraints are applied to domain 0 only, so with several grids the others would be
// left unconstrained without notice.
template <std::size_t D> void check_single_mesh(const fcm::MeshAssembly<D>& assembly)
{
    if (assembly.num_grids() != 1)
    {
        util::assertion_failed("mesh_assembly.num_grids() == 1",
                               "strong constraining not implemented for mesh assemblies");
    }
}

// Marks in a fixed order: faces, then rigid bodies, then inertia relief. The last step looks for
// unknowns that are still free, so it has to see all earlier marks.
template <std::size_t D>
fcm::ConstrainedMarker make_constraint_marker(const Model& model, const fcm::MeshAssembly<D>& assembly,
                                              const NamedLocationMap& map)
{
    // The marker is indexed by id: the numbering must be 0 .. num_ids - 1 without gaps.
    const fcm::BlockLocationMap& ids = map.get_location_map();
    const std::uint64_t num_ids = ids.num_ids();
    // The emptiness test comes first because max_element returns the end iterator for an empty
    // range, which must not be dereferenced.
    if (ids.begin() != ids.end() && !(*std::max_element(ids.begin(), ids.end()) < num_ids))
    {
        util::assertion_failed("largest < num_ids",
                               "constraining needs the ids 0 .. num_ids - 1 without gaps");
    }
    fcm::ConstrainedMarker marker(num_ids);
    const std::uint64_t p = model.discretization.p;
    const fcm::LocationMapView solids = map.solids_map();
    const std::vector<fcm::AxisBoundaryValue> faces = collect_face_constraints(model);
    if (!faces.empty())
    {
        check_single_mesh(assembly);
        fcm::mark_constrained<D>(assembly.domain(0).sparsity(), p, faces, solids, marker);
    }
    const fcm::LocationMapView rbe2s = map.rbe2s_map();
    for (std::uint64_t k = 0; k < model.rbe2.size(); ++k)
    {
        for (std::uint64_t j = 0; j < 6; ++j)
        {
            if (model.rbe2[k].dof_constrained[j])
            {
                marker.mark_constrained(rbe2s.entry(k, j, 0));
            }
        }
    }
    // Takes the first element whose six support unknowns are all free and fixes exactly those. An
    // element with even one of them already marked is passed over, since fewer than six new
    // constraints would be added there.
    if (model.inertia_relief.has_value())
    {
        const auto support = inertia_relief_support(p);
        bool found = false;
        // The loop condition stops the search at the first hit; going on would fix further
        // elements and over-constrain the body.
        for (std::uint64_t e = 0; e < solids.num_elements() && !found; ++e)
        {
            const util::Span<const std::uint64_t> element = std::as_const(solids).element(e);
            found =
                std::none_of(support.begin(), support.end(),
                             [&](std::uint64_t position) { return marker.constrained(element[position]); });
            if (found)
            {
                for (std::uint64_t position : support)
                {
                    marker.mark_constrained(element[position]);
                }
            }
        }
        // Also reached when there are no elements at all.
        if (!found)
        {
            throw std::runtime_error("could not find an unconstrained element to make the inertia-relief "
                                     "system statically determined");
        }
    }
    return marker;
}

} // namespace

// Accepts the same five types that make_standard_boundary_condition turns into a weak Dirichlet
// condition, elastic supports included.
bool is_dirichlet(const BoundaryConditionDefinition& definition)
{
    if (definition.valueless_by_exception())
    {
        throw std::bad_variant_access();
    }
    return std::holds_alternative<FixedDisplacement>(definition) ||
           std::holds_alternative<FixedTemperature>(definition) ||
           std::holds_alternative<FixedMagneticPotential>(definition) ||
           std::holds_alternative<ElectricPotential>(definition) ||
           std::holds_alternative<ElasticSupportDefinition>(definition);
}

// Conditions on other geometries are skipped. A condition on a face must be one that face_value
// accepts, so a load on a face throws instead of being ignored. The result keeps the model's
// order, and repeated faces stay in it.
std::vector<fcm::AxisBoundaryValue> collect_face_constraints(const Model& model)
{
    std::vector<fcm::AxisBoundaryValue> values;
    for (const BoundaryCondition& condition : model.boundary_conditions)
    {
        const auto* face = std::get_if<BoundaryConditionFace>(&condition.geometry);
        if (face == nullptr)
        {
            continue;
        }
        const double value = face_value(condition.definition);
        const auto [axis, direction] = face_axis(*face);
        values.emplace_back(axis, direction, condition.component, value);
    }
    return values;
}

// Six positions in an element's id list, laid out field by field with n entries each, that block
// rigid motion without straining the body. The first three hold all fields at node 0 and stop
// translation. The others hold field 1 at the end of axis 0, field 2 at the end of axis 1 and
// field 0 at the end of axis 2, each stopping one rotation. This relies on axis 0 running fastest.
// For degree 2, n is 27 and the positions are 0, 27, 54, 29, 60 and 18.
std::array<std::uint64_t, 6> inertia_relief_support(std::uint64_t degree)
{
    const std::uint64_t p = degree;
    const std::uint64_t n = (p + 1) * (p + 1) * (p + 1);
    return {0 * n + 0, 1 * n + 0, 2 * n + 0, 1 * n + p, 2 * n + p * (p + 1), 0 * n + p * (p + 1) * (p + 1)};
}

// The marker is built on the old numbering and has to be complete before any id changes, because
// it is indexed by those ids.
template <std::size_t D>
void strongly_constrain(const Model& model, const fcm::MeshAssembly<D>& assembly, NamedLocationMap& map)
{
    fcm::check_entries(map.get_location_map());
    fcm::ConstrainedMarker marker = make_constraint_marker<D>(model, assembly, map);
    fcm::BlockLocationMap& ids = map.get_location_map();
    // The count must be read before the marker is moved from in the next call.
    ids.set_num_dofs(marker.num_dofs());
    fcm::renumber_free_then_fixed(std::move(marker),
                                  util::Span<std::uint64_t>(ids.begin(), ids.end() - ids.begin()));
}

// Writes at the ids the map holds now, so u must follow the same numbering; after
// strongly_constrain that is the new one. Entries fixed for inertia relief are not written here
// and keep what u already contains.
template <std::size_t D>
void set_constrained_values(const Model& model, const fcm::MeshAssembly<D>& assembly,
                            const NamedLocationMap& map, util::Span<double> u)
{
    const std::vector<fcm::AxisBoundaryValue> faces = collect_face_constraints(model);
    if (!faces.empty())
    {
        check_single_mesh(assembly);
        fcm::set_constrained_values<D>(assembly.domain(0).sparsity(), model.discretization.p, faces,
                                       map.solids_map(), u);
    }
    const fcm::LocationMapView rbe2s = map.rbe2s_map();
    for (std::uint64_t k = 0; k < model.rbe2.size(); ++k)
    {
        for (std::uint64_t j = 0; j < 6; ++j)
        {
            // The same flags decided which ids were marked, so a value is written only for rigid
            // body unknowns that are constrained.
            if (model.rbe2[k].dof_constrained.at(j))
            {
                u[rbe2s.entry(k, j, 0)] = model.rbe2[k].dof_values.at(j);
            }
        }
    }
}

template void strongly_constrain<3>(const Model&, const fcm::MeshAssembly<3>&, NamedLocationMap&);
template void set_constrained_values<3>(const Model&, const fcm::MeshAssembly<3>&, const NamedLocationMap&,
                                        util::Span<double>);

} // namespace quenta::io
