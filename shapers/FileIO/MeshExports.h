#pragma once

// The export shapers that write meshes: an assembly as one binary STL, and the iso-surface
// of a density field as STL, OBJ or 3MF, uniform or decimated.

#include "FileIO/ExportShaper.h"

namespace Kv
{

// "ExportSTLFile": "asmInput" into one binary STL in world coordinates.
class CExportSTLFile : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
    static const TShaperFactory<CExportSTLFile> m_oFactory;
};

// "ExportVoxelsToSTLFile", "ExportVoxelsToOBJFile": the uniform iso-surface mesh.
class CExportVoxelsToSTLFile : public CDensityFileExport
{
public:
    QString strDescription() override;
    static const TShaperFactory<CExportVoxelsToSTLFile> m_oFactory;

protected:
    QString strName() const override { return m_oFactory.strName(); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

class CExportVoxelsToOBJFile : public CDensityFileExport
{
public:
    QString strDescription() override;
    static const TShaperFactory<CExportVoxelsToOBJFile> m_oFactory;

protected:
    QString strName() const override { return m_oFactory.strName(); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

// "ExportVoxelsTo3MFFile": the uniform mesh as one 3MF mesh object.
class CExportVoxelsTo3MFFile : public CDensityFileExport
{
public:
    QString strDescription() override;
    static const TShaperFactory<CExportVoxelsTo3MFFile> m_oFactory;

protected:
    QString strName() const override { return m_oFactory.strName(); }
    bool bWrite(CDensityInstance& oInstance, const QString& strFileName,
                IYActionProgress* poProgress) override;
};

// "ExportVoxelsToDecimated3MFFile", "...OBJFile", "...STLFile": the uniform mesh reduced by
// edge collapse within "fMaxError" voxels and/or by "fReductionPercent" of its triangles.
class CExportVoxelsToDecimated3MFFile : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
    static const TShaperFactory<CExportVoxelsToDecimated3MFFile> m_oFactory;
};

class CExportVoxelsToDecimatedOBJFile : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
    static const TShaperFactory<CExportVoxelsToDecimatedOBJFile> m_oFactory;
};

class CExportVoxelsToDecimatedSTLFile : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
    static const TShaperFactory<CExportVoxelsToDecimatedSTLFile> m_oFactory;
};

} // namespace Kv
