#pragma once

// The export shapers that write a density field in the printer layer formats, with the
// project's printer, material and layer thickness: binary CLI, EOS SLI and Photon.

#include "FileIO/ExportShaper.h"

namespace Kv
{

// "ExportVoxelsToCLIFile": binary CLI ("$$BINARY").
class CExportVoxelsToCLIFile : public TDensityFileExport<CExportVoxelsToCLIFile>
{
public:
    QString strDescription() override;

protected:
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName, IYActionProgress* poProgress) override;
};

// "ExportVoxelsToEOSSLIFile".
class CExportVoxelsToEOSSLIFile : public TDensityFileExport<CExportVoxelsToEOSSLIFile>
{
public:
protected:
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName, IYActionProgress* poProgress) override;
};

// "ExportVoxelsToPhotonFile".
class CExportVoxelsToPhotonFile : public TDensityFileExport<CExportVoxelsToPhotonFile>
{
public:
    QString strDescription() override;

protected:
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName, IYActionProgress* poProgress) override;
};

} // namespace Kv
