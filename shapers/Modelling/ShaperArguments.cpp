#include "Modelling/ShaperArguments.h"

#include "Runtime/Error.h"
#include "Simd/OffsetKernels.h"

#include <cmath>

namespace Kv
{

int iChamferUnits(double dMillimetres, double dVoxelsPerUnit)
{
    const double d = std::floor(dMillimetres * YSimd::iOffsetStep * dVoxelsPerUnit + 0.5);
    constexpr double dLimit = double(1 << 30);
    if (!(d > -dLimit))
        return -(1 << 30);
    if (!(d < dLimit))
        return 1 << 30;
    return int(d);
}

bool bOutOfMemory(const char* pszShaper)
{
    YSetError(QString::fromLatin1(pszShaper) + QStringLiteral(": Out of memory"));
    return false;
}

} // namespace Kv
