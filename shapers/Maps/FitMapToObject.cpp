// FitMapToObject: a copy of the map fitted to the reference object named by "op", or to the
// fit of a reference map.

#include "Maps/MapShapers.h"

#include "GeometryInstance/GeometryInstance.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

namespace Kv
{

bool CFitMapToObject::bRun(const CCall& oCall, IYActionProgress*)
{
    auto poCopy = std::make_shared<CUVMap>(*oCall[m_poInput]);
    const SPickedItem& oReference = oCall[m_oReference];
    const QString& strName = oReference.strName;
    auto Unusable = [&]()
    {
        YSetError(YTr("FitMapToObject: operand '") + strName + YTr("' can't be used for map fitting."));
        return false;
    };
    // The item a list iteration is on; an operand without items has nothing to fit to.
    const std::shared_ptr<IOperand::IItem>& poItem = oReference.poItem;
    if (!poItem)
        return Unusable();
    switch (oReference.poOperand->eOperandType())
    {
    case IOperand::OPERAND_TYPE_ASSEMBLY:
    case IOperand::OPERAND_TYPE_LATTICE:
    case IOperand::OPERAND_TYPE_DENSITY:
    {
        auto poInstance = std::dynamic_pointer_cast<CGeometryInstance>(poItem);
        if (!poInstance)
            return Unusable();
        poCopy->FitToObject(poInstance);
        break;
    }
    case IOperand::OPERAND_TYPE_MAP:
    {
        auto poReference = std::dynamic_pointer_cast<CUVMap>(poItem);
        if (!poReference)
            return Unusable();
        poCopy->CopyFitFrom(poReference);
        break;
    }
    default:
        return Unusable();
    }
    oCall.bAssignReturn(0, std::move(poCopy), false);
    return true;
}

} // namespace Kv
