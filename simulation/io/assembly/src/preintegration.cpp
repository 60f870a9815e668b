/*
 * Integrates element matrices, result operators and mass matrices once per voxel block of a
 * reference element. make_quadrature builds the split rule, an integrand is built from the
 * material's constants, the Jacobian and the basis evaluator, and to_blocks integrates it into a
 * tensor of equally sized matrices. The preintegrate_lhs overloads form a chain: from model to
 * material variant, to the concrete record, to the finished integrand. The mass functions bypass
 * that chain and write into a flat, zeroed vector.
 */
#include "quenta/io/preintegration.h"

#include "quenta/io/integration_loops.h"
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <stdexcept>
#include <variant>

namespace quenta::io
{

namespace
{

// The integration returns one flat run of values, and the evaluator's own row and column counts
// cut it into matrices. Eight blocks of 24 by 24, for example, are 4608 values. The evaluator is
// passed on as an lvalue, so a temporary given by the caller stays alive until the integration is
// done.
template <typename Evaluator>
util::Tensor3D to_blocks(const fcm::SplitQuadrature& quadrature, Evaluator&& evaluator)
{
    const std::uint64_t rows = evaluator.num_rows();
    const std::uint64_t cols = evaluator.num_cols();
    return util::Tensor3D(fcm::matrixwise_preintegrate_lhs(quadrature, evaluator), rows, cols);
}

// Gives up the tensor for its flat values. The row and column counts are lost here, so whoever
// reads the vector has to know them from elsewhere.
std::vector<double> to_vector(util::Tensor3D&& tensor)
{
    return std::move(tensor).vector();
}

} // namespace

fcm::SplitQuadrature make_quadrature(const Model& model, double scale)
{
    const Discretization& discretization = model.discretization;
    const auto& n_voxels = discretization.n_voxels;
    // One block per voxel of an element: a rule that splits every axis into n_voxels[0] parts
    // matches the element's voxels only when the three counts agree.
    if (!(n_voxels[0] == n_voxels[1] && n_voxels[0] == n_voxels[2]))
    {
        util::assertion_failed(
            "n_voxels[0] == n_voxels[1] && n_voxels[0] == n_voxels[2]",
            util::stringify("the cell quadrature needs equal voxel counts per element on all "
                            "axes, but n_voxels is ",
                            util::to_log_str(n_voxels)));
    }
    // p + 1 Gauss points per axis integrate polynomials up to degree 2p + 1 exactly, enough for
    // the product of two shape functions of degree p. With p = 2 that is 3 points and degree 5,
    // where the product has degree 4.
    const fcm::ProductQuadrature base = fcm::make_gauss_quadrature(discretization.p + 1, scale);
    // Splits all three axes alike: n_voxels[0] = 4 gives 4 * 4 * 4 = 64 blocks.
    return fcm::make_grid_quadrature(n_voxels[0], 3, base);
}

template <std::size_t D>
util::Tensor3D preintegrate_lhs(const Model& model, const Material& material,
                                const fcm::GridGeometry<D>& element_grid, const fcm::BasisFunction& basis)
{
    // The determinant goes into the quadrature and the Jacobian below into the integrand. Both
    // must come from the same grid, or the weights and the derivatives would belong to different
    // element sizes.
    const fcm::SplitQuadrature quadrature = make_quadrature(model, element_grid.det_j());
    fcm::BasisEvaluator evaluator = fcm::point_basis_evaluator(model.discretization.p, D, basis);
    const std::array<double, D> jacobian = element_grid.jacobian();
    return preintegrate_lhs<D>(material, jacobian, quadrature, evaluator);
}

// Resolves the variant to its concrete record and calls the overload for that type. A new material
// needs an overload of its own: without one, the record would convert back to Material and this
// function would call itself endlessly.
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const Material& material, const std::array<double, D>& jacobian,
                                const fcm::SplitQuadrature& quadrature, fcm::BasisEvaluator& evaluator)
{
    return std::visit([&](const auto& record)
                      { return preintegrate_lhs<D>(record, jacobian, quadrature, evaluator); },
                      material);
}

template <std::size_t D>
util::Tensor3D preintegrate_lhs(const LinearElasticDefinition& material,
                                const std::array<double, D>& jacobian, const fcm::SplitQuadrature& quadrature,
                                fcm::BasisEvaluator& evaluator)
{
    // Elasticity hands over its two constants directly, while the other laws wrap their whole
    // record in a MaterialCallable.
    return preintegrate_lhs<D>(
        quadrature, fcm::make_elasticity_matrix_integrand(evaluator, jacobian, material.E, material.nu));
}

template <std::size_t D>
util::Tensor3D preintegrate_lhs(const HeatConductionDefinition& material,
                                const std::array<double, D>& jacobian, const fcm::SplitQuadrature& quadrature,
                                fcm::BasisEvaluator& evaluator)
{
    return preintegrate_lhs<D>(
        quadrature, fcm::make_diffusion_matrix_integrand<D>(
                        evaluator, jacobian, MaterialCallable<HeatConductionDefinition>{material}));
}

template <std::size_t D>
util::Tensor3D preintegrate_lhs(const MagnetoStaticDefinition& material,
                                const std::array<double, D>& jacobian, const fcm::SplitQuadrature& quadrature,
                                fcm::BasisEvaluator& evaluator)
{
    return preintegrate_lhs<D>(
        quadrature, fcm::make_magnetic_matrix_integrand(evaluator, jacobian,
                                                        MaterialCallable<MagnetoStaticDefinition>{material}));
}

// Uses the same diffusion integrand as heat conduction; only the record behind the callable
// differs.
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const SteadyCurrentDefinition& material,
                                const std::array<double, D>& jacobian, const fcm::SplitQuadrature& quadrature,
                                fcm::BasisEvaluator& evaluator)
{
    return preintegrate_lhs<D>(quadrature,
                               fcm::make_diffusion_matrix_integrand<D>(
                                   evaluator, jacobian, MaterialCallable<SteadyCurrentDefinition>{material}));
}

// The end of the overload chain. The integrand has a name here and is therefore an lvalue, so
// to_blocks works on the caller's temporary without moving from it.
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const fcm::SplitQuadrature& quadrature,
                                fcm::PointwiseBasisEvaluator<D, fcm::MatrixIntegrand<D>>&& integrand)
{
    return to_blocks(quadrature, integrand);
}

// Integrates the operator that yields the material's own result quantity: stress, flux or magnetic
// field. Unlike preintegrate_field_operator, it lets the material alone decide which one, so the
// two cannot mismatch.
template <std::size_t D>
std::vector<double> preintegrate_constitutive_law(const fcm::SplitQuadrature& quadrature,
                                                  fcm::BasisEvaluator& evaluator,
                                                  std::array<double, D> jacobian, const Material& material)
{
    // Holds references to the quadrature and the evaluator, so it must not outlive this call; it
    // is used only as a temporary for the visit.
    struct Dispatch
    {
        const fcm::SplitQuadrature& quadrature;
        fcm::BasisEvaluator& evaluator;
        std::array<double, D> jacobian;

        std::vector<double> operator()(const LinearElasticDefinition& m) const
        {
            return to_vector(
                to_blocks(quadrature, fcm::make_stress_integrand<D>(evaluator, jacobian, m.E, m.nu)));
        }
        std::vector<double> operator()(const HeatConductionDefinition& m) const
        {
            return to_vector(
                to_blocks(quadrature, fcm::make_flux_integrand<D>(evaluator, jacobian, m.kappa)));
        }
        std::vector<double> operator()(const MagnetoStaticDefinition& m) const
        {
            return to_vector(
                to_blocks(quadrature, fcm::make_magnetic_field_integrand<D>(evaluator, jacobian, m.mu)));
        }
        std::vector<double> operator()(const SteadyCurrentDefinition& m) const
        {
            // The conductivity enters with a minus sign, just as for CURRENT_DENSITY in
            // preintegrate_field_operator. Changing the sign in one place only would make the two
            // results disagree.
            return to_vector(
                to_blocks(quadrature, fcm::make_flux_integrand<D>(evaluator, jacobian, -m.conductivity)));
        }
    };
    return std::visit(Dispatch{quadrature, evaluator, jacobian}, material);
}

// The requested field decides which record is read, so the material has to fit it: asking for
// STRESS with a heat conduction material makes std::get throw std::bad_variant_access.
// ENERGY_DENSITY is the exception and accepts each material that preintegrate_lhs handles. The
// evaluator is taken by value, so the integrands refer to a local copy that lives until the blocks
// are computed.
template <std::size_t D>
util::Tensor3D preintegrate_field_operator(Field field, const Material& material,
                                           const fcm::SplitQuadrature& quadrature,
                                           fcm::BasisEvaluator evaluator, std::array<double, D> jacobian)
{
    switch (field)
    {
    case Field::HEAT_FLUX:
        return to_blocks(quadrature,
                         fcm::make_flux_integrand<D>(evaluator, jacobian,
                                                     std::get<HeatConductionDefinition>(material).kappa));
    case Field::STRAIN:
    {
        const auto& m = std::get<LinearElasticDefinition>(material);
        return to_blocks(quadrature, fcm::make_strain_integrand<D>(evaluator, jacobian, m.E, m.nu));
    }
    case Field::STRESS:
    {
        const auto& m = std::get<LinearElasticDefinition>(material);
        return to_blocks(quadrature, fcm::make_stress_integrand<D>(evaluator, jacobian, m.E, m.nu));
    }
    case Field::MAGNETIC_FIELD:
        return to_blocks(quadrature,
                         fcm::make_magnetic_field_integrand<D>(
                             evaluator, jacobian, std::get<MagnetoStaticDefinition>(material).mu));
    case Field::ELECTRIC_FIELD:
        return to_blocks(quadrature,
                         fcm::make_gradient_integrand<D>(
                             evaluator, jacobian, -std::get<SteadyCurrentDefinition>(material).conductivity));
    case Field::CURRENT_DENSITY:
        return to_blocks(quadrature,
                         fcm::make_flux_integrand<D>(
                             evaluator, jacobian, -std::get<SteadyCurrentDefinition>(material).conductivity));
    // The energy is the quadratic form u * K * u / 2, so the element matrix can be reused with the
    // half folded in. For a single entry of 10 and u = 2, the stored value is 5 and the form gives
    // 2 * 5 * 2 = 20.
    case Field::ENERGY_DENSITY:
    {
        util::Tensor3D blocks = preintegrate_lhs<D>(material, jacobian, quadrature, evaluator);
        for (double& value : blocks.span())
        {
            value *= 0.5;
        }
        return blocks;
    }
    default:
        throw std::runtime_error("Cannot preintegrate given field");
    }
}

// Integrates the mass term of one component, yet sizes the matrices for all components, so the
// result has the same layout as the overload that covers every component.
template <std::size_t D>
std::vector<double> preintegrate_mass(const fcm::SplitQuadrature& quadrature, const fcm::BasisEval& table,
                                      std::uint64_t component, std::uint64_t num_components, double factor)
{
    const std::uint64_t q = table.num_functions();
    // The cube counts the shape functions of a three-dimensional element. With q = 3 and three
    // components the size is 81, and b = 2 then needs 8 * 81 * 81 = 52488 values.
    const std::uint64_t size = q * q * q * num_components;
    const std::uint64_t b = quadrature.num_breaks();
    std::vector<double> result(b * b * b * size * size, 0.0);
    // The density is the same everywhere: the callback ignores the point it is given and returns
    // the factor.
    auto integrand = fcm::make_mass_integrand<D>([factor](const std::array<double, 3>&) { return factor; });
    fcm::preintegrate_lhs(quadrature, table, component, num_components, util::Span<double>(result),
                          integrand);
    return result;
}

// Covers all components with the same factor by running the single-component integration once for
// each.
template <std::size_t D>
std::vector<double> preintegrate_mass(const fcm::SplitQuadrature& quadrature, const fcm::BasisEval& table,
                                      std::uint64_t num_components, double factor)
{
    const std::uint64_t q = table.num_functions();
    const std::uint64_t size = q * q * q * num_components;
    const std::uint64_t b = quadrature.num_breaks();
    std::vector<double> result(b * b * b * size * size, 0.0);
    auto integrand = fcm::make_mass_integrand<D>([factor](const std::array<double, 3>&) { return factor; });
    // All passes write into the same buffer, which is zeroed once before the loop. Clearing it
    // inside the loop would lose the components already done.
    for (std::uint64_t c = 0; c < num_components; ++c)
    {
        fcm::preintegrate_lhs(quadrature, table, c, num_components, util::Span<double>(result), integrand);
    }
    return result;
}

// The templates are defined in this source file, so other files can link only against the
// instantiations listed here. Another dimension needs its own entries.
template util::Tensor3D preintegrate_lhs<3>(const Model&, const Material&, const fcm::GridGeometry<3>&,
                                            const fcm::BasisFunction&);
template util::Tensor3D preintegrate_lhs<3>(const Material&, const std::array<double, 3>&,
                                            const fcm::SplitQuadrature&, fcm::BasisEvaluator&);
template util::Tensor3D preintegrate_lhs<3>(const LinearElasticDefinition&, const std::array<double, 3>&,
                                            const fcm::SplitQuadrature&, fcm::BasisEvaluator&);
template util::Tensor3D preintegrate_lhs<3>(const HeatConductionDefinition&, const std::array<double, 3>&,
                                            const fcm::SplitQuadrature&, fcm::BasisEvaluator&);
template util::Tensor3D preintegrate_lhs<3>(const MagnetoStaticDefinition&, const std::array<double, 3>&,
                                            const fcm::SplitQuadrature&, fcm::BasisEvaluator&);
template util::Tensor3D preintegrate_lhs<3>(const SteadyCurrentDefinition&, const std::array<double, 3>&,
                                            const fcm::SplitQuadrature&, fcm::BasisEvaluator&);
template util::Tensor3D preintegrate_lhs<3>(const fcm::SplitQuadrature&,
                                            fcm::PointwiseBasisEvaluator<3, fcm::MatrixIntegrand<3>>&&);
template std::vector<double> preintegrate_constitutive_law<3>(const fcm::SplitQuadrature&,
                                                              fcm::BasisEvaluator&, std::array<double, 3>,
                                                              const Material&);
template util::Tensor3D preintegrate_field_operator<3>(Field, const Material&, const fcm::SplitQuadrature&,
                                                       fcm::BasisEvaluator, std::array<double, 3>);
template std::vector<double> preintegrate_mass<3>(const fcm::SplitQuadrature&, const fcm::BasisEval&,
                                                  std::uint64_t, std::uint64_t, double);
template std::vector<double> preintegrate_mass<3>(const fcm::SplitQuadrature&, const fcm::BasisEval&,
                                                  std::uint64_t, double);

} // namespace quenta::io
