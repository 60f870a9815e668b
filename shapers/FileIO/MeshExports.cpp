#include "FileIO/MeshExports.h"

#include "Contouring/VDBBridge.h"
#include "DensityField/DensityField.h"
#include "FileIO/Kv3MF.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceFileWriters.h"
#include "Mesh/MeshView.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cfloat>
#include <exception>

namespace Kv
{

namespace
{

const char* const szChannel = "3MFExport";

using TUniformWriter = bool (*)(const KvVDB::TVDBGridPtr&, const QString&);
using TDecimatingWriter = bool (*)(const KvVDB::TVDBGridPtr&, const QString&, const CVoxelSize&, float, float,
                                   IYActionProgress*);

// Field to grid (first step), abort check, grid to mesh file (second step).
bool bExportUniform(const CDensityInstance& oInstance, const QString& strFileName,
                    IYActionProgress* poProgress, float fFirstWeight, TUniformWriter pfnWrite)
{
    CExportSteps oSteps(poProgress);
    oSteps.Step(fFirstWeight);
    const KvVDB::TVDBGridPtr poGrid = KvVDB::oDensityToVDB(oInstance.poField());
    if (oSteps.bAborted())
        return false;
    oSteps.Step(1.0f - fFirstWeight);
    const bool bWritten = pfnWrite(poGrid, strFileName);
    oSteps.Finish();
    return bWritten;
}

// What a written mesh holds, in the log: its triangles, the volume it encloses and its box
// (units: millimetres, the volume in cubic centimetres), for the person who reads the run.
void LogMeshFigures(const QString& strFileName, const CMeshView& oMesh)
{
    TY3Vector<float> vecMin(FLT_MAX, FLT_MAX, FLT_MAX), vecMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t n = 0; n < oMesh.nVertexCount(); ++n)
    {
        const TY3Vector<float> v = oMesh.vecPosition(n);
        vecMin = TY3Vector<float>(std::min(vecMin.x, v.x), std::min(vecMin.y, v.y), std::min(vecMin.z, v.z));
        vecMax = TY3Vector<float>(std::max(vecMax.x, v.x), std::max(vecMax.y, v.y), std::max(vecMax.z, v.z));
    }
    if (oMesh.nVertexCount() == 0)
        vecMin = vecMax = TY3Vector<float>(0, 0, 0);
    YLogFile::poGlobal()->LogText(
        szChannel, QString::asprintf(
                       "Wrote %s: %u triangles, volume %.3f cm3, bounding box (%.3f, %.3f, %.3f) to (%.3f, "
                       "%.3f, %.3f) mm",
                       qUtf8Printable(strFileName), oMesh.nLiveTriangleCount(),
                       oMesh.dSignedVolume() / 1000.0, double(vecMin.x), double(vecMin.y), double(vecMin.z),
                       double(vecMax.x), double(vecMax.y), double(vecMax.z)));
}

// The 3MF exports report what lib3mf or the mesher threw instead of letting it leave.
template <class TBody> bool bCatching3MF(TBody fnBody)
{
    try
    {
        return fnBody();
    }
    catch (const std::exception& e)
    {
        YSetError(QString::fromUtf8(e.what()));
    }
    catch (...)
    {
        YSetError(YTr("An unknown error occurred while exporting to 3MF"));
    }
    return false;
}

bool bExportDecimated(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress,
                      const QString& strShaper, TDecimatingWriter pfnWrite, bool b3MF)
{
    QString strFileName;
    std::shared_ptr<CDensityInstance> poInstance;
    float fMaxError = 0;
    float fReductionPercent = 0;
    if (!bGetFileAndDensity(oArguments, poRecipe, strShaper, strFileName, poInstance) ||
        !poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fMaxError"), fMaxError, 0.0f,
                                     10.0f) ||
        !poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fReductionPercent"),
                                     fReductionPercent, 0.0f, 99.9f))
        return false;
    if (fMaxError <= 0 && fReductionPercent <= 0)
    {
        YSetError(strShaper + YTr(": specify fMaxError and/or fReductionPercent, otherwise the reduction is "
                                  "unlimited."));
        return false;
    }
    auto fnExport = [&]
    {
        if (b3MF)
            YLogFile::poGlobal()->Log(szChannel, "Extracting contour");
        CExportSteps oSteps(poProgress);
        oSteps.Step(0.15f);
        const std::shared_ptr<CDensityField>& poField = poInstance->poField();
        const KvVDB::TVDBGridPtr poGrid = KvVDB::oDensityToVDB(poField);
        if (oSteps.bAborted())
            return false;
        oSteps.Step(0.85f);
        if (b3MF)
            YLogFile::poGlobal()->Log(szChannel, "Writing 3MF data to %s", qUtf8Printable(strFileName));
        const float fKeep = fReductionPercent > 0 ? 1.0f - fReductionPercent / 100.0f : 0.0f;
        const bool bWritten =
            pfnWrite(poGrid, strFileName, poField->oVoxelSize(), fMaxError, fKeep, oSteps.poStep());
        oSteps.Finish();
        return bWritten;
    };
    return b3MF ? bCatching3MF(fnExport) : fnExport();
}

} // namespace

const TShaperFactory<CExportSTLFile> CExportSTLFile::m_oFactory(SHAPER_TYPE_OUTPUT,
                                                                QStringLiteral("ExportSTLFile"));
const TShaperFactory<CExportVoxelsToSTLFile>
    CExportVoxelsToSTLFile::m_oFactory(SHAPER_TYPE_OUTPUT, QStringLiteral("ExportVoxelsToSTLFile"));
const TShaperFactory<CExportVoxelsToOBJFile>
    CExportVoxelsToOBJFile::m_oFactory(SHAPER_TYPE_OUTPUT, QStringLiteral("ExportVoxelsToOBJFile"));
const TShaperFactory<CExportVoxelsTo3MFFile>
    CExportVoxelsTo3MFFile::m_oFactory(SHAPER_TYPE_OUTPUT, QStringLiteral("ExportVoxelsTo3MFFile"));
const TShaperFactory<CExportVoxelsToDecimated3MFFile>
    CExportVoxelsToDecimated3MFFile::m_oFactory(SHAPER_TYPE_OUTPUT,
                                                QStringLiteral("ExportVoxelsToDecimated3MFFile"));
const TShaperFactory<CExportVoxelsToDecimatedOBJFile>
    CExportVoxelsToDecimatedOBJFile::m_oFactory(SHAPER_TYPE_OUTPUT,
                                                QStringLiteral("ExportVoxelsToDecimatedOBJFile"));
const TShaperFactory<CExportVoxelsToDecimatedSTLFile>
    CExportVoxelsToDecimatedSTLFile::m_oFactory(SHAPER_TYPE_OUTPUT,
                                                QStringLiteral("ExportVoxelsToDecimatedSTLFile"));

TShaperParameterList CExportSTLFile::aGetParameters()
{
    return ExportParameters::aAssemblyToFile();
}

QString CExportSTLFile::strDescription()
{
    return YTr("Exports an assembly to `.stl` file. Usually one of the last steps in the Recipe.");
}

bool CExportSTLFile::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                    IYActionProgress* poProgress)
{
    const QString strShaper = m_oFactory.strName();
    QString strFileName;
    std::shared_ptr<CAssemblyInstance> poAssembly;
    if (!poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strFileName"), strFileName) ||
        !poRecipe->bGetAssemblyArgument(oArguments, strShaper, QStringLiteral("asmInput"), poAssembly))
        return false;
    return bWriteInstancesToBinarySTL({poAssembly}, strFileName, poProgress);
}

QString CExportVoxelsToSTLFile::strDescription()
{
    return YTr("Exports a density field as a `.stl` file.");
}

bool CExportVoxelsToSTLFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                    IYActionProgress* poProgress)
{
    return bExportUniform(oInstance, strFileName, poProgress, 0.5f, KvVDB::bWriteVDBToUniformSTL);
}

QString CExportVoxelsToOBJFile::strDescription()
{
    return YTr("Exports a density field as an `.obj` file.");
}

bool CExportVoxelsToOBJFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                    IYActionProgress* poProgress)
{
    return bExportUniform(oInstance, strFileName, poProgress, 0.2f, KvVDB::bWriteVDBToUniformOBJ);
}

QString CExportVoxelsTo3MFFile::strDescription()
{
    return YTr("Exports a density field as a mesh object into a `.3mf` file.");
}

bool CExportVoxelsTo3MFFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                    IYActionProgress* poProgress)
{
    return bCatching3MF(
        [&]
        {
            YLogFile::poGlobal()->Log(szChannel, "Extracting contour");
            CExportSteps oSteps(poProgress);
            oSteps.Step(0.2f);
            const TContourResult oMesh = KvVDB::oVDBToUniformMesh(KvVDB::oDensityToVDB(oInstance.poField()));
            if (oSteps.bAborted())
                return false;
            oSteps.Step(0.8f);
            if (poProgress)
                poProgress->SetProgressText(YTr("Writing 3MF data"));
            YLogFile::poGlobal()->Log(szChannel, "Writing 3MF data to %s", qUtf8Printable(strFileName));
            const bool bWritten =
                Kv3MF::WriteTo3MF(std::get<0>(oMesh), std::get<1>(oMesh),
                                  std::filesystem::path(strFileName.toStdString()), oSteps.poStep());
            oSteps.Finish();
            if (bWritten)
                LogMeshFigures(strFileName, CMeshView(std::get<0>(oMesh), std::get<1>(oMesh)));
            return bWritten;
        });
}

namespace
{

QString strDecimatedDescription(const char* szFirst, const char* szFormat)
{
    return YTr(szFirst) + QLatin1Char('\n') +
           YTr("`strFileName` - the filename where the %1 will be saved.").arg(QLatin1String(szFormat)) +
           QLatin1Char('\n') +
           YTr("`fMaxError` - keeps the surface within this many voxels of the original (0 = no bound, "
               "requires "
               "`fReductionPercent`).") +
           QLatin1Char('\n') +
           YTr("`fReductionPercent` - when greater than 0, reduces the triangle count (and thereby the file "
               "size) "
               "by this percentage. Can be combined with `fMaxError`; whichever limit is reached first stops "
               "the "
               "reduction.");
}

} // namespace

TShaperParameterList CExportVoxelsToDecimated3MFFile::aGetParameters()
{
    return ExportParameters::aDecimatedMesh();
}

QString CExportVoxelsToDecimated3MFFile::strDescription()
{
    return strDecimatedDescription(
        "Exports a density field as a mesh object into a `.3mf` file, reduced with the "
        "quadric-error-metric decimator.",
        "3MF");
}

bool CExportVoxelsToDecimated3MFFile::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                                     IYActionProgress* poProgress)
{
    return bExportDecimated(oArguments, poRecipe, poProgress, m_oFactory.strName(),
                            KvVDB::bWriteVDBToQEMDecimated3MF, true);
}

TShaperParameterList CExportVoxelsToDecimatedOBJFile::aGetParameters()
{
    return ExportParameters::aDecimatedMesh();
}

QString CExportVoxelsToDecimatedOBJFile::strDescription()
{
    return strDecimatedDescription(
        "Exports a density field as a `.obj` file reduced with the quadric-error-metric decimator.", "OBJ");
}

bool CExportVoxelsToDecimatedOBJFile::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                                     IYActionProgress* poProgress)
{
    return bExportDecimated(oArguments, poRecipe, poProgress, m_oFactory.strName(),
                            KvVDB::bWriteVDBToQEMDecimatedOBJ, false);
}

TShaperParameterList CExportVoxelsToDecimatedSTLFile::aGetParameters()
{
    return ExportParameters::aDecimatedMesh();
}

QString CExportVoxelsToDecimatedSTLFile::strDescription()
{
    return strDecimatedDescription(
        "Exports a density field as a `.stl` file reduced with the quadric-error-metric decimator.", "STL");
}

bool CExportVoxelsToDecimatedSTLFile::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                                     IYActionProgress* poProgress)
{
    return bExportDecimated(oArguments, poRecipe, poProgress, m_oFactory.strName(),
                            KvVDB::bWriteVDBToQEMDecimatedSTL, false);
}

} // namespace Kv
