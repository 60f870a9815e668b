#pragma once

// The import of voxel files as a density field: the engine's KZD archives, SVX archives
// (PNG slices with an XML manifest) and stacks of numbered slice images.

#include "DensityField/DensityField.h"
#include "Framework/Shaper.h"

#include <QString>

#include <atomic>
#include <memory>

namespace Kv
{

class COpenVoxelFile : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_CREATION; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // Sizes of a field built from slices that the import accepts: per axis, and in all.
    static constexpr int64_t nMaxSlicePixels = int64_t(1) << 20;
    static constexpr int64_t nMaxVoxels = int64_t(1) << 32;
};

} // namespace Kv
