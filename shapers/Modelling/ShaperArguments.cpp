#include "Modelling/ShaperArguments.h"

#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"
#include "Simd/OffsetKernels.h"

#include <cmath>

namespace Kv
{

bool bFindNumberArgument(const YEnvironment& oArguments, const char* pszShaper, const char* pszName,
                         double& dOut)
{
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(QString::fromLatin1(pszName));
    if (poVariable && poVariable->nValueCount() > 0)
    {
        const YVariable::SValue oValue = poVariable->oValue(0);
        if (oValue.bNumeric && std::isfinite(oValue.dNumber))
        {
            dOut = oValue.dNumber;
            return true;
        }
    }
    YSetError(QString::fromLatin1(pszShaper) + QStringLiteral(": missing or invalid value for parameter '") +
              QString::fromLatin1(pszName) + QStringLiteral("'."));
    return false;
}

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
