#include "Modelling/ShaperArguments.h"

#include "DensityField/DensityField.h"
#include "Runtime/Error.h"
#include "Simd/OffsetKernels.h"
#include "SparseGrid/GridWalk.h"

#include <cmath>
#include <new>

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

std::shared_ptr<CDensityField> poWithCurrentBoxes(const std::shared_ptr<CDensityField>& poField)
{
    // A brick written since the last Simplify has lost its statistics, and the field's boxes
    // do not count it. The walk stops at the first such brick and then answers false.
    const bool bCurrent = GridWalk::bForEachBrick(*poField, GridWalk::ERun::eHere,
                                                  [&](const GridWalk::SBrick& o)
                                                  {
                                                      const CDensityField::CBrick& oBrick =
                                                          poField->oBrick(o.nBrick);
                                                      return oBrick.bFresh() || oBrick.bStatisticsValid();
                                                  });
    if (bCurrent)
        return poField;
    try
    {
        auto poCopy = std::make_shared<CDensityField>(*poField);
        poCopy->Simplify(nullptr, false);
        return poCopy;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

bool bOutOfMemory(const char* pszShaper)
{
    YSetError(QString::fromLatin1(pszShaper) + QStringLiteral(": Out of memory"));
    return false;
}

} // namespace Kv
