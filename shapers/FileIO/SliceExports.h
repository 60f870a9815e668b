#pragma once

// The export shapers that write a density field as slices: PNG and BMP image stacks of the
// printing layers, and the volumetric 3MF of the voxel layers.

#include "FileIO/ExportShaper.h"
#include "Framework/TypedParameters.h"

namespace Kv
{

// "ExportVoxelsToPNGSTack", "ExportVoxelsToBMPSTack": one image per printing layer of the
// project's set-up, framed to the print area at the printer's optical resolution, into a zip
// archive or a folder ("bZip"), in the pixel format named by "strPixelFormat".
template <class TSelf> class TSliceStackExport : public TTypedShaper<TSelf, CExportShaper>
{
protected:
    // bPNG: PNG images; BMP images take at most 8 bits per pixel. szUnsupported is the
    // message for a pixel format the images cannot take.
    bool bExport(const CCall& oCall, IYActionProgress* poProgress, const char* szUnsupported,
                 bool bPNG) const;

    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<QString> m_strFileName{this, ExportParameters::oOutputFile()};
    TParam<bool> m_bZip{this, SToggle{QStringLiteral("bZip"), QStringLiteral("Create a ZIP Archive"), true}};
    TParam<QString> m_strPixelFormat{this, ExportParameters::oPixelFormat()};
};

class CExportVoxelsToPNGStack : public TSliceStackExport<CExportVoxelsToPNGStack>
{
public:
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;
};

class CExportVoxelsToBMPStack : public TSliceStackExport<CExportVoxelsToBMPStack>
{
public:
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;
};

// "ExportVoxelsToVolumetric3MFFile".
class CExportVoxelsToVolumetric3MFFile : public TDensityFileExport<CExportVoxelsToVolumetric3MFFile>
{
public:
    QString strDescription() override;

protected:
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

} // namespace Kv
