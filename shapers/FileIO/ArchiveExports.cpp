/*
 * Exports a mesh assembly, a lattice or a density field to a file and returns false when any stage
 * fails. The archive exports share one path: bWriteArchive opens a CProjectFileWriter, a callback
 * fills it, and closing it completes the file. SVX goes straight to the field's own writer.
 * OpenVDB goes through the instance, after the field's gradients have been repaired where they are
 * not valid, which changes the operand itself.
 */
#include "FileIO/ArchiveExports.h"

#include "Archive/ProjectFileWriter.h"
#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QUuid>

namespace Kv
{

namespace
{

// Opens the archive, lets fnWrite fill the manifest, and closes it. The archive only
// replaces the file when it was closed whole, so a failed close is a failed export.
template <class TWrite> bool bWriteArchive(const QString& strFileName, TWrite fnWrite)
{
    CProjectFileWriter oWriter;
    if (!oWriter.bOpen(strFileName))
        return false;
    // The two results are taken one after the other, so the archive is closed even when fnWrite
    // failed. Either failure makes the export fail.
    const bool bWritten = fnWrite(oWriter);
    const bool bClosed = oWriter.bClose();
    return bWritten && bClosed;
}

// Shared by the KTB and KTW exports, which differ only in the operand's type and in szRoot, the
// element that encloses what the instance saves.
bool bWriteInstanceArchive(const QString& strFileName, const char* szRoot, CGeometryInstance& oInstance)
{
    return bWriteArchive(strFileName,
                         [&](CProjectFileWriter& oWriter)
                         {
                             // The root element is ended whether or not the save succeeded, so the
                             // manifest's elements stay balanced when the archive is closed.
                             oWriter.oXml().writeStartElement(QLatin1String(szRoot));
                             const bool bSaved = oInstance.bSaveToProjectFile(&oWriter);
                             oWriter.oXml().writeEndElement();
                             return bSaved;
                         });
}

} // namespace

KV_REGISTER_SHAPER(CExportKTBFile, "ExportKTBFile", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportKTWFile, "ExportKTWFile", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToKZDFile, "ExportVoxelsToKZDFile", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToSVXFile, "ExportVoxelsToSVXFile", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToOpenVDBFile, "ExportVoxelsToOpenVDBFile", SHAPER_TYPE_OUTPUT);

bool CExportKTBFile::bRun(const CCall& oCall, IYActionProgress*)
{
    return bWriteInstanceArchive(oCall[m_strFileName], "MeshArchive", *oCall[m_poInput]);
}

bool CExportKTWFile::bRun(const CCall& oCall, IYActionProgress*)
{
    return bWriteInstanceArchive(oCall[m_strFileName], "LatticeArchive", *oCall[m_poInput]);
}

QString CExportVoxelsToKZDFile::strDescription()
{
    return YTr("Exports a density field as a `.kzd` file.");
}

bool CExportVoxelsToKZDFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                    IYActionProgress*)
{
    // The callback below uses this reference and oUuid by reference too. That holds because
    // bWriteArchive calls it before returning and keeps no copy.
    const std::shared_ptr<CDensityField>& poField = oInstance.poField();
    // A name-based identifier from the content, so that equal fields get equal names.
    const QUuid oUuid = QUuid::createUuidV5(QUuid(), poField->strContentHash());
    return bWriteArchive(strFileName, [&](CProjectFileWriter& oWriter)
                         { return poField->bSaveToProjectFile(oWriter, oUuid); });
}

QString CExportVoxelsToSVXFile::strDescription()
{
    return YTr("Exports a density field as a `.svx` file.");
}

bool CExportVoxelsToSVXFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                    IYActionProgress* poProgress)
{
    // Among the exports here only this one passes the progress on; the others leave the parameter
    // unnamed and report nothing through it.
    return oInstance.poField()->bSaveToSVXFile(strFileName, poProgress);
}

QString CExportVoxelsToOpenVDBFile::strDescription()
{
    return YTr("Exports a density field as a `.vdb` file.");
}

bool CExportVoxelsToOpenVDBFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                        IYActionProgress*)
{
    if (!oInstance.poField()->bGradientsValid())
    {
        // The repair works on a copy, so running out of memory leaves the operand's field
        // unchanged and the export ends before a file is begun.
        std::shared_ptr<CDensityField> poRepaired = oInstance.poField()->poFixedGradientsCopy();
        if (!poRepaired)
        {
            YSetError(QStringLiteral("FixGradients: Out of memory"));
            return false;
        }
        // The operand keeps the repaired densities; its flag stays clear, so a later export
        // repairs again.
        oInstance.MakeContentWritable();
        // The field is asked for again after MakeContentWritable, so that the swap goes into the
        // one the instance holds by then.
        oInstance.poField()->SwapContents(std::move(poRepaired));
    }
    return oInstance.bWriteOpenVDBFile(strFileName);
}

} // namespace Kv
