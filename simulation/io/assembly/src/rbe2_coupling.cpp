/*
 * Ties rigid body elements to the solid they touch by integrating coupling terms over a
 * triangulated interface. For each rigid body, weakly_couple_rbe2 reads the triangles, finds the
 * domain and the six rigid body ids, builds a penalty or a Nitsche integrator and assembles it
 * into the target system. Both builders take a parameter already scaled by the material and check
 * it before use.
 */
#include "quenta/io/rbe2_coupling.h"

#include "quenta/fcm/surface_integration.h"
#include "quenta/io/element_integrands.h"
#include "quenta/io/material_laws.h"
#include "quenta/io/named_location_map.h"
#include "quenta/util/logging.h"
#include "quenta/util/tolerance.h"

#include <cmath>

namespace quenta::io
{

// Keeps the axes in the order 0, 1, 2; the integrands receive the local directions in this order.
fcm::CoordinateSystem to_fcm(const CoordinateSystem& system)
{
    return fcm::CoordinateSystem{{system.axis_0, system.axis_1, system.axis_2}};
}

template <std::size_t D>
fcm::TriangleIntegrator make_rbe2_constrain_integrator(const fcm::TriangleQuadrature& rule,
                                                       fcm::BasisEvaluator& evaluator, Rbe2Definition rbe2,
                                                       double penalty)
{
    // The parameter is a product with a material scale, so it can overflow or inherit an infinity,
    // as when penalty_scaling divides by a mu of zero. An infinite or undefined value would spoil
    // the matrix entries it touches.
    if (!std::isfinite(penalty))
    {
        util::assertion_failed("std::isfinite( penalty )",
                               "penalty parameter for rbe constraining is not finite");
    }
    // Compared with a tolerance, and zero itself is rejected: a zero penalty would leave the rigid
    // body uncoupled from the solid.
    if (!util::greater_than(penalty, 0., util::default_eps<double>()))
    {
        util::assertion_failed("util::greater_than( penalty, 0. )",
                               "penalty parameter for rbe constraining is not nonnegative");
    }
    return make_matrixwise_integrator(
        rule, evaluator, fcm::Rbe2Integrand(rbe2.location, to_fcm(rbe2.coordinate_system), penalty));
}

template fcm::TriangleIntegrator make_rbe2_constrain_integrator<3>(const fcm::TriangleQuadrature&,
                                                                   fcm::BasisEvaluator&, Rbe2Definition,
                                                                   double);

// Differs from the penalty version in that the integrand also needs the material's elasticity,
// handed over as a callback. The stabilization has to pass the same two checks: finite and greater
// than zero.
template <std::size_t D>
fcm::TriangleIntegrator
make_nitsche_rbe2_constrain_integrator(const fcm::TriangleQuadrature& rule, fcm::BasisEvaluator& evaluator,
                                       Rbe2Definition rbe2, fcm::MaterialCallback elasticity,
                                       double stabilization)
{
    if (!std::isfinite(stabilization))
    {
        util::assertion_failed("std::isfinite( stabilization )",
                               "stabilization parameter for rbe constraining is not finite");
    }
    if (!util::greater_than(stabilization, 0., util::default_eps<double>()))
    {
        util::assertion_failed("util::greater_than( stabilization, 0. )",
                               "stabilization parameter for rbe constraining is not nonnegative");
    }
    return make_matrixwise_integrator(rule, evaluator,
                                      fcm::NitscheRbe2Integrand(rbe2.location, to_fcm(rbe2.coordinate_system),
                                                                std::move(elasticity), stabilization));
}

template fcm::TriangleIntegrator make_nitsche_rbe2_constrain_integrator<3>(const fcm::TriangleQuadrature&,
                                                                           fcm::BasisEvaluator&,
                                                                           Rbe2Definition,
                                                                           fcm::MaterialCallback, double);

template <std::size_t D>
void weakly_couple_rbe2(const Model& model, const fcm::MeshAssembly<D>& assembly,
                        const fcm::BasisFunction& basis, fcm::LocationMapView rbe2_map,
                        fcm::LocationMapView solids_map, util::Span<const double> fixed_values,
                        CrsSystemView target)
{
    // Created outside the loop, so it outlives the integrators built from it and is shared by all
    // rigid bodies.
    fcm::BasisEvaluator evaluator = fcm::point_basis_evaluator(model.discretization.p, 3, basis);
    for (std::uint64_t k = 0; k < model.rbe2.size(); ++k)
    {
        const Rbe2Definition& rbe2 = model.rbe2[k];
        const util::Triangles<3> triangles = read_grid_triangles(rbe2.interface_path, assembly.grid());
        const fcm::TriangleQuadrature rule = fcm::make_triangle_quadrature(4 * model.discretization.p);
        const std::uint64_t domain = get_domain_index(model, rbe2.domain);
        // The same index selects the mesh here and the material below, so the assembly must keep
        // its domains in the order of model.domains.
        const fcm::SparseGridMesh<3>& mesh = assembly.domain(domain);
        // The ids are looked up in the map instead of being computed from k and j, because
        // strongly_constrain can renumber them.
        std::array<std::uint64_t, 6> ids;
        for (std::uint64_t j = 0; j < 6; ++j)
        {
            ids[j] = rbe2_map.entry(k, j, 0);
        }
        const Material& material = model.domains.at(domain).material;
        // Makes the user's parameter relative to the material. With E = 2e11 and a penalty of 1e3,
        // the value used is 2e14, so the same input works for soft and stiff materials.
        const double s = penalty_scaling(material);
        fcm::TriangleIntegrator integrator;
        if (const auto* method = std::get_if<PenaltyMethod>(&rbe2.constrain_method))
        {
            const double beta = s * method->penalty;
            util::dev_log().info("using penalty parameter {:.0e}*{:.0e}={:.0e}", method->penalty, s, beta);
            integrator = make_rbe2_constrain_integrator<3>(rule, evaluator, rbe2, beta);
        }
        else
        {
            const double stabilization = std::get<NitscheMethod>(rbe2.constrain_method).stabilization;
            const double gamma = s * stabilization;
            util::dev_log().info("using Nitsche stabilization {:.0e}*{:.0e}={:.0e}", stabilization, s, gamma);
            // Nitsche coupling needs E and nu, so any other material throws
            // std::bad_variant_access here. The penalty branch has no such limit, as
            // penalty_scaling covers every material.
            const auto& elastic = std::get<LinearElasticDefinition>(material);
            fcm::ElasticityMatrices matrices{fcm::make_isotropic_elasticity_functor(elastic.E, elastic.nu)};
            integrator = make_nitsche_rbe2_constrain_integrator<3>(rule, evaluator, rbe2, matrices, gamma);
        }
        // Each face couples the solid's unknowns with the same six ids, which is how the whole
        // interface is tied to one rigid motion. The fixed values go along so that constrained
        // unknowns can be accounted for during assembly.
        fcm::assemble_coupled_faces<3>(triangles, mesh, solids_map, util::Span<const std::uint64_t>(ids),
                                       model.discretization.p, fixed_values, target,
                                       fcm::FaceIntegrand<3>(integrator));
    }
}

template void weakly_couple_rbe2<3>(const Model&, const fcm::MeshAssembly<3>&, const fcm::BasisFunction&,
                                    fcm::LocationMapView, fcm::LocationMapView, util::Span<const double>,
                                    CrsSystemView);

} // namespace quenta::io
