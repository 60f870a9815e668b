#pragma once

// The export shapers that write a density field as slices: PNG and BMP image stacks of the
// printing layers, and the volumetric 3MF of the voxel layers.

#include "FileIO/ExportShaper.h"

namespace Kv
{

// "ExportVoxelsToPNGSTack", "ExportVoxelsToBMPSTack": one image per printing layer of the
// project's set-up, framed to the print area at the printer's optical resolution, into a zip
// archive or a folder ("bZip"), in the pixel format named by "strPixelFormat".
class CExportVoxelsToPNGStack : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

class CExportVoxelsToBMPStack : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

// "ExportVoxelsToVolumetric3MFFile".
class CExportVoxelsToVolumetric3MFFile : public CDensityFileExport
{
public:
    QString strDescription() override;

protected:
    QString strName() const override { return strRegisteredName(*this); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

} // namespace Kv
