/*
 * Divides a vector by its norm. A norm that counts as zero under the default tolerance throws, so
 * the division is not reached.
 */
#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"
#include "quenta/util/tolerance.h"

namespace quenta::util
{

std::array<double, 3> normalize(const std::array<double, 3>& a)
{
    const double length = norm(a);
    if (is_zero(length, default_eps<double>()))
    {
        assertion_failed("not is_zero( norm )", "trying to normalize a zero vector");
    }
    return {a[0] / length, a[1] / length, a[2] / length};
}

} // namespace quenta::util
