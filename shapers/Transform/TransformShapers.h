#pragma once

// The transform shapers: each moves, turns, scales or re-parametrises a duplicate of one
// geometry object and returns it; the input is never changed.

#include "Framework/Shaper.h"

namespace Kv
{

// Declares one shaper class of the family: a modifier filter with the usual slots.
#define KV_DECLARE_TRANSFORM_SHAPER(Class)                                                                   \
    class Class : public IFilter                                                                             \
    {                                                                                                        \
    public:                                                                                                  \
        EAttributeTag eTag() override;                                                                       \
        TShaperParameterList aGetParameters() override;                                                      \
        TShaperParameterList aGetReturns() override;                                                         \
        void ApplyTypeRestrictions(TShaperParameterList& apoParameters,                                      \
                                   TShaperParameterList& apoReturns) override;                               \
        QString strDescription() override;                                                                   \
        bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,                               \
                            IYActionProgress* poProgress) override;                                          \
    };

KV_DECLARE_TRANSFORM_SHAPER(CTranslate)
KV_DECLARE_TRANSFORM_SHAPER(CRotate)
KV_DECLARE_TRANSFORM_SHAPER(CRotateAroundAxis)
KV_DECLARE_TRANSFORM_SHAPER(CSetScale)
KV_DECLARE_TRANSFORM_SHAPER(CSetPosition)
KV_DECLARE_TRANSFORM_SHAPER(CCenter)
KV_DECLARE_TRANSFORM_SHAPER(CSetBias)
KV_DECLARE_TRANSFORM_SHAPER(CSetRadius)

} // namespace Kv
