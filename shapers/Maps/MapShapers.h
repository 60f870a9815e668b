#pragma once

// The map shapers: each takes a UV map "mapInput", never changes it, and returns a copy
// with one group of properties set (fitting to a reference object, blur, channel, edge and
// object feathering, offset, projection, repeat, rotation, size), so that recipes can chain
// them in front of the shapers that read maps.

#include "Framework/Shaper.h"

namespace Kv
{

// Declares one shaper class of the family: a filter without state.
#define KV_DECLARE_MAP_SHAPER(Class, ...)                                                                    \
    class Class : public IFilter                                                                             \
    {                                                                                                        \
    public:                                                                                                  \
        TShaperParameterList aGetParameters() override;                                                      \
        TShaperParameterList aGetReturns() override;                                                         \
        QString strDescription() override;                                                                   \
        bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,                               \
                            IYActionProgress* poProgress) override;                                          \
        __VA_ARGS__                                                                                          \
    };

KV_DECLARE_MAP_SHAPER(CFitMapToObject, void ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                                                                  TShaperParameterList& apoReturns) override;)
KV_DECLARE_MAP_SHAPER(CSetMapBlurRadius)
KV_DECLARE_MAP_SHAPER(CSetMapChannel)
KV_DECLARE_MAP_SHAPER(CSetMapEdgeFeather)
KV_DECLARE_MAP_SHAPER(CSetMapEdgeFeatherPerSide)
KV_DECLARE_MAP_SHAPER(CSetMapObjectFeather)
KV_DECLARE_MAP_SHAPER(CSetMapOffset)
KV_DECLARE_MAP_SHAPER(CSetMapProjection)
KV_DECLARE_MAP_SHAPER(CSetMapRepeat)
KV_DECLARE_MAP_SHAPER(CSetMapRotation)
KV_DECLARE_MAP_SHAPER(CSetMapSize)

#undef KV_DECLARE_MAP_SHAPER

} // namespace Kv
