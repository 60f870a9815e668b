/*
 * Copies the input field, turns the copy by the three step counts and hands it back in a new
 * density instance.
 */
#include "Modelling/Rotate90Degrees.h"

#include "DensityField/DensityField.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/FieldCopy.h"

namespace Kv
{

KV_REGISTER_SHAPER(CRotate90Degrees, "Rotate90Degrees", SHAPER_TYPE_FILTER);

TShaperParameterList CRotate90Degrees::aGetReturns()
{
    return aDensityReturnList();
}

QString CRotate90Degrees::strDescription()
{
    return YTr("Rotates the input density field by the specified number of 90-degree steps around the X, Y "
               "and Z axes (in this exact order).") +
           strParameterLines() + QStringLiteral("\n");
}

bool CRotate90Degrees::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    std::shared_ptr<CDensityField> poCopy = poFullCopy(*poInput->poField(), "Rotate90Degrees");
    // The turn works in place on the copy, which leaves the input field as it was. A failed copy
    // or turn returns before result 0 is assigned.
    if (!poCopy || !poCopy->Rotate90Degrees({oCall[m_iStepsX], oCall[m_iStepsY], oCall[m_iStepsZ]}))
        return false;
    // The input instance is passed along because the result keeps its placement.
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poCopy, poInput.get()));
    return true;
}

} // namespace Kv
