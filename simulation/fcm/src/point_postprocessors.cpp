/*
 * Builds postprocessors that turn basis functions evaluated at a point into output values there.
 * Two of them read a solution vector through the location map: one sums shape values times
 * coefficients per field, the other first has an operator build a matrix and multiplies that with
 * the element's coefficients. The other two wrap an existing postprocessor, let it fill a scratch
 * buffer and reduce that to a single number. The callbacks hold mutable scratch that changes
 * during evaluation, so one processor object must not be evaluated by two threads at once.
 */
#include "quenta/fcm/point_postprocessors.h"

#include "quenta/fcm/inactive_location_map.h"
#include "quenta/fcm/point_location.h"
#include "quenta/util/logging.h"
#include "quenta/util/matrix.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quenta::fcm
{
namespace
{

// Ids and shape values are paired by position, so both must have the same length. A map built for
// another polynomial degree than the basis is caught here.
template <std::size_t D>
void check_basis_size(const InactiveLocationMap<D>& map, const TensorBasisEval& shapes)
{
    if (map.num_element_ids() != shapes.num_functions())
    {
        util::assertion_failed("location_map.num_element_ids() == basis.num_functions()",
                               "size of location map mismatches the size of the evaluated basis functions");
    }
}

// The wrapped postprocessor must give at least `minimum` components: the wrappers read that many.
template <std::size_t D>
void check_wrapped_size(const Postprocessor<D>& wrapped, std::uint64_t minimum, const char* condition,
                        const std::string& message)
{
    // This runs when the wrapper is built, so a postprocessor that is too small is reported before
    // the first evaluation. The actual component count is added to the message.
    if (wrapped.num_fields() < minimum)
    {
        util::assertion_failed(condition, message + " [" + std::to_string(wrapped.num_fields()) + "]");
    }
}

} // namespace

// The solution is captured as a span, not copied: the vector behind it must outlive the processor,
// and later changes to its values show up in the next evaluation.
template <std::size_t D, typename T>
Postprocessor<D> make_solution_processor(std::string name, LocationMapView view, std::uint64_t degree,
                                         util::Span<const double> solution)
{
    const std::uint64_t num_fields = view.num_fields();
    // The map keeps its scratch for cells without an element, so an evaluation allocates nothing.
    auto callback = [map = InactiveLocationMap<D>(view, degree), solution](const TensorBasisEval& shapes,
                                                                           const ElementCoords<D>& coords,
                                                                           util::Span<T> target) mutable
    {
        check_basis_size(map, shapes);
        const util::Span<const double> values = shapes.N(0);
        for (std::uint64_t field = 0; field < map.num_fields(); ++field)
        {
            // The ids belong to one field only, so the same shape values serve every field in
            // turn.
            const util::Span<const std::uint64_t> ids =
                map.field(coords.mesh->sparsity(), coords.element, field);
            double sum = 0.0;
            for (std::uint64_t j = 0; j < ids.size(); ++j)
            {
                // NoId marks a function without a coefficient. It adds nothing to the sum and must
                // not be used as an index.
                if (ids[j] != NoId)
                {
                    sum += solution[ids[j]] * values[j];
                }
            }
            // The sum is formed in double and rounded to T only once.
            target[field] = static_cast<T>(sum);
        }
    };
    return Postprocessor<D>(std::move(name), num_fields,
                            typename Postprocessor<D>::template Callback<T>(std::move(callback)));
}

// Each row of the operator's matrix gives one output component, and its columns follow the
// element's ids over all fields. As above, the solution is only referenced and has to outlive the
// processor.
template <std::size_t D>
Postprocessor<D> make_applied_operator_processor(std::string name, LocationMapView view, std::uint64_t degree,
                                                 util::Span<const double> solution,
                                                 MatrixEvaluator<D> operator_evaluator)
{
    // Read before the capture below moves operator_evaluator away; afterwards the parameter could
    // no longer be relied on for its row count.
    const std::uint64_t num_rows = operator_evaluator.num_rows();
    auto callback = [map = InactiveLocationMap<D>(view, degree), solution,
                     operator_evaluator = std::move(operator_evaluator),
                     matrix = util::Matrix()](const TensorBasisEval& shapes, const ElementCoords<D>& coords,
                                              util::Span<float> target) mutable
    {
        check_basis_size(map, shapes);
        const util::Span<const std::uint64_t> ids = map.element(coords.mesh->sparsity(), coords.element);
        // Where the map has no ids for the cell, the output is zero and the operator is not called
        // at all.
        if (ids.empty())
        {
            std::fill(target.begin(), target.end(), 0.0f);
            return;
        }
        // The operator gets an empty matrix, as if new; the kept one spares an allocation.
        matrix.resize(0, 0);
        operator_evaluator(shapes, coords, matrix);
        // Both sizes are known only after the operator has run, so they are tested on each call.
        // The rows must match because the loop below writes target[i] for each of them.
        if (matrix.num_rows() != target.size())
        {
            util::assertion_failed("stress.num_rows() == target.size()",
                                   "size of location map mismatches the fields number");
        }
        // Column j is multiplied with the coefficient of ids[j], so a different column count would
        // pair the wrong values or read past the end.
        if (ids.size() != matrix.num_cols())
        {
            util::assertion_failed("element_map.size() == stress.num_cols()",
                                   "evaluated stress matrix size mismatches location map");
        }
        for (std::uint64_t i = 0; i < matrix.num_rows(); ++i)
        {
            double sum = 0.0;
            for (std::uint64_t j = 0; j < ids.size(); ++j)
            {
                if (ids[j] != NoId)
                {
                    sum += matrix(i, j) * solution[ids[j]];
                }
            }
            target[i] = static_cast<float>(sum);
        }
    };
    return Postprocessor<D>(std::move(name), num_rows,
                            typename Postprocessor<D>::template Callback<float>(std::move(callback)));
}

// Reduces the first three components to their Euclidean length; further components are evaluated
// but ignored. A displacement of (3, 4, 0) gives 5.
template <std::size_t D>
Postprocessor<D> make_displacement_magnitude_processor(std::string name, const Postprocessor<D>& displacement)
{
    check_wrapped_size(displacement, 3, "displacement.num_fields() >= 3",
                       "a displacement magnitude needs a postprocessor of at least 3 components");
    // The scratch is as large as the wrapped processor's full output, not just three values,
    // because that processor writes all its components. The wrapped processor is captured by copy,
    // so the caller's object may go away.
    auto callback = [scratch = std::vector<float>(displacement.num_fields()),
                     displacement](const TensorBasisEval& shapes, const ElementCoords<D>& coords,
                                   util::Span<float> target) mutable
    {
        displacement(shapes, coords, util::Span<float>(scratch));
        double sum = 0.0;
        for (std::size_t k = 0; k < 3; ++k)
        {
            sum += scratch[k] * scratch[k];
        }
        target[0] = static_cast<float>(std::sqrt(sum));
    };
    return Postprocessor<D>(std::move(name), 1,
                            typename Postprocessor<D>::template Callback<float>(std::move(callback)));
}

// Computes sqrt(((s0-s1)^2 + (s0-s2)^2 + (s1-s2)^2 + 6 * sum of shear^2) / 2). The wrapped
// processor must therefore give the three normal stresses first and the shear stresses after them.
template <std::size_t D>
Postprocessor<D> make_von_mises_processor(std::string name, const Postprocessor<D>& stress)
{
    check_wrapped_size(stress, 3, "stress.num_fields() >= 3",
                       "a von Mises stress needs a postprocessor of at least 3 components");
    auto callback = [scratch = std::vector<double>(stress.num_fields()),
                     stress](const TensorBasisEval& shapes, const ElementCoords<D>& coords,
                             util::Span<float> target) mutable
    {
        stress(shapes, coords, util::Span<double>(scratch));
        const std::vector<double>& s = scratch;
        double t = 0.0;
        // For pure tension with s[0] = 100 and the rest zero, the first two terms give 20000 and
        // the third 0. Halved and rooted that is 100, the applied stress.
        t += (s[0] - s[1]) * (s[0] - s[1]);
        t += (s[0] - s[2]) * (s[0] - s[2]);
        t += (s[1] - s[2]) * (s[1] - s[2]);
        // The shear components enter alike, so their order among themselves does not matter, and
        // with exactly three components the loop does not run. A single shear of 10 adds 600,
        // which gives sqrt(300), about 17.32.
        for (std::size_t k = 3; k < s.size(); ++k)
        {
            t += (s[k] * 6.0) * s[k];
        }
        target[0] = static_cast<float>(std::sqrt(t * 0.5));
    };
    return Postprocessor<D>(std::move(name), 1,
                            typename Postprocessor<D>::template Callback<float>(std::move(callback)));
}

template Postprocessor<2> make_solution_processor<2, float>(std::string, LocationMapView, std::uint64_t,
                                                            util::Span<const double>);
template Postprocessor<2> make_solution_processor<2, double>(std::string, LocationMapView, std::uint64_t,
                                                             util::Span<const double>);
template Postprocessor<3> make_solution_processor<3, float>(std::string, LocationMapView, std::uint64_t,
                                                            util::Span<const double>);
template Postprocessor<3> make_solution_processor<3, double>(std::string, LocationMapView, std::uint64_t,
                                                             util::Span<const double>);
template Postprocessor<2> make_applied_operator_processor<2>(std::string, LocationMapView, std::uint64_t,
                                                             util::Span<const double>, MatrixEvaluator<2>);
template Postprocessor<3> make_applied_operator_processor<3>(std::string, LocationMapView, std::uint64_t,
                                                             util::Span<const double>, MatrixEvaluator<3>);
// The magnitude and von Mises processors are instantiated for three dimensions only, while the
// solution and operator processors exist for two as well.
template Postprocessor<3> make_displacement_magnitude_processor<3>(std::string, const Postprocessor<3>&);
template Postprocessor<3> make_von_mises_processor<3>(std::string, const Postprocessor<3>&);

} // namespace quenta::fcm
