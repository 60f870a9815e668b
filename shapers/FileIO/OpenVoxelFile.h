#pragma once

// The import of voxel files as a density field: the engine's KZD archives, SVX archives
// (PNG slices with an XML manifest) and stacks of numbered slice images.

#include "DensityField/DensityField.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

#include <QString>

#include <atomic>
#include <memory>

namespace Kv
{

class COpenVoxelFile : public TTypedShaper<COpenVoxelFile>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_CREATION; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // Sizes of a field built from slices that the import accepts: per axis, and in all.
    static constexpr int64_t nMaxSlicePixels = int64_t(1) << 20;
    static constexpr int64_t nMaxVoxels = int64_t(1) << 32;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<QString> m_strFileName{
        this,
        SFile{QStringLiteral("strFileName"), YTr("Voxel file"), QString(), YTr("Plexa Voxels (KZD)"),
              QStringLiteral("*.kzd"), false},
        SDocLine{YTr("the name of the file to be loaded. If it's a stack of slices, just reference the first "
                     "one (for example, slice0000.png).")}};
};

} // namespace Kv
