/*
 * Builds new parameter objects on every call, so the shapers that use these lists do not share
 * them.
 */
#include "Modelling/DensityLists.h"

#include "Framework/OperandParameters.h"

namespace Kv
{

TShaperParameterList aDensityInputList()
{
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false)};
}

TShaperParameterList aDensityReturnList()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

} // namespace Kv
