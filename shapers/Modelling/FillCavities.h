#pragma once

// The filter that fills every fully enclosed cavity of a density field: a flood from outside
// the data window decides what can be reached; every voxel it cannot reach becomes full.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "GeometryInstance/Operand.h"

#include <memory>

namespace Kv
{

class CDensityInstance;
template <typename T, typename TSum> class TSparseField;

class CFillCavities : public TTypedShaper<CFillCavities>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // The filter's work: a new field with the input's window and voxel size, 65535 where the
    // flood from outside did not reach, the input's value elsewhere. Empty on abort, and when
    // memory runs out ("FillCavities: Out of memory").
    static std::shared_ptr<CDensityField> poFillCavities(const std::shared_ptr<CDensityField>& poInput,
                                                         IYActionProgress* poProgress);

protected:
    // Stores the filled field as result 0.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};

    // Brick by brick into the new result: full where the mask is 0, the input elsewhere.
    // False when the progress aborts or memory runs out.
    static bool bFillBricks(const CDensityField& oInput,
                            const TSparseField<unsigned char, unsigned int>& oMask, CDensityField& oResult,
                            IYActionProgress* poProgress);
};

} // namespace Kv
