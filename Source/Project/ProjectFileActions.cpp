// Saving and opening the project file: the manifest's project elements around the printer
// family and the recipe, the saved assets as archive entries, and the steps that keep the
// user's file whole when a save fails.

#include "Project/Project.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/BuildNumber.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Kv
{

namespace
{

bool bIs(QStringView str, const char* sz)
{
    return str.compare(QLatin1String(sz), Qt::CaseInsensitive) == 0;
}

// The Project element's attributes: "version" and "creator" unless properties give them,
// then every property under its lower-cased key.
void WriteProjectStart(QXmlStreamWriter& oXml, const std::map<QString, QString>& mapProperties)
{
    oXml.writeStartElement(QStringLiteral("Project"));
    if (!mapProperties.count(QStringLiteral("version")))
        oXml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    if (!mapProperties.count(QStringLiteral("creator")))
        oXml.writeAttribute(QStringLiteral("creator"), QString::asprintf("%s %s", "Plexa Core", BUILD_NUMBER));
    for (const auto& [strKey, strValue] : mapProperties)
        oXml.writeAttribute(strKey.toLower(), strValue);
}

void WritePrinterSettings(QXmlStreamWriter& oXml, const CProject::SPrintingSetup& oSetup)
{
    oXml.writeEmptyElement(QStringLiteral("PrinterSettings"));
    oXml.writeAttribute(QStringLiteral("model"), oSetup.poPrinter ? oSetup.poPrinter->m_strModel : QString());
    oXml.writeAttribute(QStringLiteral("material"),
                        oSetup.poMaterial ? oSetup.poMaterial->m_oGuid.toString() : QUuid().toString());
    oXml.writeAttribute(QStringLiteral("profile"), oSetup.strPrintingProfile);
    oXml.writeAttribute(QStringLiteral("layerThickness"), QString::asprintf("%g", oSetup.dLayerThickness));
}

// The assets counted by the asset manager, each as an archive entry and an Asset element.
// False at the first asset that cannot be loaded or stored, with the cause.
bool bWriteSavedAssets(CProjectFileWriter& oWriter, QString& strCause)
{
    TYAssetRefCounts mapCounts = oYGetAssetRefCounts();
    std::erase_if(mapCounts, [](const auto& o) { return o.second == 0; });
    if (mapCounts.empty())
        return true;
    QXmlStreamWriter& oXml = oWriter.oXml();
    oXml.writeStartElement(QStringLiteral("SavedAssets"));
    for (const auto& [strName, nCount] : mapCounts)
    {
        const QByteArray ab = oYLoadAsset(strName);
        if (ab.isEmpty())
        {
            strCause = YTr("the saved asset \"%1\" cannot be loaded").arg(strName);
            return false;
        }
        if (!oWriter.oZip().bAddFile(strYAssetEntryName(strName), ab.constData(), ab.size()))
        {
            strCause = YTr("the saved asset \"%1\" cannot be stored in the archive").arg(strName);
            return false;
        }
        oXml.writeEmptyElement(QStringLiteral("Asset"));
        oXml.writeAttribute(QStringLiteral("originalPath"), strName);
        oXml.writeAttribute(QStringLiteral("refCount"), QString::number(nCount));
    }
    oXml.writeEndElement();
    return true;
}

// Whether the archive at the path opens as a project file whose manifest reads to its end;
// else the cause.
bool bReadsBack(const QString& strPath, QString& strCause)
{
    CProjectFileReader oReader;
    if (!oReader.bOpen(strPath))
    {
        strCause = YTr("the written archive does not open");
        return false;
    }
    QXmlStreamReader& oXml = oReader.oXml();
    while (!oXml.atEnd())
        oXml.readNext();
    if (!oXml.hasError())
        return true;
    strCause = YTr("the written manifest does not read back: %1 at line %2")
                   .arg(oXml.errorString())
                   .arg(oXml.lineNumber());
    return false;
}

// One rename over the target: the user's file is either the old or the new one.
bool bReplace(const QString& strFrom, const QString& strTo, QString& strCause)
{
    if (std::rename(QFile::encodeName(strFrom).constData(), QFile::encodeName(strTo).constData()) == 0)
        return true;
    strCause = YTr("the file cannot replace %1: %2").arg(strTo, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

// A number of the file (C locale); the default when it is none.
double dNumber(const QString& str, double dDefault)
{
    double d = 0;
    return bYFiniteNumber(str, &d) ? d : dDefault;
}

} // namespace

CProject::CSaveProjectFileAction::CSaveProjectFileAction(const QString& strPath)
    : YAction(YTr("Saving project file")), m_strPath(strPath)
{
}

void CProject::CSaveProjectFileAction::Perform(IYActionProgress*)
{
    (void)bSave();
}

bool CProject::CSaveProjectFileAction::bSave() const
{
    CProject& oProject = CProject::oGlobal();
    // Built beside the user's file; it replaces that file only once it was written whole and
    // read back.
    const QString strTemporary = m_strPath + QStringLiteral(".tmp");
    // The cause of a failed save, when one is known, is reported before the failure itself.
    QString strCause;
    const auto fnFail = [&strTemporary, &strCause](const QString& strError)
    {
        QFile::remove(strTemporary);
        if (!strCause.isEmpty())
            YSetError(YTr("Saving the project: ") + strCause);
        YSetError(strError + strTemporary);
        return false;
    };
    bool bWritten = false;
    {
        CProjectFileWriter oWriter;
        if (!oWriter.bOpen(strTemporary))
        {
            YSetError(YTr("Error opening ") + strTemporary);
            return false;
        }
        QXmlStreamWriter& oXml = oWriter.oXml();
        const SPrintingSetup oSetup = oProject.oPrintingSetup();
        WriteProjectStart(oXml, oProject.mapProperties());
        if (std::shared_ptr<CPrinterFamily> poFamily = oSetup.poPrinter ? oSetup.poPrinter->poFamily() : nullptr)
            poFamily->WriteToXml(oXml);
        WritePrinterSettings(oXml, oSetup);
        oProject.oCamera().WriteXml(oXml);
        if (bWriteSavedAssets(oWriter, strCause))
        {
            YReadWriteMutex::CReadLock oRead(oProject.m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oRead);
            bWritten = oProject.m_oRecipe.bWriteXml(oWriter);
        }
        // The archive is complete only once closed: a failed close is a failed save.
        bWritten = oWriter.bClose() && bWritten;
    }
    if (!bWritten || !bReadsBack(strTemporary, strCause) || !bReplace(strTemporary, m_strPath, strCause))
        return fnFail(YTr("Error writing "));

    oProject.MarkAsUnmodified();
    // The saved assets are served from the new file from now on.
    YRemoveAssetProviders();
    auto poReader = std::make_shared<CProjectFileReader>();
    if (poReader->bOpen(m_strPath))
        bYAddAssetProvider(poReader);
    return true;
}

CProject::COpenProjectFileAction::COpenProjectFileAction(const QString& strPath)
    : YAction(YTr("Opening project file")), m_strPath(strPath)
{
}

void CProject::COpenProjectFileAction::Prepare(IYActionProgress*)
{
    auto poReader = std::make_shared<CProjectFileReader>();
    if (!poReader->bOpen(m_strPath))
    {
        YSetError(YTr("Error reading ") + m_strPath);
        m_strPath.clear();
        return;
    }
    QXmlStreamReader& oXml = poReader->oXml();
    QUuid oMaterial;
    while (!oXml.atEnd())
    {
        if (oXml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView strElement = oXml.name();
        if (bIs(strElement, "Project"))
        {
            // Read on inside the element.
            for (const QXmlStreamAttribute& oAttribute : oXml.attributes())
                m_mapProperties[oAttribute.name().toString().toLower()] = oAttribute.value().toString();
        }
        else if (bIs(strElement, "PrinterSettings"))
        {
            for (const QXmlStreamAttribute& oAttribute : oXml.attributes())
            {
                const QStringView strName = oAttribute.name();
                const QString strValue = oAttribute.value().toString();
                if (bIs(strName, "model"))
                {
                    if (aGetPrinterFamilies().empty())
                        LoadPrinterProfiles();
                    const TPrinterFamilyList apxFamilies = aGetPrinterFamilies();
                    m_poPrinter = apxFamilies.empty() ? nullptr : apxFamilies.front()->poFindPrinter(strValue);
                }
                else if (bIs(strName, "material"))
                    oMaterial = QUuid::fromString(strValue);
                else if (bIs(strName, "profile"))
                    m_strPrintingProfile = strValue;
                else if (bIs(strName, "layerThickness"))
                    m_dLayerThickness = dNumber(strValue, 0);
                else if (bIs(strName, "showSupport"))
                    m_bShowSupport = bIs(strValue, "true");
            }
            oXml.skipCurrentElement();
        }
        else if (bIs(strElement, "SavedAssets"))
        {
            while (oXml.readNextStartElement())
            {
                const QXmlStreamAttributes oAttributes = oXml.attributes();
                if (bIs(oXml.name(), "Asset") && oAttributes.hasAttribute(QLatin1String("originalPath")) &&
                    oAttributes.hasAttribute(QLatin1String("refCount")))
                {
                    bool bOk = false;
                    const int nCount = oAttributes.value(QLatin1String("refCount")).toInt(&bOk, 10);
                    const QString strName = oAttributes.value(QLatin1String("originalPath")).toString();
                    // An asset the archive does not hold under a name it serves could never
                    // be saved again: it is left out (no count), not carried into every
                    // later save.
                    const QString strEntry = strYAssetEntryName(strName);
                    const bool bHeld =
                        YZipReader::bIsSafeEntryName(strEntry) && poReader->oZip().bHasEntry(strEntry);
                    YSetAssetRefCount(strName, bHeld && bOk ? nCount : 0);
                    if (!bHeld)
                        YEnvironment::oGlobal()
                            .poVariable(QStringLiteral("Warning"), true)
                            ->SetValue(YTr("%1: the saved asset \"%2\" is not in the file and is left out")
                                           .arg(m_strPath, strName));
                }
                oXml.skipCurrentElement();
            }
        }
        else if (bIs(strElement, "Recipe"))
        {
            const auto it = m_mapProperties.find(QStringLiteral("voxelsperunit"));
            const double dVoxelsPerUnit = it == m_mapProperties.end() ? 10.0 : dNumber(it->second, 10.0);
            m_poRecipe = CRecipe::poReadXml(*poReader, float(dVoxelsPerUnit));
            if (!m_poRecipe)
            {
                YSetError(YTr("Error reading shaper stack from ") + m_strPath);
                oXml.skipCurrentElement();
                // Nothing of the former recipe stays in the opened project.
                m_poRecipe = std::make_shared<CRecipe>(QString(), float(dVoxelsPerUnit));
            }
        }
        else if (bIs(strElement, "Camera"))
        {
            CCamera oCamera;
            if (oCamera.bReadXml(oXml))
                m_oCamera = oCamera;
            else
                YSetError(YTr("Error reading camera data from ") + m_strPath);
        }
        else
            // The stored printer family among them: the installed profiles are used.
            oXml.skipCurrentElement();
    }
    if (oXml.hasError())
    {
        // A manifest that breaks off opens nothing of it.
        YSetError(YTr("Error reading ") + m_strPath);
        m_strPath.clear();
        return;
    }

    if (!m_poPrinter)
    {
        if (aGetPrinterFamilies().empty())
            LoadPrinterProfiles();
        m_poPrinter = aGetPrinterFamilies().front()->poPrinter(0);
    }
    if (!oMaterial.isNull())
        m_poMaterial = m_poPrinter->poFindMaterial(oMaterial);
    if (!m_poMaterial)
        m_poMaterial = m_poPrinter->poDefaultMaterial();
    if (!m_poRecipe)
    {
        const auto it = m_mapProperties.find(QStringLiteral("voxelsperunit"));
        m_poRecipe = std::make_shared<CRecipe>(
            QString(), float(it == m_mapProperties.end() ? 10.0 : dNumber(it->second, 10.0)));
    }
    bYAddAssetProvider(poReader);
}

void CProject::COpenProjectFileAction::Perform(IYActionProgress*)
{
    if (m_strPath.isEmpty())
        return;
    CProject& oProject = CProject::oGlobal();
    oProject.SetPrintingSetup({m_poPrinter, m_poMaterial, m_strPrintingProfile, m_dLayerThickness});
    oProject.SetCamera(m_oCamera);
    oProject.SetProperties(m_mapProperties);
    {
        YReadWriteMutex::CWriteLock oWrite(oProject.m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        oProject.m_oRecipe = *m_poRecipe;
    }
    oProject.MarkAsUnmodified();
    oProject.BroadcastChanged();
}

} // namespace Kv
