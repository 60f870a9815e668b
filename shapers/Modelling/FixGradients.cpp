/*
 * Returns a repaired copy of the input's density field as return 0, wrapped in a new instance that
 * is built from the input's own.
 */
#include "Modelling/FixGradients.h"

#include "DensityField/DensityField.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/Translation.h"

namespace Kv
{

KV_REGISTER_SHAPER(CFixGradients, "FixGradients", SHAPER_TYPE_FILTER);

TShaperParameterList CFixGradients::aGetReturns()
{
    return aDensityReturnList();
}

QString CFixGradients::strDescription()
{
    return YTr("Restore distance gradients in a density field. Note that this will not reduce aliasing, but it "
               "will prevent certain types of faults in subsequent shapers.");
}

bool CFixGradients::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    std::shared_ptr<CDensityField> poRepaired = poInput->poField()->poFixedGradientsCopy();
    // An empty pointer is the one failure handled here; it leaves return 0 unassigned, so a failed
    // run hands on no half-made result.
    if (!poRepaired)
        return bOutOfMemory("FixGradients");
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poRepaired, poInput.get()));
    return true;
}

} // namespace Kv
