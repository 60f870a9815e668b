#pragma once

// The mirror filter: a copy of the input field mirrored about the coordinate planes of the
// chosen axes, voxel for voxel.

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CMirror : public TTypedShaper<CMirror>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Stores the mirrored copy, placed as the input, as result 0. Nothing is stored when
    // memory runs out.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<bool> m_bMirrorX{this, SToggle{QStringLiteral("bMirrorX"), YTr("Mirror X"), true},
                            SDocLine{YTr("mirror in the direction of the X axis.")}};
    TParam<bool> m_bMirrorY{this, SToggle{QStringLiteral("bMirrorY"), YTr("Mirror Y"), true},
                            SDocLine{YTr("mirror in the direction of the Y axis.")}};
    TParam<bool> m_bMirrorZ{this, SToggle{QStringLiteral("bMirrorZ"), YTr("Mirror Z"), true},
                            SDocLine{YTr("mirror in the direction of the Z axis.")}};
};

} // namespace Kv
