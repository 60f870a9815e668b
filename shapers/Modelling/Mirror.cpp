/*
 * Copies the input's density field, mirrors the copy in place along the axes switched on by three
 * flags, and returns it as a new instance based on the input instance.
 */
#include "Modelling/Mirror.h"

#include "DensityField/DensityField.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/FieldCopy.h"

namespace Kv
{

KV_REGISTER_SHAPER(CMirror, "Mirror", SHAPER_TYPE_FILTER);

TShaperParameterList CMirror::aGetReturns()
{
    return aDensityReturnList();
}

QString CMirror::strDescription()
{
    return YTr("Mirrors the input density field along the specified axes.") + strParameterLines() +
           QStringLiteral("\n");
}

bool CMirror::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    // Mirror changes the field it is called on, so it works on a copy and the input keeps its
    // voxels. A null copy ends the run before Mirror is called.
    std::shared_ptr<CDensityField> poCopy = poFullCopy(*poInput->poField(), "Mirror");
    // A move that ran out of memory leaves the copy unusable: nothing is returned.
    if (!poCopy || !poCopy->Mirror(oCall[m_bMirrorX], oCall[m_bMirrorY], oCall[m_bMirrorZ]))
        return false;
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poCopy, poInput.get()));
    return true;
}

} // namespace Kv
