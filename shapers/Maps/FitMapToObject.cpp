// FitMapToObject: a copy of the map fitted to the reference object named by "op", or to the
// fit of a reference map.

#include "Maps/MapShapers.h"

#include "Framework/Recipe.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <algorithm>
#include <climits>

namespace Kv
{

bool CFitMapToObject::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("FitMapToObject");
    std::shared_ptr<CUVMap> poInput;
    if (!poRecipe || !poRecipe->bGetMapArgument(oArguments, strShaper, QStringLiteral("mapInput"), poInput))
        return false;
    auto poCopy = std::make_shared<CUVMap>(*poInput);

    const QString strName = oArguments.strGetVariable(QStringLiteral("op"), QString());
    if (strName.isEmpty())
    {
        YSetError(YTr("FitMapToObject: missing value for parameter 'op'."));
        return false;
    }
    const std::shared_ptr<IOperand> poOperand = poRecipe->poFindOperand(strName);
    if (!poOperand)
    {
        YSetError(YTr("FitMapToObject: operand '") + strName + YTr("' not found."));
        return false;
    }
    auto Unusable = [&]()
    {
        YSetError(YTr("FitMapToObject: operand '") + strName + YTr("' can't be used for map fitting."));
        return false;
    };
    // Follows the item a list iteration is on, staying on the last item of a shorter
    // operand; an operand without items (or a negative index) has nothing to fit to.
    const int nItems = int(std::min<size_t>(poOperand->m_apoItems.size(), size_t(INT_MAX)));
    const int nIndex = std::min(nItems - 1, oArguments.iGetVariable(QStringLiteral("__index"), 0));
    if (nIndex < 0)
        return Unusable();
    const std::shared_ptr<IOperand::IItem>& poItem = poOperand->m_apoItems[size_t(nIndex)];
    switch (poOperand->eOperandType())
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
    poRecipe->bAssignReturn(oArguments, 0, std::move(poCopy), false);
    return true;
}

} // namespace Kv
