/*
 * Spreads one value per element and field onto the ids at that element's eight corners, then
 * divides each id's sum by the sum of its weights.
 */
#include "quenta/fcm/stress_average.h"

#include <cmath>

namespace quenta::fcm
{

std::vector<double> element_stress_average(const std::vector<double>& values,
                                           const std::vector<double>& weights, const LocationMapView& view,
                                           std::uint64_t degree)
{
    const std::uint64_t num_ids = view.num_ids();
    std::vector<double> result(num_ids, 0.0);
    std::vector<double> weight_sum(num_ids, 0.0);
    const std::uint64_t n = degree + 1;
    const std::uint64_t num_fields = view.num_fields();
    for (std::uint64_t e = 0; e < view.num_elements(); ++e)
    {
        for (std::uint64_t f = 0; f < num_fields; ++f)
        {
            const util::Span<const std::uint64_t> ids = view.field(e, f);
            // With degree 2, n is 3 and the corners are positions 0, 2, 6, 8, 18, 20, 24 and 26;
            // ids elsewhere keep 0.
            for (std::uint64_t c : {std::uint64_t{0}, degree})
                for (std::uint64_t b : {std::uint64_t{0}, degree})
                    for (std::uint64_t a : {std::uint64_t{0}, degree})
                    {
                        const std::uint64_t id = ids[a + n * b + n * n * c];
                        // Not multiplied by the weight here, so a weighted mean needs values that
                        // already include it.
                        result[id] += values[e * num_fields + f];
                        weight_sum[id] += weights[e];
                    }
        }
    }
    for (std::uint64_t id = 0; id < num_ids; ++id)
    {
        // Avoids dividing by a zero or tiny sum; such ids keep their undivided total.
        if (std::abs(weight_sum[id]) >= 2.220446049250313e-15)
        {
            result[id] /= weight_sum[id];
        }
    }
    return result;
}

} // namespace quenta::fcm
