/*
 * Turns a requested result field into a postprocessor that can be evaluated at points. The switch
 * in make_postprocessor first checks that the model's analysis type carries the field, then picks
 * the data to read: the dofs through the solids map for primal fields, or the values, numbering
 * and degree of the projection for projected ones. The makers test the field again with
 * needs_projection, so a field sent down the wrong path fails before a processor exists.
 * Un-projected stress instead applies an operator to the dofs at the point. The makers get views
 * and the stress evaluator keeps addresses, so the model and the members must stay alive and in
 * place while the processors are used.
 */
#include "quenta/io/result_postprocessors.h"

#include "quenta/fcm/element_operators.h"
#include "quenta/fcm/point_location.h"
#include "quenta/fcm/point_postprocessors.h"
#include "quenta/fcm/voxel_operators.h"
#include "quenta/io/element_integrands.h"
#include "quenta/io/material_laws.h"
#include "quenta/io/named_location_map.h"
#include "quenta/util/logging.h"
#include "quenta/util/matrix.h"

#include <stdexcept>
#include <utility>
#include <variant>

namespace quenta::io
{
namespace
{

// A symmetric 3D stress has six independent components. The evaluators below announce this row
// count and the von Mises maker demands it of the projection.
constexpr std::uint64_t stress_rows = 6;

// The check of a row with a required analysis type.
void require_type(const Model& model, AnalysisType type, const char* condition, const char* message)
{
    // The comparison is made here; the condition argument is only text for the failure message and
    // is not evaluated, so a caller has to pass the text that belongs to the type.
    if (model.type != type)
    {
        util::assertion_failed(condition, message);
    }
}

// Message texts for require_type, one per analysis type. Each has to name the same type as the
// enumerator passed next to it, since nothing ties the two together.
constexpr const char* elastic_condition = "model.type == io::AnalysisType::LINEAR_ELASTIC";
constexpr const char* thermal_condition = "model.type == io::AnalysisType::THERMAL";
constexpr const char* magnetic_condition = "model.type == io::AnalysisType::MAGNETO_STATIC";
constexpr const char* electrical_condition = "model.type == io::AnalysisType::ELECTRICAL";

// Works on a copy, so the model's material keeps its own modulus. Only E is scaled: with E = 200
// and a voxel value of 0.5 the result has E = 100 and the same nu.
LinearElasticDefinition scale_by_voxel_value(const LinearElasticDefinition& material, double value)
{
    LinearElasticDefinition scaled = material;
    scaled.E *= value;
    return scaled;
}

// C·A at the point: six rows, one column per coefficient of the element.
fcm::MatrixEvaluator<3> make_constitutive_operator_evaluator(const LinearElasticDefinition& material)
{
    // Built once per evaluator and captured by value below, so the evaluator does not depend on
    // the material reference after this function returns.
    const fcm::ElasticityMatrices matrices = fcm::make_elasticity_matrices(material.E, material.nu);
    return fcm::MatrixEvaluator<3>(
        stress_rows,
        [matrices](const fcm::TensorBasisEval& shapes, const fcm::ElementCoords<3>& coords, util::Matrix& target)
        {
            // A scratch matrix local to the call, handed over next to the target; the caller gets
            // only the target, and calls share no buffer.
            util::Matrix strain;
            matrices(shapes, fcm::MultiIndex<3>{}, coords.xyz, strain, target);
        });
}

// The stress of the point's domain material with Young's modulus scaled by the voxel's value.
template <std::size_t D>
fcm::MatrixEvaluator<3> make_stress_operator_evaluator(const Model& model, const SolutionMembers<D>& members)
{
    // The lambda runs long after this function has returned. It keeps addresses instead of copies
    // of the model and the voxel data, so both objects have to outlive the evaluator and must not
    // be moved meanwhile.
    const Model* model_address = &model;
    const SolutionMembers<D>* data = &members;
    return fcm::MatrixEvaluator<3>(
        stress_rows,
        [model_address, data](const fcm::TensorBasisEval& shapes, const fcm::ElementCoords<3>& coords,
                              util::Matrix& target)
        {
            // The position of the point's mesh in the assembly selects both the material and the
            // voxel domain, so meshes, model domains and voxelizations have to be kept in the same
            // order.
            const std::uint64_t index = data->mesh_assembly.index_of(*coords.mesh);
            const Material material = model_address->domains.at(index).material;
            const double value = fcm::get_voxel_value(data->voxelizations.domain(index), coords,
                                                      model_address->discretization.n_voxels);
            // Throws std::bad_variant_access when the domain holds another kind of material;
            // make_postprocessor has checked only the analysis type by then.
            const LinearElasticDefinition& elastic = std::get<LinearElasticDefinition>(material);
            // Rebuilt for every evaluation because the voxel value, and with it the scaled
            // modulus, can change from one point to the next.
            const fcm::MatrixEvaluator<3> stress_evaluator =
                make_constitutive_operator_evaluator(scale_by_voxel_value(elastic, value));
            // The outer evaluator promised six rows when it was made, before any point was known,
            // so the inner one has to deliver the same number each time.
            if (stress_evaluator.num_rows() != stress_rows)
            {
                util::assertion_failed("stress_evaluator.num_rows() == num_rows",
                                       "constitutive operator postprocessing is implemented only in the case "
                                       "the number of rows doesn't change across function calls");
            }
            stress_evaluator(shapes, coords, target);
        });
}

// A view into the projection's own numbering; it must not be used after the projection is
// destroyed or its ids are replaced.
fcm::LocationMapView projection_view(const SolutionData& projection)
{
    return projection.location_map.view();
}

// Copies nothing: the span is good only as long as the vector lives and does not reallocate. An
// empty vector gives a span of size zero.
util::Span<const double> span_of(const std::vector<double>& values)
{
    return util::Span<const double>(values.data(), values.size());
}

} // namespace

// Looks the field up in a bit mask, where bit n answers for the enumerator with value n; bits 1,
// 4, 7, 8, 10, 12 and 13 are set. For value 4, 0x3592 >> 4 is 0x359, whose lowest bit is 1, so the
// answer is true; for value 5 the shift gives 0x1AC and the answer is false. The range test has to
// come first, since shifting by a negative count or by the full width is undefined. Renumbering
// the enumerators or adding one means changing the mask and the upper bound too.
bool needs_projection(Field field)
{
    const auto value = static_cast<std::int32_t>(field);
    return value >= 0 && value <= 13 && ((0x3592u >> value) & 1u) != 0;
}

// Accepts only fields read straight from the solution's dofs. The view, the degree and the values
// have to belong together, as the ids in the view index the values.
template <std::size_t D>
fcm::Postprocessor<D> make_primal_postprocessor(Field field, std::string name, fcm::LocationMapView view,
                                                std::uint64_t degree, util::Span<const double> values)
{
    if (needs_projection(field))
    {
        util::assertion_failed("not needs_projection( field )",
                               "incompatible field input for post-processing projection");
    }
    return fcm::make_solution_processor<D, float>(std::move(name), view, degree, values);
}

// Mirror image of make_primal_postprocessor: the same processor is built, but only for fields
// whose values come from the projection. Passing dofs here would not be noticed, because only the
// field is tested.
template <std::size_t D>
fcm::Postprocessor<D> make_projected_postprocessor(Field field, std::string name, fcm::LocationMapView view,
                                                   std::uint64_t degree, util::Span<const double> values)
{
    if (!needs_projection(field))
    {
        util::assertion_failed("needs_projection( field )",
                               "incompatible field input for post-processing projection");
    }
    return fcm::make_solution_processor<D, float>(std::move(name), view, degree, values);
}

// Wraps a displacement processor in one that reduces its vector to a magnitude. The inner
// processor reads the dofs, so the view, degree and values are those of the primal solution and
// not of the projection.
template <std::size_t D>
fcm::Postprocessor<D> make_displacement_magnitude_postprocessor(Field field, fcm::LocationMapView view,
                                                                std::uint64_t degree,
                                                                util::Span<const double> values)
{
    if (field != Field::DISPLACEMENT_MAGNITUDE)
    {
        util::assertion_failed("field == io::Field::DISPLACEMENT_MAGNITUDE",
                               "incompatible field input for displacement magnitude calculation");
    }
    return fcm::make_displacement_magnitude_processor<D>(
        "Displacement Magnitude", fcm::make_solution_processor<D, float>("displacement", view, degree, values));
}

// Wraps a processor for the projected stress in one that reduces it to a single equivalent value.
// STRESS is accepted as well as VON_MISES because both read the same projected values.
template <std::size_t D>
fcm::Postprocessor<D> make_von_mises_postprocessor(Field field, fcm::LocationMapView view, std::uint64_t degree,
                                                   util::Span<const double> values)
{
    // Only a symmetric stress of six components has a von Mises equivalent; any other projected
    // field would be read as one.
    const bool stress_field = field == Field::STRESS || field == Field::VON_MISES;
    // The field alone does not prove what the values hold, so the view's field count is tested
    // too: a projection with three rows is refused even when the field says VON_MISES.
    if (!needs_projection(field) || !stress_field || view.num_fields() != stress_rows)
    {
        util::assertion_failed("needs_projection( field )",
                               "incompatible field input for Von-Mises post-processing projection");
    }
    // The inner processor is instantiated with double, where the other makers in use here take
    // float.
    return fcm::make_von_mises_processor<D>("Von Mises",
                                            fcm::make_solution_processor<D, double>("stress", view, degree, values));
}

template <std::size_t D>
fcm::Postprocessor<D> make_postprocessor(Field field, const Model& model, const SolutionMembers<D>& members)
{
    const fcm::LocationMapView solids = members.location_map.solids_map();
    const std::uint64_t p = model.discretization.p;
    const util::Span<const double> dofs = span_of(members.dofs);
    // Both lambdas capture by reference and are used only inside this call. They fix the data
    // source, so a case below has to supply just the name.
    const auto primal = [&](const char* name) { return make_primal_postprocessor<D>(field, name, solids, p, dofs); };
    const auto projected = [&](const char* name)
    {
        return make_projected_postprocessor<D>(field, name, projection_view(members.projection),
                                               members.projection.degree, span_of(members.projection.values));
    };
    // Every case returns or throws. The type check comes before the processor is built, so a
    // thermal model asked for displacement fails with a message about the analysis and not with a
    // mismatch in the data. Some fields have no processor and throw whatever the model's type is.
    switch (field)
    {
    case Field::TEMPERATURE:
        require_type(model, AnalysisType::THERMAL, thermal_condition,
                     "temperature postprocessor can only be specified for thermal analyses");
        return primal("temperature");
    case Field::HEAT_FLUX:
        require_type(model, AnalysisType::THERMAL, thermal_condition,
                     "heat_flux postprocessor can only be specified for thermal analyses");
        return projected("heat_flux");
    case Field::DISPLACEMENT:
        require_type(model, AnalysisType::LINEAR_ELASTIC, elastic_condition,
                     "displacement postprocessor can only be specified for elastic analyses");
        return primal("displacement");
    case Field::DISPLACEMENT_MAGNITUDE:
        require_type(model, AnalysisType::LINEAR_ELASTIC, elastic_condition,
                     "displacement_magnitude postprocessor can only be specified for elastic analyses");
        return make_displacement_magnitude_postprocessor<D>(field, solids, p, dofs);
    case Field::MAGNETIC_FLUX:
        throw std::runtime_error("Magnetic Flux postprocessor is not implemented!");
    case Field::MAGNETIC_POTENTIAL:
        require_type(model, AnalysisType::MAGNETO_STATIC, magnetic_condition,
                     "magnetic_potential postprocessor can only be specified for magnetostatic analyses");
        return primal("magnetic_potential");
    case Field::STRAIN:
        throw std::runtime_error("Strain postprocessor is not implemented!");
    case Field::STRESS:
        require_type(model, AnalysisType::LINEAR_ELASTIC, elastic_condition,
                     "stress postprocessor can only be specified for  elastic analyses");
        return projected("stress");
    // Reads the projected stress with the projection's own numbering and degree; there is no
    // separate von Mises array.
    case Field::VON_MISES:
        require_type(model, AnalysisType::LINEAR_ELASTIC, elastic_condition,
                     "von_mises postprocessor can only be specified for elastic analyses");
        return make_von_mises_postprocessor<D>(field, projection_view(members.projection),
                                               members.projection.degree, span_of(members.projection.values));
    // Goes past both guarded makers: it takes the primal dofs and computes stress from them at the
    // point, with the material scaled by the voxel there, so the projection is not read.
    case Field::UNPROJECTED_STRESS:
        require_type(model, AnalysisType::LINEAR_ELASTIC, elastic_condition,
                     "stress postprocessor can only be specified for elastic analyses");
        return fcm::make_applied_operator_processor<D>("un-projected stress", solids, p, dofs,
                                                       make_stress_operator_evaluator(model, members));
    case Field::MAGNETIC_FIELD:
        require_type(model, AnalysisType::MAGNETO_STATIC, magnetic_condition,
                     "magnetic_field postprocessor can only be specified for magneto_static analyses");
        return projected("magnetic_field");
    case Field::ELECTRIC_POTENTIAL:
        require_type(model, AnalysisType::ELECTRICAL, electrical_condition,
                     "electric_potential postprocessor can only be specified for electrical analyses");
        return primal("electric_potential");
    case Field::ELECTRIC_FIELD:
        throw std::runtime_error("Electric_field postprocessor is not implemented!");
    case Field::CURRENT_DENSITY:
        require_type(model, AnalysisType::ELECTRICAL, electrical_condition,
                     "current_density postprocessor can only be specified for electrical analyses");
        return projected("current_density");
    case Field::ENERGY_DENSITY:
        throw std::runtime_error("Energy density postprocessing is not implemented");
    case Field::INVALID:
        throw std::runtime_error("Invalid postprocessing field!");
    }
    // Reached only by a value that matches no case, such as an integer cast to Field.
    throw std::runtime_error("Default switch for postprocessing field is called. It should not have happened!");
}

// The result has one processor per requested field in the same order, so a caller can match them
// by index. A field listed twice gives two processors and an empty list gives an empty vector. One
// unsupported field throws, and the processors made before it are dropped.
template <std::size_t D>
std::vector<fcm::Postprocessor<D>> make_postprocessors(const std::vector<Field>& fields, const Model& model,
                                                       const SolutionMembers<D>& members)
{
    std::vector<fcm::Postprocessor<D>> processors;
    processors.reserve(fields.size());
    for (const Field field : fields)
    {
        processors.push_back(make_postprocessor<D>(field, model, members));
    }
    return processors;
}

// The template bodies are visible only in this source file, so other sources can link just the
// instantiations named here, which are all for three dimensions.
template fcm::Postprocessor<3> make_postprocessor<3>(Field, const Model&, const SolutionMembers<3>&);
template std::vector<fcm::Postprocessor<3>> make_postprocessors<3>(const std::vector<Field>&, const Model&,
                                                                   const SolutionMembers<3>&);
template fcm::Postprocessor<3> make_primal_postprocessor<3>(Field, std::string, fcm::LocationMapView,
                                                            std::uint64_t, util::Span<const double>);
template fcm::Postprocessor<3> make_projected_postprocessor<3>(Field, std::string, fcm::LocationMapView,
                                                               std::uint64_t, util::Span<const double>);
template fcm::Postprocessor<3> make_displacement_magnitude_postprocessor<3>(Field, fcm::LocationMapView,
                                                                            std::uint64_t,
                                                                            util::Span<const double>);
template fcm::Postprocessor<3> make_von_mises_postprocessor<3>(Field, fcm::LocationMapView, std::uint64_t,
                                                               util::Span<const double>);

} // namespace quenta::io
