#pragma once

// The import of OpenVDB level sets: the first grid of the file, resampled to the recipe's
// voxel size, becomes a density field (negative distances inside).

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

#include <memory>

namespace Kv
{

class CDensityField;
class CVoxelSize;

class COpenVDBFile : public TTypedShaper<COpenVDBFile>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_CREATION; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // The import's work: the file's first grid as a simplified field with repaired
    // gradients at the voxel size. Empty after the report ("OpenVDBFile: ...") when the
    // file cannot be read, holds no float grid, spans too many voxels or memory runs out.
    // OpenVDB's exceptions pass through.
    static std::shared_ptr<CDensityField> poReadField(const QString& strPath, const CVoxelSize& oVoxelSize);

    // The largest box of active voxels the import accepts.
    static constexpr uint64_t nMaxVoxels = uint64_t(1) << 32;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<QString> m_strFileName{this, SFile{QStringLiteral("strFileName"), YTr("Voxel file"), QString(),
                                              YTr("OpenVDB (VDB)"), QStringLiteral("*.vdb"), false}};
};

} // namespace Kv
