/*
 * Gives the model records an operator== so that tests can tell whether a record came back
 * unchanged from JSON. Most operators come from one macro that compares a list of members, and
 * records with nothing to compare get one that returns true. Density fields and source terms have
 * operators of their own, because they can hold functions, which have no equality. Larger records
 * compare through the operators of the records inside them, up to Model and MultiPhysicsModel, so
 * a member left out of a small record's list also goes unnoticed in the large ones.
 */
#pragma once

// Equality of the model records, for the tests only: the records themselves carry none. Density
// fields compare by their numbers, id and whether they are resolved (their inside tests cannot be
// compared).

#include "quenta/io/boundary_values.h"
#include "quenta/io/domain.h"
#include "quenta/io/model.h"
#include "quenta/io/postprocessing.h"
#include "quenta/io/solver_records.h"

#include <tuple>

namespace quenta::io
{

inline bool operator==(const Denfield& a, const Denfield& b)
{
    // std::tie takes references to existing members, so the results of is_resolved, which are
    // temporaries, have to be compared outside the tuples.
    return std::tie(a.origin, a.lengths, a.num_voxels, a.id) ==
               std::tie(b.origin, b.lengths, b.num_voxels, b.id) &&
           is_resolved(a) == is_resolved(b);
}

// The listed members are written as r.member because the lambda's parameter is named r. A member
// that is not listed is ignored without any warning, so a new field must be added to its list or a
// round trip could lose it and still pass. The operators stand in the records' own namespace so
// that std::tuple, std::optional and std::vector find them by argument-dependent lookup.
#define QUENTA_TEST_EQUALITY(Type, ...)                                                                      \
    inline bool operator==(const Type& a, const Type& b)                                                     \
    {                                                                                                        \
        auto members = [](const Type& r) { return std::tie(__VA_ARGS__); };                                  \
        return members(a) == members(b);                                                                     \
    }

// Records without members still need an operator, since a std::variant can be compared only if all
// its alternatives can.
#define QUENTA_TEST_EMPTY_EQUALITY(Type)                                                                     \
    inline bool operator==(const Type&, const Type&)                                                         \
    {                                                                                                        \
        return true;                                                                                         \
    }

// Numbers compare exactly, with no tolerance: a tolerance of 1e-9 has to come back as the very
// same double.
QUENTA_TEST_EQUALITY(PardisoSolver, r.core_mode)
QUENTA_TEST_EQUALITY(DCGSolver, r.tolerance, r.max_iterations)
QUENTA_TEST_EQUALITY(Solver, r.method)
QUENTA_TEST_EQUALITY(SolverSettings, r.num_threads, r.mkl_num_threads, r.igl_num_threads)
QUENTA_TEST_EQUALITY(Discretization, r.alpha, r.n_elements, r.n_voxels, r.p)
QUENTA_TEST_EQUALITY(CoordinateSystem, r.axis_0, r.axis_1, r.axis_2)

QUENTA_TEST_EQUALITY(LinearElasticDefinition, r.E, r.nu, r.rho, r.formula)
QUENTA_TEST_EQUALITY(HeatConductionDefinition, r.kappa, r.rho, r.formula)
QUENTA_TEST_EQUALITY(MagnetoStaticDefinition, r.mu, r.rho, r.formula)
QUENTA_TEST_EQUALITY(SteadyCurrentDefinition, r.conductivity, r.rho, r.formula)
QUENTA_TEST_EQUALITY(Domain, r.segmentation, r.geometry, r.material)

QUENTA_TEST_EQUALITY(ElasticSupportDefinition, r.value, r.stiffness)
QUENTA_TEST_EQUALITY(FixedDisplacement, r.displacement)
QUENTA_TEST_EQUALITY(FixedTemperature, r.temperature)
QUENTA_TEST_EQUALITY(FixedMagneticPotential, r.magnetic_potential_field)
QUENTA_TEST_EQUALITY(ElectricPotential, r.electric_potential)
QUENTA_TEST_EQUALITY(ForcePerUnitVolume, r.force_per_unit_volume)
QUENTA_TEST_EQUALITY(TotalForce, r.total_force)
QUENTA_TEST_EQUALITY(NormalFluxPerUnitArea, r.normal_flux_per_unit_area)
QUENTA_TEST_EQUALITY(TotalNormalFlux, r.total_normal_flux)
QUENTA_TEST_EQUALITY(TotalNormalCurrent, r.total_normal_current)
QUENTA_TEST_EQUALITY(NormalCurrentDensity, r.normal_current_per_unit_area)
QUENTA_TEST_EQUALITY(PressureDensity, r.pressure_density)
QUENTA_TEST_EQUALITY(PenaltyMethod, r.penalty)
QUENTA_TEST_EQUALITY(NitscheMethod, r.stabilization)
QUENTA_TEST_EQUALITY(DofConstraint, r.value)
QUENTA_TEST_EQUALITY(FreeOrConstrained, r.constraint)
QUENTA_TEST_EQUALITY(ExternalRegionSurface, r.seed_point, r.extra_boundary)

QUENTA_TEST_EMPTY_EQUALITY(DomainPostprocessing)
QUENTA_TEST_EMPTY_EQUALITY(DebugVoxelization)
QUENTA_TEST_EMPTY_EQUALITY(RangesPostprocessing)
QUENTA_TEST_EMPTY_EQUALITY(DomainIntegralPostprocessing)
QUENTA_TEST_EMPTY_EQUALITY(InertiaRelief)
QUENTA_TEST_EQUALITY(GeometryPathPostprocessing, r.path)
QUENTA_TEST_EQUALITY(VoxelPostprocessing, r.stride)
QUENTA_TEST_EQUALITY(ProbePostprocessing, r.points, r.domain)
QUENTA_TEST_EQUALITY(SolutionFile, r.path)
QUENTA_TEST_EQUALITY(PostprocessingEntity, r.name, r.fields, r.definition)

QUENTA_TEST_EQUALITY(BoundaryCondition, r.geometry, r.component, r.definition)
QUENTA_TEST_EQUALITY(CouplingDefinition, r.domain_1, r.domain_2, r.interface_path, r.fields)
QUENTA_TEST_EQUALITY(Rbe2Definition, r.location, r.domain, r.interface_path, r.dof_constrained, r.dof_values,
                     r.dof_elastic_constraints, r.id, r.coordinate_system, r.constrain_method)

// Function values compare equal to nothing.
inline bool same_source_value(const SourceValue& a, const SourceValue& b)
{
    // Testing a alone for index 2 is enough, as the indices are already known to be equal. A
    // function value is therefore unequal even to itself.
    if (a.index() != b.index() || a.index() == 2)
        return false;
    // Both values hold the same alternative here, so std::get reads the one that is present. A
    // further alternative would need its own branch, because std::get<1> throws on it.
    return a.index() == 0 ? std::get<0>(a) == std::get<0>(b) : std::get<1>(a) == std::get<1>(b);
}

// The value goes through same_source_value instead of the tuple, so a source term holding a
// function makes the whole Model compare unequal, even to its own copy.
#define QUENTA_TEST_SOURCE_EQUALITY(Type)                                                                    \
    inline bool operator==(const Type& a, const Type& b)                                                     \
    {                                                                                                        \
        return a.geometry == b.geometry && a.component == b.component &&                                     \
               same_source_value(a.value, b.value);                                                          \
    }
QUENTA_TEST_SOURCE_EQUALITY(BodyForce)
QUENTA_TEST_SOURCE_EQUALITY(HeatSource)
QUENTA_TEST_SOURCE_EQUALITY(CurrentDensity)
#undef QUENTA_TEST_SOURCE_EQUALITY

// All but the preset group, which is never written.
QUENTA_TEST_EQUALITY(Model, r.type, r.discretization, r.domains, r.gravity, r.source_term,
                     r.boundary_conditions, r.postprocessing_entities, r.couplings, r.rbe2, r.inertia_relief,
                     r.settings, r.solver)
QUENTA_TEST_EQUALITY(ElectroMagnetoStatics, r.steady_currents_model, r.magnetostatic_model)
QUENTA_TEST_EQUALITY(MultiPhysicsModel, r.type, r.problem)

#undef QUENTA_TEST_EQUALITY
#undef QUENTA_TEST_EMPTY_EQUALITY

} // namespace quenta::io

// The JSON of a record through the library's conversions, and back.
template <typename T> T round_trip(const T& record)
{
    // The JSON value stays in memory and is not turned into text, so number formatting and string
    // escaping play no part here.
    return nlohmann::json(record).get<T>();
}
