/*
 * Integrates the volume terms of the model and writes them into the global system. assemble_system
 * walks the domains, combines preintegrated stiffness with gravity, and finishes with the RBE2
 * loads and springs; assemble_rhs separately handles the optional source term. Constant loads are
 * preintegrated per voxel, while formulas are evaluated at the quadrature points. Both entry
 * points write through the view passed in, so a complete load vector needs both calls when the
 * model has a source term.
 */
#include "quenta/io/system_assembly.h"

#include "quenta/fcm/boundary_refinement.h"
#include "quenta/fcm/sparsity.h"
#include "quenta/io/boundary_condition_integrators.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/geometry_reference.h"
#include "quenta/io/preintegration.h"
#include "quenta/muparser/parse_to_function.h"
#include "quenta/util/logging.h"
#include "quenta/util/subgrid.h"

namespace quenta::io
{
namespace
{

// The cell quadrature of an element grid and the 1D basis at its points.
struct CellRule
{
    fcm::SplitQuadrature rule;
    fcm::BasisEval table;
};

// The table holds the basis at exactly the points of this rule, so the two must be used as a pair.
// It is built before the rule is moved into the result.
CellRule cell_rule(const Model& model, const fcm::GridGeometry<3>& element_grid,
                   const fcm::BasisFunction& basis)
{
    fcm::SplitQuadrature rule = make_quadrature(model, element_grid.det_j());
    fcm::BasisEval table = fcm::eval_basis_1d(model.discretization.p, rule.r(), basis);
    return {std::move(rule), std::move(table)};
}

// Takes the count of axis 0 for all three axes, so 4 gives {4, 4, 4}. This describes an element
// only where its axes share one voxel count.
fcm::VoxelIjk uniform_voxels(const Model& model)
{
    const std::uint64_t n = model.discretization.n_voxels[0];
    return {n, n, n};
}

// Gives the load in the form it was written in: numbers stay numbers, so they can be
// preintegrated, and texts become functions. A factor of 2 turns {0, 0, -9.81} into {0, 0,
// -19.62}.
BodyLoad compile_load(const array_or_vector& value, double factor)
{
    if (const auto* numbers = std::get_if<std::array<double, 3>>(&value))
    {
        return std::array<double, 3>{factor * (*numbers)[0], factor * (*numbers)[1], factor * (*numbers)[2]};
    }
    std::array<XyzFunction, 3> functions;
    const auto& texts = std::get<std::array<std::string, 3>>(value);
    for (std::size_t c = 0; c < 3; ++c)
    {
        XyzFunction f = compile_xyz_formula(texts[c]);
        // A factor of exactly 1 keeps the compiled formula without a second call layer. Otherwise
        // the wrapper holds f and factor by value, since both are local to this function.
        functions[c] =
            factor == 1.0 ? f : XyzFunction([f, factor](std::vector<double>& x) { return factor * f(x); });
    }
    return functions;
}

// Gravity is an acceleration, so it is multiplied by the domain's density to give a load per
// volume. The index domain must be the one used in model.domains, because at() throws beyond its
// end.
fcm::CellIntegrator make_gravity_integrator(const Model& model, const fcm::GridGeometry<3>& element_grid,
                                            const fcm::BasisFunction& basis, std::uint64_t num_fields,
                                            std::uint64_t domain)
{
    if (!model.gravity.has_value())
    {
        // An empty integrator lets assemble_system call gravity for every element without testing
        // for it.
        return fcm::make_empty_integrator();
    }
    // The generic visitor requires a rho member of each material alternative; a new material
    // without one does not compile.
    const double rho =
        std::visit([](const auto& material) { return material.rho; }, model.domains.at(domain).material);
    const CellRule cell = cell_rule(model, element_grid, basis);
    return make_body_load_integrator(cell.rule, cell.table, num_fields, compile_load(*model.gravity, rho));
}

// Handles the six unknowns of each RBE2 element directly, without integration. Element k of the
// map must match model.rbe2[k], as in add_rbe2_sparsity.
template <typename M>
void assemble_rbe2_loads(const Model& model, const NamedLocationMap& map, fcm::SystemView<M>& target)
{
    const fcm::LocationMapView rbe2s = map.rbe2s_map();
    for (std::uint64_t k = 0; k < model.rbe2.size(); ++k)
    {
        const Rbe2Definition& rbe2 = model.rbe2[k];
        for (std::uint64_t j = 0; j < 6; ++j)
        {
            const std::uint64_t id = rbe2s.entry(k, j, 0);
            if (!rbe2.dof_constrained[j])
            {
                // This assigns rather than adds, so it has to precede the spring term below, which
                // would otherwise be lost. For a constrained unknown the right-hand side is left
                // as it is.
                target.rhs[id] = rbe2.dof_values[j];
            }
            // An elastic constraint acts as a spring towards value: stiffness goes on the diagonal
            // and stiffness times value on the right-hand side. Stiffness 100 and value 0.02 add
            // 100 and 2, so the spring alone would settle at 0.02.
            if (rbe2.dof_elastic_constraints[j].has_value())
            {
                // Only a number is accepted here; std::get throws if the variant holds another
                // alternative.
                const double value = std::get<double>(rbe2.dof_elastic_constraints[j]->value);
                const double stiffness = rbe2.dof_elastic_constraints[j]->stiffness;
                // The diagonal is the first stored entry of its row.
                target.matrix.values[target.matrix.row_offsets[id]] += stiffness;
                target.rhs[id] += stiffness * value;
            }
        }
    }
}

// Shared loop for contributions to the load vector alone. The factory make_integrator is called
// once per domain, because the quadrature depends on the grid of that domain's mesh.
template <typename M>
void assemble_vectors(
    const fcm::MatchingVoxelizations& voxelizations, const fcm::MeshAssembly<3>& assembly,
    const fcm::LocationMapView& view, util::Span<const double> fixed_values, fcm::SystemView<M>& target,
    const std::function<fcm::CellIntegrator(const fcm::SparseGridMesh<3>&)>& make_integrator)
{
    fcm::for_each_domain(voxelizations, assembly, view,
                         [&](std::uint64_t, const util::VoxelDomain<3>& domain,
                             const fcm::SparseGridMesh<3>& mesh, fcm::LocationMapView part)
                         {
                             const fcm::CellIntegrator integrator = make_integrator(mesh);
                             fcm::assemble(
                                 part, fixed_values, target,
                                 [&](std::uint64_t element, util::Span<double>, util::Span<double> vector)
                                 { integrator(domain, mesh, element, vector); });
                         });
}

// The value of a region source as a constant or a function of x, y, z.
std::variant<double, XyzFunction> compile_source_value(const SourceValue& value)
{
    // A number is kept as a number so that the caller can choose the preintegrated path; a
    // function already given is passed on unchanged.
    if (const auto* number = std::get_if<double>(&value))
    {
        return *number;
    }
    if (const auto* text = std::get_if<std::string>(&value))
    {
        return compile_xyz_formula(*text);
    }
    return std::get<XyzFunction>(value);
}

// Loads one component inside the region of each source. Every source gets its own filtered view
// and its own assembly pass, so regions may overlap and each is still integrated separately.
template <typename M, typename Record>
void assemble_region_sources(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                             const fcm::MeshAssembly<3>& assembly, const fcm::LocationMapView& view,
                             const fcm::BasisFunction& basis, util::Span<const double> fixed_values,
                             fcm::SystemView<M>& target, const std::vector<Record>& sources)
{
    const std::uint64_t num_fields = view.num_fields();
    for (const Record& source : sources)
    {
        const std::string id = get_id(source.geometry);
        // Validation only warns: a component past the fields would write past the load blocks.
        if (source.component >= num_fields)
        {
            util::assertion_failed("source.component < num_fields",
                                   "the source term on '" + id + "' loads component " +
                                       std::to_string(source.component) + ", but the analysis has " +
                                       std::to_string(num_fields) + " field(s)");
        }
        // Compiled once per source, outside the domain loop, so a formula is not parsed again for
        // each mesh.
        const std::variant<double, XyzFunction> value = compile_source_value(source.value);
        const std::unique_ptr<util::VoxelDomain<3>> region = to_voxel_domain(source.geometry);
        // The filter below compares voxels of both grids, so the region's grid has to fit that of
        // the voxelizations before it is used.
        util::check_matching_subgrid<3>(voxelizations.grid(), region->grid(), " voxel domain ", id);
        // Restricts the voxels to those that fcm::intersects_active_domain accepts for this
        // region. The predicate holds region and voxelizations by reference, so the filtered view
        // must not be used beyond this loop iteration.
        const fcm::MatchingVoxelizations filtered = fcm::make_filtered_view(
            voxelizations,
            [&voxelizations, &region](const util::VoxelDomain<3>& domain, const fcm::VoxelIjk& ijk)
            { return fcm::intersects_active_domain(voxelizations, domain, ijk, *region); });
        const std::uint64_t component = source.component;
        assemble_vectors<M>(
            filtered, assembly, view, fixed_values, target,
            [&](const fcm::SparseGridMesh<3>& mesh) -> fcm::CellIntegrator
            {
                // Not const, because the formula path below moves both parts into the integrator.
                CellRule cell = cell_rule(model, mesh.grid(), basis);
                if (const auto* number = std::get_if<double>(&value))
                {
                    // A constant needs no evaluation per point: its voxel integrals are computed
                    // once and reused for the voxels of the mesh. The last argument is false for
                    // load vectors here, and true for the matrix in assemble_system.
                    return fcm::make_preintegrated_integrator(
                        preintegrate_constant_rhs(cell.rule, cell.table, component, num_fields, *number),
                        uniform_voxels(model), false);
                }
                const XyzFunction f = std::get<XyzFunction>(value);
                return fcm::make_rhs_integrator(std::move(cell.rule), std::move(cell.table), component,
                                                fcm::make_rhs_integrand(
                                                    [f](const std::array<double, 3>& x)
                                                    {
                                                        // The formula takes its argument as a non-const
                                                        // vector, so each call gets a fresh one and calls
                                                        // share no buffer.
                                                        std::vector<double> xyz{x[0], x[1], x[2]};
                                                        return f(xyz);
                                                    }));
            });
    }
}

} // namespace

// The order of the names fixes the order of the arguments: entry 0 is x, entry 1 is y and entry 2
// is z. Callers fill their vectors in this order.
XyzFunction compile_xyz_formula(const std::string& formula)
{
    return muparser::parse_to_function(formula, {"x", "y", "z"});
}

// Adds up one preintegrated array per loaded field. The arrays are summed entry by entry, so each
// must have the layout for all num_fields, not just for component c. With one field only load[0]
// is used; with zero fields the result is empty.
std::vector<double> preintegrate_body_load(const fcm::SplitQuadrature& rule, const fcm::BasisEval& table,
                                           std::uint64_t num_fields, const std::array<double, 3>& load)
{
    // The load has three entries, so a fourth field would read past its end.
    if (num_fields > 3)
    {
        util::assertion_failed("num_fields <= D", "num_fields exceeds the number of body load components");
    }
    std::vector<double> blocks;
    for (std::uint64_t c = 0; c < num_fields; ++c)
    {
        std::vector<double> component = preintegrate_constant_rhs(rule, table, c, num_fields, load[c]);
        // The first array is taken over whole, which also sets the size; later ones are added to
        // it. For three fields this means one move and two additions.
        if (blocks.empty())
        {
            blocks = std::move(component);
            continue;
        }
        for (std::size_t i = 0; i < blocks.size(); ++i)
        {
            blocks[i] += component[i];
        }
    }
    return blocks;
}

// Chooses between two ways to the same integral: numbers are preintegrated into voxel blocks,
// functions are evaluated at each quadrature point. The table must have been evaluated at the
// points of rule, as cell_rule does.
fcm::CellIntegrator make_body_load_integrator(const fcm::SplitQuadrature& rule, const fcm::BasisEval& table,
                                              std::uint64_t num_fields, const BodyLoad& load)
{
    if (const auto* numbers = std::get_if<std::array<double, 3>>(&load))
    {
        // The number of subdivisions comes from the rule itself, so the voxel layout matches the
        // blocks computed from it.
        const std::uint64_t s = rule.num_breaks();
        return fcm::make_preintegrated_integrator(preintegrate_body_load(rule, table, num_fields, *numbers),
                                                  {s, s, s}, false);
    }
    // The constant path is checked in preintegrate_body_load; this one indexes functions by field
    // and needs its own check.
    if (num_fields > 3)
    {
        util::assertion_failed("num_fields <= D", "num_fields exceeds the number of body load expressions");
    }
    const auto& functions = std::get<std::array<XyzFunction, 3>>(load);
    std::vector<fcm::CellIntegrator> integrators;
    // One integrator is built per field, each loading its component c, and combine makes them
    // callable as one. Functions beyond num_fields are ignored: two fields use entries 0 and 1.
    for (std::uint64_t c = 0; c < num_fields; ++c)
    {
        const XyzFunction f = functions[c];
        integrators.push_back(fcm::make_rhs_integrator(rule, table, c,
                                                       fcm::make_rhs_integrand(
                                                           [f](const std::array<double, 3>& x)
                                                           {
                                                               std::vector<double> xyz{x[0], x[1], x[2]};
                                                               return f(xyz);
                                                           })));
    }
    return fcm::combine(std::move(integrators));
}

// The domain index i selects the material, so the domains of the voxelizations must be in the
// order of model.domains. The matrix blocks are computed once per domain, since they depend on
// material and grid, and are then reused for its elements.
template <std::size_t D, typename M>
void assemble_system(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                     const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map,
                     const fcm::BasisFunction& basis, util::Span<const double> fixed_values,
                     fcm::SystemView<M> target)
{
    const fcm::LocationMapView view = map.solids_map();
    const std::uint64_t num_fields = view.num_fields();
    fcm::for_each_domain(voxelizations, assembly, view,
                         [&](std::uint64_t i, const util::VoxelDomain<3>& domain,
                             const fcm::SparseGridMesh<3>& mesh, fcm::LocationMapView part)
                         {
                             util::Tensor3D blocks =
                                 preintegrate_lhs<3>(model, model.domains.at(i).material, mesh.grid(), basis);
                             const fcm::CellIntegrator matrix = fcm::make_preintegrated_integrator(
                                 std::move(blocks).vector(), model.discretization.n_voxels, true);
                             const fcm::CellIntegrator gravity =
                                 make_gravity_integrator(model, mesh.grid(), basis, num_fields, i);
                             // Matrix and vector of an element are handed over together, so
                             // fixed_values can be taken into account with both at hand.
                             fcm::assemble(part, fixed_values, target,
                                           [&](std::uint64_t element, util::Span<double> element_matrix,
                                               util::Span<double> element_vector)
                                           {
                                               matrix(domain, mesh, element, element_matrix);
                                               gravity(domain, mesh, element, element_vector);
                                           });
                         });
    // Runs after the domain loop because it assigns some right-hand-side entries outright and adds
    // springs to the matrix directly, outside the element assembly.
    assemble_rbe2_loads(model, map, target);
}

// Without a source term the target is left untouched. Gravity is not part of this function;
// assemble_system applies it.
template <std::size_t D, typename M>
void assemble_rhs(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                  const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map,
                  const fcm::BasisFunction& basis, util::Span<const double> fixed_values,
                  fcm::SystemView<M> target)
{
    if (!model.source_term.has_value())
    {
        return;
    }
    const fcm::LocationMapView view = map.solids_map();
    const std::uint64_t num_fields = view.num_fields();
    // Two variants are nested: the outer one selects the kind of source term, the inner one holds
    // either a uniform load or a list of region sources. The generic lambda is compiled for each
    // outer kind, which lets the record type of the list differ.
    std::visit(
        [&](const auto& term)
        {
            if (const auto* uniform = std::get_if<ConstantSource>(&term))
            {
                // Factor 1 uses the source as given, unlike gravity, which is scaled by density.
                // Formulas are compiled here once and shared by the meshes.
                const BodyLoad load = compile_load(*uniform, 1.0);
                assemble_vectors<M>(voxelizations, assembly, view, fixed_values, target,
                                    [&](const fcm::SparseGridMesh<3>& mesh)
                                    {
                                        const CellRule cell = cell_rule(model, mesh.grid(), basis);
                                        return make_body_load_integrator(cell.rule, cell.table, num_fields,
                                                                         load);
                                    });
                return;
            }
            // Index 1 must be the list of region sources in every kind of term, since the lambda
            // picks it by position.
            assemble_region_sources<M>(model, voxelizations, assembly, view, basis, fixed_values, target,
                                       std::get<1>(term));
        },
        *model.source_term);
}

// Definitions live in this source file, so a view over another matrix type needs its own
// instantiation here to link.
template void assemble_system<3, fcm::CRSMatrixBasePtr<1>>(const Model&, const fcm::MatchingVoxelizations&,
                                                           const fcm::MeshAssembly<3>&,
                                                           const NamedLocationMap&, const fcm::BasisFunction&,
                                                           util::Span<const double>,
                                                           fcm::SystemView<fcm::CRSMatrixBasePtr<1>>);
template void assemble_rhs<3, fcm::CRSMatrixBasePtr<1>>(const Model&, const fcm::MatchingVoxelizations&,
                                                        const fcm::MeshAssembly<3>&, const NamedLocationMap&,
                                                        const fcm::BasisFunction&, util::Span<const double>,
                                                        fcm::SystemView<fcm::CRSMatrixBasePtr<1>>);

} // namespace quenta::io
