#pragma once

// The export shapers that write a density field in the printer layer formats, with the
// project's printer, material and layer thickness: binary CLI, EOS SLI and Photon.

#include "FileIO/ExportShaper.h"

namespace Kv
{

// "ExportVoxelsToCLIFile": binary CLI ("$$BINARY").
class CExportVoxelsToCLIFile : public CDensityFileExport
{
public:
    QString strDescription() override;

protected:
    QString strName() const override { return strRegisteredName(*this); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName, IYActionProgress* poProgress) override;
};

// "ExportVoxelsToEOSSLIFile".
class CExportVoxelsToEOSSLIFile : public CDensityFileExport
{
public:
protected:
    QString strName() const override { return strRegisteredName(*this); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName, IYActionProgress* poProgress) override;
};

// "ExportVoxelsToPhotonFile".
class CExportVoxelsToPhotonFile : public CDensityFileExport
{
public:
    QString strDescription() override;

protected:
    QString strName() const override { return strRegisteredName(*this); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName, IYActionProgress* poProgress) override;
};

} // namespace Kv
