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
    static const TShaperFactory<CExportVoxelsToPNGStack> m_oFactory;
};

class CExportVoxelsToBMPStack : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
    static const TShaperFactory<CExportVoxelsToBMPStack> m_oFactory;
};

// "ExportVoxelsToVolumetric3MFFile".
class CExportVoxelsToVolumetric3MFFile : public CDensityFileExport
{
public:
    QString strDescription() override;
    static const TShaperFactory<CExportVoxelsToVolumetric3MFFile> m_oFactory;

protected:
    QString strName() const override { return m_oFactory.strName(); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

} // namespace Kv
