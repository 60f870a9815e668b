#pragma once

// The export shapers that write archives and voxel files: the engine's mesh and lattice
// archives (KTB, KTW), its voxel archive (KZD), SVX and OpenVDB.

#include "FileIO/ExportShaper.h"

namespace Kv
{

// "ExportKTBFile": "asmInput" as a zip whose manifest root "MeshArchive" holds the assembly.
class CExportKTBFile : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
    static const TShaperFactory<CExportKTBFile> m_oFactory;
};

// "ExportKTWFile": "latInput" under the manifest root "LatticeArchive".
class CExportKTWFile : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
    static const TShaperFactory<CExportKTWFile> m_oFactory;
};

// "ExportVoxelsToKZDFile": the field as the manifest's root "DensityField" with its bricks.
class CExportVoxelsToKZDFile : public CDensityFileExport
{
public:
    QString strDescription() override;
    static const TShaperFactory<CExportVoxelsToKZDFile> m_oFactory;

protected:
    QString strName() const override { return m_oFactory.strName(); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

// "ExportVoxelsToSVXFile": one 8-bit PNG per voxel layer and a manifest.
class CExportVoxelsToSVXFile : public CDensityFileExport
{
public:
    QString strDescription() override;
    static const TShaperFactory<CExportVoxelsToSVXFile> m_oFactory;

protected:
    QString strName() const override { return m_oFactory.strName(); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

// "ExportVoxelsToOpenVDBFile": the field as a level-set grid "density". A field whose
// gradients are not valid is repaired first, in the operand itself.
class CExportVoxelsToOpenVDBFile : public CDensityFileExport
{
public:
    QString strDescription() override;
    static const TShaperFactory<CExportVoxelsToOpenVDBFile> m_oFactory;

protected:
    QString strName() const override { return m_oFactory.strName(); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

} // namespace Kv
