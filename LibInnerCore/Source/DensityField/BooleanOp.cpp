/*
 * Combines two 16-bit densities under a boolean code by minimum, maximum and complement, so
 * results stay within 0 to 65535. An unknown code gives 0.
 */
#include "DensityField/BooleanOp.h"

namespace Kv
{

template <>
TDensity tBoolean<TDensity>(const TDensity& a, const TDensity& b, EBooleanOp eOp)
{
    const TDensity tMax = a > b ? a : b;
    const TDensity tMin = a > b ? b : a;
    switch (eOp)
    {
    case BOOLEAN_UNION:
        return tMax;
    case BOOLEAN_DIFFERENCE:
    {
        // With a = 60000 and b = 50000 the complement is 15535, which is the result.
        const TDensity tNotB = static_cast<TDensity>(65535 - b);
        return a < tNotB ? a : tNotB;
    }
    case BOOLEAN_INTERSECTION:
        return tMin;
    case BOOLEAN_EXCLUSION:
        return static_cast<TDensity>(tMax - tMin);
    case BOOLEAN_DIFFERENCE_SMOOTH:
        // This is a - b stopped at 0: a = 100 and b = 300 give 300 - 300 = 0.
        return static_cast<TDensity>(tMax - b);
    default:
        return 0;
    }
}

} // namespace Kv
