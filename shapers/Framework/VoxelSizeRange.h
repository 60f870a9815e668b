#pragma once

// A length whose smallest accepted value is a voxel size: nothing finer than a voxel can be
// built. The voxel size is the recipe's, the field's the call is made for (a filter's set-up
// step), or the field of a density parameter declared before it:
//
//     TParam<CDensityInstance> m_poGrowFrom{this, SDensityInput{"denGrowFrom"}};
//     CVoxelSizeLength m_fBase{this, SFloatEdit{"fBaseDiameter", YTr("Base diameter"), 0.1f, 1, {}},
//                              SAtLeastVoxelSize::oOfDensity(m_poGrowFrom)};
//
// The value is read by the float getter with the voxel size as its minimum (and the panel's
// accepted maximum), so its messages are the getter's and name the voxel size.

#include "Framework/TypedParameters.h"

namespace Kv
{

class CVoxelSize;

struct SAtLeastVoxelSize
{
    enum class EOf
    {
        eRecipe,
        eCallField,
        eDensity,
    };
    static SAtLeastVoxelSize oOfRecipe() { return {EOf::eRecipe, nullptr}; }
    // The call's field; the recipe's voxel size when the call is made for none.
    static SAtLeastVoxelSize oOfCallField() { return {EOf::eCallField, nullptr}; }
    // The bound field of a density parameter declared (and so bound) before this one.
    static SAtLeastVoxelSize oOfDensity(const TParamOf<std::shared_ptr<CDensityInstance>>& oDensity)
    {
        return {EOf::eDensity, &oDensity};
    }

    EOf eOf = EOf::eRecipe;
    const TParamOf<std::shared_ptr<CDensityInstance>>* poDensity = nullptr;
};

class CVoxelSizeLength : public TParamOf<float>
{
public:
    CVoxelSizeLength(CParameterList* poOwner, SFloatPanel oPanel, SAtLeastVoxelSize oMinimum,
                     SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override { return m_oPanel.poDescribe(); }
    bool bRead(CCall& oCall) const override;

private:
    const CVoxelSize& oVoxelSize(const CCall& oCall) const;

    SFloatPanel m_oPanel;
    SAtLeastVoxelSize m_oMinimum;
};

} // namespace Kv
