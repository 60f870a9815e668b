#pragma once

// The anti-aliasing filter: removes the specks and steps that voxelizing features below
// the voxel size leaves. A voxel that is a strict local extremum along some of the 13
// lines through it moves towards the weighted mean of its 26 neighbours, the more the more
// lines it is extremal on.

#include "DensityField/DensityField.h"
#include "Framework/TypedParameters.h"

namespace Kv
{

class CAntiAlias : public TTypedShaper<CAntiAlias>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // The filtered value of a voxel of density tCentre whose 26 neighbours are given as 13
    // pairs (atPairs[2i] at the pair's offset, atPairs[2i + 1] at its negation) in the
    // order of the pair table.
    static TDensity tFiltered(TDensity tCentre, const TDensity* atPairs);
    // The pair table: offsets (x, y, z) of the first voxel of each pair and its weight.
    struct SPair
    {
        int dx, dy, dz;
        int iShift; // weight 1 << iShift
    };
    static const SPair aoPairs[13];

    // The filtered copy of a field: every brick on the pool, each task writing its own
    // brick. Empty after "AntiAlias: Out of memory".
    static std::shared_ptr<CDensityField> poFilteredField(const CDensityField& oInput,
                                                          IYActionProgress* poProgress);

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
};

} // namespace Kv
