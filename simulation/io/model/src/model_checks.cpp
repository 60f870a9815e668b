#include "quenta/io/model_checks.h"

#include "quenta/io/geometry_reference.h"
#include "quenta/io/model.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"
#include "quenta/util/tolerance.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace quenta::io
{
namespace
{

constexpr double eps = util::default_eps<double>();

std::uint64_t num_fields_of(AnalysisType type)
{
    switch (type)
    {
    case AnalysisType::LINEAR_ELASTIC:
    case AnalysisType::MAGNETO_STATIC:
        return 3;
    case AnalysisType::THERMAL:
    case AnalysisType::ELECTRICAL:
        return 1;
    default:
        throw std::runtime_error("invalid analysis type encountered");
    }
}

// A soft check: the failed condition at warning level on the developer log, the message as a
// warning on the user log.
void warn(bool ok, std::string_view condition, const std::string& message)
{
    if (!ok)
    {
        util::assertion_warning(condition, message);
    }
}

void require(bool ok, std::string_view condition, const std::string& message)
{
    if (!ok)
    {
        util::assertion_failed(condition, message);
    }
}

// A double as printf's "%f" writes it.
std::string fixed(double value)
{
    return fmt::format("{:f}", value);
}

bool has_domain(const Model& model, const std::string& id)
{
    return std::any_of(model.domains.begin(), model.domains.end(),
                       [&](const Domain& domain) { return get_id(domain.geometry) == id; });
}

bool is_fixed_solution(const BoundaryConditionDefinition& definition)
{
    return std::holds_alternative<FixedDisplacement>(definition) ||
           std::holds_alternative<FixedTemperature>(definition) ||
           std::holds_alternative<FixedMagneticPotential>(definition) ||
           std::holds_alternative<ElectricPotential>(definition) ||
           std::holds_alternative<ElasticSupportDefinition>(definition);
}

// The numbers a boundary value holds (formulas are not numbers).
std::vector<double> numbers_of(const BoundaryConditionDefinition& definition)
{
    std::vector<double> numbers;
    const auto add = [&](const number_or_formula& value)
    {
        if (const auto* number = std::get_if<double>(&value))
        {
            numbers.push_back(*number);
        }
    };
    std::visit(
        [&](const auto& value)
        {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, PressureDensity>)
            {
                numbers.push_back(value.pressure_density);
            }
            else if constexpr (std::is_same_v<T, ElasticSupportDefinition>)
            {
                add(value.value);
                numbers.push_back(value.stiffness);
            }
            else
            {
                // Every other kind holds one number_or_formula as its only member.
                const auto& [member] = value;
                add(member);
            }
        },
        definition);
    return numbers;
}

// Material checks of one kind: type match (hard: the element blocks would not fit the fields),
// main coefficient and density (zero warns, non-finite fails).
template <typename Record>
void check_material_record(const Model& model, const Domain& domain, const Record& material,
                           AnalysisType type, std::string_view type_condition, const std::string& mismatch,
                           double coefficient, std::string_view coefficient_condition,
                           const std::string& label, std::string_view density_condition)
{
    require(model.type == type, type_condition, mismatch + "\"" + get_id(domain.geometry) + "\"");
    const auto check = [](double value, std::string_view condition, const std::string& message)
    {
        require(std::isfinite(value), condition, message);
        warn(!util::is_zero(value, eps), condition, message);
    };
    check(coefficient, coefficient_condition, label + util::stringify(coefficient) + " is invalid");
    check(material.rho, density_condition,
          "Material density " + util::stringify(material.rho) + " is invalid");
}

} // namespace

void check_finite(double value, const std::string& message)
{
    warn(std::isfinite(value), "std::isfinite( value )", message + " [" + fixed(value) + "]");
}

void check_zero_or_positive(double value, const std::string& message)
{
    warn(util::is_zero(value, eps) || value > 0, "util::is_zero( value ) or value > 0",
         message + " [" + fixed(value) + "]");
}

void check_positive(double value, const std::string& message)
{
    warn(!util::is_zero(value, eps) && value > 0, "not util::is_zero( value ) and value > 0",
         message + " [" + fixed(value) + "]");
}

void check_positive(std::uint64_t value, const std::string& message)
{
    warn(value > 0, "value > 0", message + " [" + std::to_string(value) + "]");
}

void check_analysis_type(const Model& model)
{
    warn(model.type != AnalysisType::INVALID, "model.type != AnalysisType::INVALID",
         "Invalid analysis type specified!");
    for (std::size_t k = 0; k < model.postprocessing_entities.size(); ++k)
    {
        const auto& fields = model.postprocessing_entities[k].fields;
        for (std::size_t i = 0; i < fields.size(); ++i)
        {
            warn(fields[i] != Field::INVALID, "field != Field::INVALID",
                 "Postprocessing entity " + std::to_string(k) + " has an invalid field defined at position " +
                     std::to_string(i));
        }
    }
}

void check_domains(const Model& model)
{
    for (const Domain& domain : model.domains)
    {
        const std::string id = get_id(domain.geometry);
        std::size_t repetitions = 0;
        for (const Domain& other : model.domains)
        {
            const std::string other_id = get_id(other.geometry);
            warn(!other_id.empty(), "not get_id( i.geometry ).empty()", "One of the domains has empty id ");
            repetitions += other_id == id ? 1 : 0;
        }
        warn(repetitions == 1, "repetitions == 1",
             "The domain id: " + id + " has been used for " + std::to_string(repetitions) +
                 " different domains.");
    }
}

std::vector<std::uint8_t> coupled_fields(const Model& model)
{
    switch (static_cast<std::int32_t>(model.type))
    {
    case 0:
    case 1:
    case 2:
        return {0, 1, 2};
    case 3:
    case 4:
        return {0};
    default:
        return {};
    }
}

void check_couplings(const Model& model)
{
    const std::vector<std::uint8_t> expected = coupled_fields(model);
    for (const CouplingDefinition& coupling : model.couplings)
    {
        require(has_domain(model, coupling.domain_1), "has_domain( coupling.domain_1 )",
                "Domain " + coupling.domain_1 + " in coupling definition does not match any domain id");
        require(has_domain(model, coupling.domain_2), "has_domain( coupling.domain_2 )",
                "Domain " + coupling.domain_2 + " in coupling definition does not match any domain id");
        require(coupling.fields.empty() || coupling.fields == expected, "coupled_fields == coupling.fields",
                "The fields chosen for the coupling of domain " + coupling.domain_1 + " to domain " +
                    coupling.domain_2 + " are invalid. For the specified simulation type they must be " +
                    std::to_string(expected.size()) + " separated fields in sorted order.");
    }
}

std::uint64_t min_dirichlet_conditions(const Model& model)
{
    switch (model.type)
    {
    case AnalysisType::LINEAR_ELASTIC:
        return 3;
    case AnalysisType::MAGNETO_STATIC:
        return 0;
    case AnalysisType::THERMAL:
    case AnalysisType::ELECTRICAL:
        return 1;
    default:
        throw std::runtime_error(" Model type unknown.");
    }
}

void check_boundary_conditions(const Model& model)
{
    const auto& conditions = model.boundary_conditions;
    for (std::size_t j = 0; j < conditions.size(); ++j)
    {
        if (const auto* face = std::get_if<BoundaryConditionFace>(&conditions[j].geometry))
        {
            require(*face != BoundaryConditionFace::INVALID,
                    "std::get<BoundaryConditionFace>( bc.geometry ) != BoundaryConditionFace::INVALID",
                    "Invalid face type specified for boundary condition " + std::to_string(j));
        }
    }
    const std::uint64_t num_fields = num_fields_of(model.type);
    for (std::size_t j = 0; j < conditions.size(); ++j)
    {
        require(static_cast<std::uint64_t>(conditions[j].component) < num_fields,
                "static_cast<size_t>( bc.component ) < num_fields",
                " Boundary condition " + std::to_string(j) + ": component number is out of range.");
        // A non-finite value would be solved into NaN and reported as a success.
        for (double number : numbers_of(conditions[j].definition))
        {
            require(std::isfinite(number), "std::isfinite( value )",
                    "Boundary condition " + std::to_string(j) + " has a value that is not finite [" +
                        util::stringify(number) + "]");
        }
    }
    const std::uint64_t m = min_dirichlet_conditions(model);
    const bool relief = model.inertia_relief.has_value();
    for (std::uint64_t i = 0; i < m; ++i)
    {
        const bool solid_constrained =
            std::any_of(conditions.begin(), conditions.end(),
                        [&](const BoundaryCondition& bc)
                        { return is_fixed_solution(bc.definition) && bc.component == i; });
        const auto rbe2_holds = [&](std::uint64_t direction)
        {
            return std::any_of(model.rbe2.begin(), model.rbe2.end(),
                               [&](const Rbe2Definition& rbe2) {
                                   return rbe2.dof_constrained[direction] ||
                                          rbe2.dof_elastic_constraints[direction].has_value();
                               });
        };
        const bool rbe2_displacement_constrained = rbe2_holds(i);
        const bool rbe2_rotation_constrained = rbe2_holds(i + 3);
        if (!relief)
        {
            warn(solid_constrained || rbe2_displacement_constrained,
                 "model.inertia_relief.has_value() or solid_constrained or rbe2_displacement_constrained",
                 "No fixed-solution boundary condition is defined for the solution component " +
                     std::to_string(i) + ". Fix a solution value to make the problem solvable.");
        }
        else
        {
            require(!(solid_constrained || rbe2_displacement_constrained || rbe2_rotation_constrained),
                    "not( model.inertia_relief.has_value() and ( solid_constrained or "
                    "rbe2_displacement_constrained "
                    "or rbe2_rotation_constrained ) )",
                    "Inertia relief is not implemented for partially-constrained systems");
        }
    }
    const auto has_elastic_support_formula = [](const std::optional<ElasticSupportDefinition>& support)
    { return support.has_value() && !std::holds_alternative<double>(support->value); };
    require(std::ranges::none_of(
                model.rbe2, [&](const Rbe2Definition& bc)
                { return std::ranges::any_of(bc.dof_elastic_constraints, has_elastic_support_formula); }),
            "std::ranges::none_of( model.rbe2, [&]( const Rbe2Definition& bc ) { return std::ranges::any_of( "
            "bc.dof_elastic_constraints, has_elastic_support_formula ); } )",
            "elastic support for RBE2 kinematic point is implemented only for constant prescribed values");
}

void check_material(const Model& model)
{
    for (const Domain& domain : model.domains)
    {
        std::visit(
            [&](const auto& material)
            {
                using T = std::decay_t<decltype(material)>;
                if constexpr (std::is_same_v<T, LinearElasticDefinition>)
                {
                    check_material_record(
                        model, domain, material, AnalysisType::LINEAR_ELASTIC,
                        "model.type == AnalysisType::LINEAR_ELASTIC",
                        "The simulation type mismatches the material (elastic) assigned to domain ",
                        material.E, "not util::is_zero( material_e.E ) and std::isfinite( material_e.E )",
                        "Material Young's modulus ",
                        "not util::is_zero( material_e.rho ) and std::isfinite( material_e.rho )");
                    const std::string_view condition =
                        "std::isfinite( material_e.nu ) and util::in_range( "
                        "material_e.nu, 0.0, 0.5, util::default_eps<double>() )";
                    const std::string message =
                        "Material Poisson coefficient " + util::stringify(material.nu) + " is invalid";
                    require(std::isfinite(material.nu), condition, message);
                    warn(util::in_range(material.nu, 0.0, 0.5, eps), condition, message);
                    // The elastic law divides by 1 - 2ν: an incompressible material has no stiffness
                    // matrix of this form.
                    require(!util::is_zero(1.0 - 2.0 * material.nu, eps), "not util::is_zero( 1 - 2 * nu )",
                            message + ": a Poisson coefficient of 0.5 (incompressible) cannot be solved");
                }
                else if constexpr (std::is_same_v<T, HeatConductionDefinition>)
                {
                    check_material_record(
                        model, domain, material, AnalysisType::THERMAL, "model.type == AnalysisType::THERMAL",
                        "The simulation type mismatches the material (heat conduction) assigned to domain ",
                        material.kappa,
                        "not util::is_zero( material_h.kappa ) and std::isfinite( material_h.kappa )",
                        "Material thermal conductivity coefficient ",
                        "not util::is_zero( material_h.rho ) and std::isfinite( material_h.rho )");
                }
                else if constexpr (std::is_same_v<T, MagnetoStaticDefinition>)
                {
                    check_material_record(
                        model, domain, material, AnalysisType::MAGNETO_STATIC,
                        "model.type == AnalysisType::MAGNETO_STATIC",
                        "The simulation type mismatches the material (magnetic) assigned to domain ",
                        material.mu, "not util::is_zero( material_m.mu ) and std::isfinite( material_m.mu )",
                        "Material magnetic permeability coefficient ",
                        "not util::is_zero( material_m.rho ) and std::isfinite( material_m.rho )");
                }
                else
                {
                    check_material_record(
                        model, domain, material, AnalysisType::ELECTRICAL,
                        "model.type == AnalysisType::ELECTRICAL",
                        "The simulation type mismatches the material (steady currents) assigned to domain ",
                        material.conductivity,
                        "not util::is_zero( material_steady_current.conductivity ) and std::isfinite( "
                        "material_steady_current.conductivity )",
                        "Material conductivity coefficient ",
                        "not util::is_zero( material_steady_current.rho ) and std::isfinite( "
                        "material_steady_current.rho )");
                }
            },
            domain.material);
    }
}

void check_constant_source(std::uint64_t num_fields, const std::array<double, 3>& values)
{
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(num_fields, 3); ++i)
    {
        require(std::isfinite(values[i]), "std::isfinite( constant_source.at( index ) )",
                util::stringify(values[i]) + " is not a valid source term value");
    }
    if (num_fields < 3)
    {
        util::dev_log().warn("only the first {} source term components (out of {}) will be applied",
                             num_fields, 3);
    }
}

void check_model_source_term(const Model& model, std::uint64_t num_fields)
{
    const SourceTerms& term = *model.source_term;
    const char* kinds[] = {"body force", "heat source", "current density"};
    const AnalysisType fitting[] = {AnalysisType::LINEAR_ELASTIC, AnalysisType::THERMAL,
                                    AnalysisType::MAGNETO_STATIC};
    warn(model.type == fitting[term.index()], "model.type matches the source term",
         std::string("The ") + kinds[term.index()] + " source term does not fit the simulation type");
    std::visit(
        [&](const auto& source)
        {
            if (const auto* constant = std::get_if<ConstantSource>(&source))
            {
                if (const auto* numbers = std::get_if<std::array<double, 3>>(constant))
                {
                    check_constant_source(num_fields, *numbers);
                }
                return;
            }
            const auto& list = std::get<1>(source);
            using Record = typename std::decay_t<decltype(list)>::value_type;
            if constexpr (std::is_same_v<Record, BodyForce>)
            {
                throw std::runtime_error("body forces on subdomains are not available yet");
            }
            else if constexpr (std::is_same_v<Record, HeatSource>)
            {
                throw std::runtime_error("heat sources on subdomains are not available yet");
            }
            else
            {
                for (const Record& record : list)
                {
                    const std::string id = get_id(record.geometry);
                    if (const auto* value = std::get_if<double>(&record.value))
                    {
                        require(std::isfinite(*value), "std::isfinite( value )",
                                util::stringify(*value) +
                                    " is not a valid value for a source term on the geometry '" + id + "'");
                    }
                    // A component past the fields would write past the load blocks.
                    require(record.component < num_fields, "source.component < num_fields",
                            "the source term on '" + id + "' loads component " +
                                std::to_string(record.component) + ", but the analysis has " +
                                std::to_string(num_fields) + " field(s)");
                }
            }
        },
        term);
}

void check_discretization(const Model& model)
{
    const Discretization& d = model.discretization;
    warn(std::isfinite(d.alpha) && d.alpha >= 0.0,
         "std::isfinite( model.discretization.alpha ) and model.discretization.alpha >= 0.0",
         util::stringify(d.alpha) + " is not a invalid value for alpha");
    const char* axes[] = {"X", "Y", "Z"};
    if (d.n_elements.has_value())
    {
        const char* conditions[] = {
            "not model.discretization.n_elements or model.discretization.n_elements.value()[0] > 0",
            "not model.discretization.n_elements or model.discretization.n_elements.value()[1] > 0",
            "not model.discretization.n_elements or model.discretization.n_elements.value()[2] > 0"};
        for (std::size_t i = 0; i < 3; ++i)
        {
            warn((*d.n_elements)[i] > 0, conditions[i],
                 std::to_string((*d.n_elements)[i]) + " is an invalid number of elements along " + axes[i] +
                     " direction. The value must be non-zero positive.");
        }
    }
    // The cell quadrature splits elements into n_voxels parts per axis, one rule for all axes: a
    // zero count divides by zero, unequal counts misplace the voxel blocks.
    const char* conditions[] = {"model.discretization.n_voxels[0] > 0",
                                "model.discretization.n_voxels[1] > 0",
                                "model.discretization.n_voxels[2] > 0"};
    for (std::size_t i = 0; i < 3; ++i)
    {
        require(d.n_voxels[i] > 0, conditions[i],
                std::to_string(d.n_voxels[i]) + " is an invalid number of voxels along " + axes[i] +
                    " direction. The value must be non-zero positive.");
    }
    require(d.n_voxels[0] == d.n_voxels[1] && d.n_voxels[0] == d.n_voxels[2],
            "n_voxels[0] == n_voxels[1] && n_voxels[0] == n_voxels[2]",
            "the cell quadrature needs equal voxel counts per element on all axes, but n_voxels is " +
                util::to_log_str(d.n_voxels));
}

namespace
{

// a * b, or the largest value when it overflows.
std::uint64_t saturated_product(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint64_t grid_cells(const Discretization& d)
{
    const std::array<std::uint64_t, 3>& n = d.n_elements.value();
    return saturated_product(saturated_product(n[0], n[1]), n[2]);
}

std::uint64_t voxels_per_cell(const Discretization& d)
{
    return saturated_product(saturated_product(d.n_voxels[0], d.n_voxels[1]), d.n_voxels[2]);
}

std::uint64_t dofs_per_cell(const Model& model)
{
    const std::uint64_t per_axis = saturated_sum(model.discretization.p, 1);
    return saturated_product(num_fields_of(model.type),
                             saturated_product(saturated_product(per_axis, per_axis), per_axis));
}

std::string gigabytes(std::uint64_t bytes)
{
    return fmt::format("{:.1f} GB", static_cast<double>(bytes) / 1e9);
}

} // namespace

std::uint64_t estimate_solve_bytes(const Model& model, std::uint64_t filled_cells)
{
    const Discretization& d = model.discretization;
    const std::uint64_t cells = grid_cells(d);
    const std::uint64_t voxels = saturated_product(cells, voxels_per_cell(d));
    const std::uint64_t dofs = dofs_per_cell(model);
    // Per filled cell: a location map entry (8 bytes) and a sparsity row (32 bytes) for each
    // of its dofs, and of its dofs x dofs matrix entries at least one in sixteen kept (a pair
    // of dofs is shared by at most eight cells, and the upper half is stored) at a value and
    // a column (16 bytes).
    const std::uint64_t per_filled_cell =
        saturated_sum(saturated_product(dofs, 40), saturated_product(dofs, dofs));
    return saturated_sum(saturated_sum(saturated_product(voxels, 16), saturated_product(cells, 8)),
                         saturated_product(filled_cells, per_filled_cell));
}

void check_solve_fits(const Model& model, std::uint64_t filled_cells, std::uint64_t memory_bytes)
{
    const std::uint64_t bytes = estimate_solve_bytes(model, filled_cells);
    if (bytes <= memory_bytes)
    {
        return;
    }
    const Discretization& d = model.discretization;
    const std::array<std::uint64_t, 3>& n = d.n_elements.value();
    util::assertion_failed(
        "estimate_solve_bytes( model ) <= installed memory",
        fmt::format("the model needs at least {} of memory, more than the {} installed: {} x {} x {} cells "
                    "of {} x {} x {} voxels, {} of them with material, of {} degrees of freedom each "
                    "(degree {}); lower n_elements, n_voxels or p",
                    gigabytes(bytes), gigabytes(memory_bytes), n[0], n[1], n[2], d.n_voxels[0], d.n_voxels[1],
                    d.n_voxels[2], filled_cells, dofs_per_cell(model), d.p));
}

void check_settings(const SolverSettings& settings)
{
    if (settings.igl_num_threads)
    {
        check_positive(*settings.igl_num_threads, "igl num threads is not positive");
    }
    if (settings.mkl_num_threads)
    {
        check_positive(*settings.mkl_num_threads, "mkl num threads is not positive");
    }
    if (settings.num_threads)
    {
        check_positive(*settings.num_threads, "num threads is not positive");
    }
}

void check_settings(const Model&, const SolverSettings& settings)
{
    check_settings(settings);
}

void check_solver(const DCGSolver& solver)
{
    check_finite(solver.tolerance, "conjugate gradient tolerance is not finite");
    check_zero_or_positive(solver.tolerance, "conjugate gradient tolerance is not positive");
    warn(solver.max_iterations > 0, "solver.max_iterations > 0",
         "conjugate gradient maximum number of iteration is not positive [" +
             std::to_string(solver.max_iterations) + "]");
}

void check_solver(const Model&, const DCGSolver& solver)
{
    check_solver(solver);
}

void check_solver(const PardisoSolver& solver)
{
    if (solver.core_mode == PardisoSolver::CoreMode::Invalid)
    {
        const auto text = [](PardisoSolver::CoreMode mode) { return nlohmann::json(mode).dump(); };
        util::assertion_failed(
            "solver.core_mode != PardisoSolver::CoreMode::Invalid",
            "invalid option entered for Intel MKL Pardiso solver core mode (valid options are " +
                text(PardisoSolver::CoreMode::MemoryOnly) + ", " +
                text(PardisoSolver::CoreMode::MemoryDiskHybrid) + ", " +
                text(PardisoSolver::CoreMode::DiskMostly) + ")");
    }
}

void check_solver(const Model&, const PardisoSolver& solver)
{
    check_solver(solver);
}

void check_constrain_method(const ConstrainMethod& method)
{
    if (const auto* penalty = std::get_if<PenaltyMethod>(&method))
    {
        check_finite(penalty->penalty, "penalty parameter is not finite");
        check_positive(penalty->penalty, "penalty parameter is not positive");
        return;
    }
    const double stabilization = std::get<NitscheMethod>(method).stabilization;
    check_finite(stabilization, "stabilization parameter is not finite");
    check_positive(stabilization, "stabilization parameter is not positive");
}

void check_coordinate_system(const CoordinateSystem& system)
{
    for (double value : system.axis_0)
        check_finite(value, "kinematic point axis0 is not finite");
    for (double value : system.axis_1)
        check_finite(value, "kinematic point axis1 is not finite");
    for (double value : system.axis_2)
        check_finite(value, "kinematic point axis2 is not finite");
}

void check_rbe2(const Model& model, const Rbe2Definition& rbe2)
{
    if (model.type != AnalysisType::LINEAR_ELASTIC)
    {
        util::dev_log().warn("failed assertion: {:s}", "model.type == AnalysisType::LINEAR_ELASTIC");
        util::user_log().warn("RBE2 element is defined only for elastic simulations");
    }
    for (double value : rbe2.location)
        check_finite(value, "kinematic point position is not finite");
    for (std::size_t k = 0; k < 3; ++k)
        check_finite(rbe2.dof_values[k], "kinematic point displacement or force values are not finite");
    for (std::size_t k = 3; k < 6; ++k)
        check_finite(rbe2.dof_values[k], "kinematic point rotation or moment values are not finite");
    check_constrain_method(rbe2.constrain_method);
    check_coordinate_system(rbe2.coordinate_system);
    for (const auto& support : rbe2.dof_elastic_constraints)
    {
        if (support.has_value())
        {
            check_finite(support->stiffness, "elastic support stiffness is not finite");
            check_positive(support->stiffness, "elastic support stiffness is not positive");
        }
    }
}

void validate(const Model& model)
{
    check_analysis_type(model);
    check_domains(model);
    check_couplings(model);
    check_boundary_conditions(model);
    check_material(model);
    if (model.source_term.has_value())
    {
        check_model_source_term(model, num_fields_of(model.type));
    }
    check_discretization(model);
    if (model.gravity.has_value())
    {
        if (const auto* numbers = std::get_if<std::array<double, 3>>(&*model.gravity))
        {
            // A non-finite load is solved into NaN and reported as a success.
            for (double value : *numbers)
            {
                require(std::isfinite(value), "std::isfinite( value )",
                        "gravity is not finite [" + fixed(value) + "]");
            }
        }
    }
    check_settings(model, model.settings);
    std::visit([&](const auto& solver) { check_solver(model, solver); }, model.solver.method);
    for (const Rbe2Definition& rbe2 : model.rbe2)
    {
        check_rbe2(model, rbe2);
    }
}

} // namespace quenta::io
