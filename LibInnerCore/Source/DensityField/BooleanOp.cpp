#include "DensityField/BooleanOp.h"

namespace Kv
{

template <>
unsigned short tBoolean<unsigned short>(const unsigned short& a, const unsigned short& b, EBooleanOp eOp)
{
    const unsigned short tMax = a > b ? a : b;
    const unsigned short tMin = a > b ? b : a;
    switch (eOp)
    {
    case BOOLEAN_UNION:
        return tMax;
    case BOOLEAN_DIFFERENCE:
    {
        const unsigned short tNotB = static_cast<unsigned short>(65535 - b);
        return a < tNotB ? a : tNotB;
    }
    case BOOLEAN_INTERSECTION:
        return tMin;
    case BOOLEAN_EXCLUSION:
        return static_cast<unsigned short>(tMax - tMin);
    case BOOLEAN_DIFFERENCE_SMOOTH:
        return static_cast<unsigned short>(tMax - b);
    default:
        return 0;
    }
}

} // namespace Kv
