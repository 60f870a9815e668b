/*
 * Turns assemblies and density fields into mesh files. CExportSTLFile passes its assembly straight
 * to the instance writer, while CMeshExport serves every row of aoRows and takes its name, format,
 * mesher and decimation from the row it was made with. A run starts in bRun, which turns the row
 * and the user's limits into an SMeshing, and goes on in bExport: field to level set, level set to
 * mesh, mesh to file. Whatever that path throws is caught in bRun and becomes an error text and a
 * false result. The shapers hold references into aoRows, so the table has to outlive them, which
 * its static storage ensures.
 */
#include "FileIO/MeshExports.h"

#include "Contouring/VDBBridge.h"
#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceFileWriters.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cfloat>
#include <exception>
#include <iterator>
#include <memory>
#include <vector>

namespace Kv
{

namespace
{

// The log channel of the 3MF rows. LogMeshFigures uses it as well, because bExport calls it for a
// 3MF row alone.
const char* const szChannel = "3MFExport";

// The table: a new mesh export of a field is a row here (and its format a case of
// bWriteMeshFile, Mesh/MeshFormats.h).
constexpr SMeshExportRow aoRows[] = {
    {"ExportVoxelsToSTLFile", EMeshFormat::BinarySTL, EOBJNumbers::Fixed6, EMesher::VDBUniform, false, 0.5f,
     "Exports a density field as a `.stl` file."},
    {"ExportVoxelsToOBJFile", EMeshFormat::OBJ, EOBJNumbers::Fixed6, EMesher::VDBUniform, false, 0.2f,
     "Exports a density field as an `.obj` file."},
    {"ExportVoxelsTo3MFFile", EMeshFormat::ThreeMF, EOBJNumbers::Fixed6, EMesher::VDBUniform, false, 0.2f,
     "Exports a density field as a mesh object into a `.3mf` file."},
    {"ExportVoxelsToDecimated3MFFile", EMeshFormat::ThreeMF, EOBJNumbers::Fixed6, EMesher::VDBUniform, true,
     0.15f,
     "Exports a density field as a mesh object into a `.3mf` file, reduced with the quadric-error-metric "
     "decimator."},
    {"ExportVoxelsToDecimatedOBJFile", EMeshFormat::OBJ, EOBJNumbers::Significant9, EMesher::VDBUniform, true,
     0.15f, "Exports a density field as a `.obj` file reduced with the quadric-error-metric decimator."},
    {"ExportVoxelsToDecimatedSTLFile", EMeshFormat::BinarySTL, EOBJNumbers::Fixed6, EMesher::VDBUniform, true,
     0.15f, "Exports a density field as a `.stl` file reduced with the quadric-error-metric decimator."},
};

// Every row registered under its own name while the library loads; a new row registers here.
static_assert(std::size(aoRows) == 6, "every row of the table registers below");
// Name and row come from the same index, so reordering the table cannot pair a name with another
// row's settings. The assertion above counts rows but does not see a registration that repeats an
// index.
KV_REGISTER_SHAPER(CMeshExport, aoRows[0].szName, SHAPER_TYPE_OUTPUT, aoRows[0]);
KV_REGISTER_SHAPER(CMeshExport, aoRows[1].szName, SHAPER_TYPE_OUTPUT, aoRows[1]);
KV_REGISTER_SHAPER(CMeshExport, aoRows[2].szName, SHAPER_TYPE_OUTPUT, aoRows[2]);
KV_REGISTER_SHAPER(CMeshExport, aoRows[3].szName, SHAPER_TYPE_OUTPUT, aoRows[3]);
KV_REGISTER_SHAPER(CMeshExport, aoRows[4].szName, SHAPER_TYPE_OUTPUT, aoRows[4]);
KV_REGISTER_SHAPER(CMeshExport, aoRows[5].szName, SHAPER_TYPE_OUTPUT, aoRows[5]);

// What a written mesh holds, in the log: its triangles, the volume it encloses and its box
// (units: millimetres, the volume in cubic centimetres), for the person who reads the run.
void LogMeshFigures(const QString& strFileName, const CMeshView& oMesh)
{
    // The box starts inside out, so the first vertex replaces both corners and no special case is
    // needed in the loop.
    TY3Vector<float> vecMin(FLT_MAX, FLT_MAX, FLT_MAX), vecMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t n = 0; n < oMesh.nVertexCount(); ++n)
    {
        const TY3Vector<float> v = oMesh.vecPosition(n);
        vecMin = TY3Vector<float>(std::min(vecMin.x, v.x), std::min(vecMin.y, v.y), std::min(vecMin.z, v.z));
        vecMax = TY3Vector<float>(std::max(vecMax.x, v.x), std::max(vecMax.y, v.y), std::max(vecMax.z, v.z));
    }
    // Without vertices the corners would still hold plus and minus FLT_MAX, and the log would show
    // those; an empty mesh is logged with a zero box instead.
    if (oMesh.nVertexCount() == 0)
        vecMin = vecMax = TY3Vector<float>(0, 0, 0);
    // The volume goes from cubic millimetres to cubic centimetres: a cube of 20 mm encloses 8000
    // mm3 and is logged as 8.000 cm3.
    YLogFile::poGlobal()->LogText(
        szChannel, QString::asprintf(
                       "Wrote %s: %u triangles, volume %.3f cm3, bounding box (%.3f, %.3f, %.3f) to (%.3f, "
                       "%.3f, %.3f) mm",
                       qUtf8Printable(strFileName), oMesh.nLiveTriangleCount(),
                       oMesh.dSignedVolume() / 1000.0, double(vecMin.x), double(vecMin.y), double(vecMin.z),
                       double(vecMax.x), double(vecMax.y), double(vecMax.z)));
}

// Puts the row's own paragraph first, then one line for each parameter. The format's name fills
// the placeholder of the file name line, so STL, OBJ and 3MF rows share the remaining text.
QString strDecimatedDescription(const char* szFirst, const QString& strFormat)
{
    return YTr(szFirst) + QLatin1Char('\n') +
           YTr("`strFileName` - the filename where the %1 will be saved.").arg(strFormat) +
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

// The span looks into the static table and copies nothing, so a caller may keep it as long as the
// library stays loaded.
std::span<const SMeshExportRow> aoMeshExportRows()
{
    return aoRows;
}

KV_REGISTER_SHAPER(CExportSTLFile, "ExportSTLFile", SHAPER_TYPE_OUTPUT);

QString CExportSTLFile::strDescription()
{
    return YTr("Exports an assembly to `.stl` file. Usually one of the last steps in the Recipe.");
}

bool CExportSTLFile::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    return bWriteInstancesToBinarySTL({oCall[m_poInput]}, oCall[m_strFileName], poProgress);
}

namespace
{
// Builds the description of one decimation limit with both bounds switched on. The lower bound is
// 0 because bRun reads 0 as "this limit is off". fMax is passed once as the bound and again as the
// last member, and the two must agree.
SBoundedFloatEdit oLimit(const QString& strName, const QString& strText, float fDefault, float fMax)
{
    return SBoundedFloatEdit{strName,   strText,
                             fDefault,  1,
                             QString(), {.bMaxFlag = true, .bMinFlag = true, .fMax = fMax, .fMin = 0.0f},
                             0.0f,      fMax};
}
} // namespace

// The defaults, 0.5 voxels and 0 percent, pass the check in bRun through the error bound alone.
// The reduction stops at 99.9 percent, which still gives a keep ratio of about 0.001; a full 100
// would give 0, the value bRun uses for "no reduction asked for".
CMeshExport::SDecimation::SDecimation(CParameterList* poOwner)
    : fMaxError(poOwner,
                oLimit(QStringLiteral("fMaxError"), QStringLiteral("Max Error (voxels)"), 0.5f, 10.0f)),
      fReductionPercent(
          poOwner, oLimit(QStringLiteral("fReductionPercent"), QStringLiteral("Reduction (%)"), 0.0f, 99.9f))
{
}

// Keeps a reference to the row, not a copy, so the row must live as long as the shaper. The limits
// are created just for a decimating row, so the other exports do not offer parameters they would
// ignore. They are added after the input and the file name, whose members are initialised before
// this body runs.
CMeshExport::CMeshExport(const SMeshExportRow& oRow) : m_oRow(oRow)
{
    if (oRow.bDecimate)
        m_oDecimation.emplace(static_cast<CParameterList*>(this));
}

QString CMeshExport::strDescription()
{
    return m_oRow.bDecimate ? strDecimatedDescription(m_oRow.szDescription, strMeshFormatName(m_oRow.eFormat))
                            : YTr(m_oRow.szDescription);
}

// Translates the row and the call's parameters into mesher settings, then runs bExport under the
// handlers. The settings are local to the call, and the shaper itself is not changed by a run.
bool CMeshExport::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    SMeshing oMeshing;
    oMeshing.eMesher = m_oRow.eMesher;
    // OpenVDB's quads stay whole in a uniform OBJ.
    oMeshing.bKeepQuads = m_oRow.eFormat == EMeshFormat::OBJ && !m_oRow.bDecimate;
    // Filled exactly when the row decimates (see the constructor), so this test and bDecimate
    // agree.
    if (m_oDecimation)
    {
        const float fMaxError = oCall[m_oDecimation->fMaxError];
        const float fReductionPercent = oCall[m_oDecimation->fReductionPercent];
        // With both limits at 0 nothing would stop the decimator, so the run ends here, before the
        // field is converted.
        if (fMaxError <= 0 && fReductionPercent <= 0)
        {
            YSetError(oCall.strShaper() + YTr(": specify fMaxError and/or fReductionPercent, otherwise the "
                                              "reduction is unlimited."));
            return false;
        }
        oMeshing.bDecimate = true;
        oMeshing.fMaxError = fMaxError;
        // The percentage to remove becomes the share to keep: 75 gives 0.25. With no percentage
        // the ratio is 0, which leaves the error bound as the one limit.
        oMeshing.fKeepRatio = fReductionPercent > 0 ? 1.0f - fReductionPercent / 100.0f : 0.0f;
    }
    // What lib3mf or a mesher throws is reported, not let out.
    try
    {
        return bExport(*oCall[m_poInput], oCall[m_strFileName], oMeshing, poProgress);
    }
    catch (const std::exception& e)
    {
        YSetError(QString::fromUtf8(e.what()));
    }
    catch (...)
    {
        YSetError(
            YTr("An unknown error occurred while exporting to %1").arg(strMeshFormatName(m_oRow.eFormat)));
    }
    // Reached from the handlers alone, after the error text is set; a normal run has returned from
    // the try block.
    return false;
}

// The field to a level set (first step), an abort check, the mesh and its file (second step).
bool CMeshExport::bExport(const CDensityInstance& oInstance, const QString& strFileName,
                          const SMeshing& oMeshing, IYActionProgress* poProgress) const
{
    const bool b3MF = m_oRow.eFormat == EMeshFormat::ThreeMF;
    if (b3MF)
        YLogFile::poGlobal()->Log(szChannel, "Extracting contour");
    CExportSteps oSteps(poProgress);
    // The two steps' weights add up to 1. The plain STL row gives conversion and meshing 0.5 each,
    // the plain 3MF row 0.2 and 0.8.
    oSteps.Step(m_oRow.fConvertWeight);
    const std::shared_ptr<CDensityField>& poField = oInstance.poField();
    const KvVDB::TVDBGridPtr poGrid = KvVDB::oDensityToVDB(poField);
    // The conversion is given no progress object, so an abort requested during it takes effect
    // here, before the meshing starts.
    if (oSteps.bAborted())
        return false;
    oSteps.Step(1.0f - m_oRow.fConvertWeight);
    CFieldMesh oMesh;
    if (!bMeshLevelSet(poGrid, poField->oVoxelSize(), oMeshing, oSteps.poStep(), oMesh))
        return false;
    // The step's progress may be null, so it is tested before its text is set.
    if (IYActionProgress* poStep = oSteps.poStep())
        poStep->SetProgressText(YTr("Writing %1 data").arg(strMeshFormatName(m_oRow.eFormat)));
    if (b3MF)
        YLogFile::poGlobal()->Log(szChannel, "Writing 3MF data to %s", qUtf8Printable(strFileName));
    SMeshFileStyle oStyle;
    oStyle.eOBJNumbers = m_oRow.eOBJNumbers;
    // The style points into oMesh, which therefore has to stay alive and unchanged until
    // bWriteMeshFile returns.
    oStyle.paQuads = &oMesh.aQuads();
    const bool bWritten = bWriteMeshFile(oMesh.oView(), strFileName, m_oRow.eFormat, oSteps.poStep(), oStyle);
    // Runs whether or not the write succeeded; an abort or a failed meshing has already returned
    // above.
    oSteps.Finish();
    // The uniform 3MF export tells the log what it wrote.
    if (bWritten && b3MF && !m_oRow.bDecimate)
        LogMeshFigures(strFileName, oMesh.oView());
    return bWritten;
}

} // namespace Kv
