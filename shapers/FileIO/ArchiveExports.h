#pragma once

// The export shapers that write archives and voxel files: the engine's mesh and lattice
// archives (KTB, KTW), its voxel archive (KZD), SVX and OpenVDB.

#include "FileIO/ExportShaper.h"
#include "Framework/TypedParameters.h"

namespace Kv
{

// "ExportKTBFile": "asmInput" as a zip whose manifest root "MeshArchive" holds the assembly.
class CExportKTBFile : public TTypedShaper<CExportKTBFile, CExportShaper>
{
protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CAssemblyInstance> m_poInput{this, SAssemblyInput{QStringLiteral("asmInput")}};
    TParam<QString> m_strFileName{this, ExportParameters::oOutputFile()};
};

// "ExportKTWFile": "latInput" under the manifest root "LatticeArchive".
class CExportKTWFile : public TTypedShaper<CExportKTWFile, CExportShaper>
{
protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CLatticeInstance> m_poInput{this, SLatticeInput{QStringLiteral("latInput")}};
    TParam<QString> m_strFileName{this, ExportParameters::oOutputFile()};
};

// "ExportVoxelsToKZDFile": the field as the manifest's root "DensityField" with its bricks.
class CExportVoxelsToKZDFile : public TDensityFileExport<CExportVoxelsToKZDFile>
{
public:
    QString strDescription() override;

protected:
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

// "ExportVoxelsToSVXFile": one 8-bit PNG per voxel layer and a manifest.
class CExportVoxelsToSVXFile : public TDensityFileExport<CExportVoxelsToSVXFile>
{
public:
    QString strDescription() override;

protected:
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

// "ExportVoxelsToOpenVDBFile": the field as a level-set grid "density". A field whose
// gradients are not valid is repaired first, in the operand itself.
class CExportVoxelsToOpenVDBFile : public TDensityFileExport<CExportVoxelsToOpenVDBFile>
{
public:
    QString strDescription() override;

protected:
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

} // namespace Kv
