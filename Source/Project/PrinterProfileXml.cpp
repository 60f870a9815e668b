// Printer profile files: the global family list, the loader with its fallbacks, and the
// PrinterFamily element read and written.

#include "Project/PrinterProfile.h"

#include "Project/ProfileXml.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/LogFile.h"

#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>
#include <mutex>

namespace Kv
{

namespace
{

// Only logs; the caller still has to skip the element, or the reader would step into its children.
void LogUnknownPrinterElement(QStringView strElement)
{
    YLogFile::poGlobal()->Log("XML Profiles", "Warning: Unknown/unsupported <%s> element in printer profile",
                              qPrintable(strElement.toString()));
}

// The global family list and its lock; held only to copy the list in or out.
struct SFamilies
{
    std::mutex oMutex;
    TPrinterFamilyList apx;
};

SFamilies& oFamilies()
{
    // Built on first use, which C++ makes thread-safe, so the list is ready whatever the start-up
    // order of other globals.
    static SFamilies s_o;
    return s_o;
}

// Replaces the family of the same name (any case) at its place, else appends.
void AddFamily(TPrinterFamilyList& apx, std::shared_ptr<CPrinterFamily> poFamily)
{
    // Taken by reference so that the assignment below replaces the list's own entry. Whoever holds
    // the old family keeps it unchanged. For the global list the caller must hold its mutex.
    for (std::shared_ptr<CPrinterFamily>& px : apx)
        if (px->m_strFamily.compare(poFamily->m_strFamily, Qt::CaseInsensitive) == 0)
        {
            px = std::move(poFamily);
            return;
        }
    apx.push_back(std::move(poFamily));
}

} // namespace

TPrinterFamilyList aGetPrinterFamilies()
{
    // The returned copy is made before the lock is released. It copies pointers, not families, so
    // callers share the same family objects.
    std::lock_guard oLock(oFamilies().oMutex);
    return oFamilies().apx;
}

void LoadPrinterProfiles()
{
    // Built aside and published at once: readers never see a half-loaded list.
    TPrinterFamilyList apx;
    // A name the app and the program's resources both hold loads the app's file: once.
    QStringList astrNames = astrYFindAssets(QStringLiteral("Printers/*.xml"));
    astrNames.removeDuplicates();
    for (const QString& strName : astrNames)
    {
        // The count is of names found, not of files that loaded: with Default.xml and one other
        // file, Default.xml is skipped even if the other then fails, and the generic fallback
        // below steps in.
        if (astrNames.size() > 1 &&
            strName.compare(QLatin1String("Printers/Default.xml"), Qt::CaseInsensitive) == 0)
            continue;
        // When two files carry the same family name, the later one takes the earlier one's place
        // in the list.
        if (std::shared_ptr<CPrinterFamily> poFamily = CPrinterFamily::poLoadFile(strName))
            AddFamily(apx, std::move(poFamily));
    }
    if (apx.empty())
    {
        YLogFile::poGlobal()->Log("XML Profiles",
                                  "Error: No printers loaded, creating fallback generic printer");
        // Must be held by a shared pointer: poShare can only extend the family's life when
        // weak_from_this finds an owner. Names and sizes come from the member initialisers.
        auto poFamily = std::make_shared<CPrinterFamily>();
        poFamily->m_apxPrinters.push_back(std::make_unique<CPrinter>(poFamily.get()));
        poFamily->m_apxPrinters.back()->EnsureDefaultMaterial();
        apx.push_back(poFamily);
    }
    // Locked only for the exchange, after the files have been read, so look-ups in other threads
    // do not wait for parsing.
    std::lock_guard oLock(oFamilies().oMutex);
    oFamilies().apx = std::move(apx);
}

bool bLoadPrinterProfile(const QString& strPath)
{
    // Read before the lock is taken; a file that yields no family leaves the global list as it
    // was.
    std::shared_ptr<CPrinterFamily> poFamily = CPrinterFamily::poLoadFile(strPath);
    if (!poFamily)
        return false;
    std::lock_guard oLock(oFamilies().oMutex);
    AddFamily(oFamilies().apx, std::move(poFamily));
    return true;
}

std::shared_ptr<CPrinterFamily> poFindPrinterFamily(const QString& strName)
{
    // Walks a copy, so the mutex is already free during the comparisons and a reload meanwhile
    // cannot disturb the loop. The family returned may therefore no longer be in the global list.
    for (const std::shared_ptr<CPrinterFamily>& poFamily : aGetPrinterFamilies())
        if (poFamily->m_strFamily.compare(strName, Qt::CaseInsensitive) == 0)
            return poFamily;
    return {};
}

std::shared_ptr<CPrinterFamily> CPrinterFamily::poLoadFile(const QString& strPath)
{
    const QByteArray abText = oYLoadAsset(strPath);
    QXmlStreamReader oReader(abText);
    // On success the reader stands on the root's start tag, where poFromXml expects it. Empty text
    // fails here too and ends in the same log line.
    if (!oReader.readNextStartElement() || !bIsProfileName(oReader.name(), "PrinterFamily"))
    {
        YLogFile::poGlobal()->Log(
            "XML Profiles",
            "Error: Printer profile doesn't contain a correctly formatted <PrinterFamily> root element");
        return {};
    }
    // "Printers/Default.xml" gives "Printers/", the prefix put before the file names of Include
    // elements.
    const QString strFolder = QFileInfo(strPath).path() + QLatin1Char('/');
    return poFromXml(oReader, strFolder);
}

std::shared_ptr<CPrinterFamily> CPrinterFamily::poFromXml(QXmlStreamReader& oReader, const QString& strFolder)
{
    // Created on the heap before any printer is read, because each printer stores this address as
    // its plain link back to the family.
    auto po = std::make_shared<CPrinterFamily>();
    po->m_strFolder = strFolder;
    // Copied now, since the reader replaces its attributes as it moves on to the children, and
    // each printer below needs the family's.
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    for (const QXmlStreamAttribute& oAttribute : oAttributes)
    {
        const QStringView strName = oAttribute.name();
        const QString strValue = oAttribute.value().toString();
        if (bIsProfileName(strName, "manufacturer"))
            po->m_strManufacturer = strValue;
        else if (bIsProfileName(strName, "family"))
            po->m_strFamily = strValue;
        else if (bIsProfileName(strName, "shellAndInfill"))
            po->m_bShellAndInfill = bIsProfileName(strValue, "true");
        // Recognised attributes are kept here as well as in their fields, because WriteToXml
        // writes from this map; unrecognised ones stay reachable through strGetProperty.
        po->m_oProperties[strName.toString().toLower()] = strValue;
    }
    QStringList astrModels;
    // Ends at the family's end tag or on a reading error, so each branch must consume its child
    // completely.
    while (oReader.readNextStartElement())
    {
        if (bIsProfileName(oReader.name(), "Printer"))
        {
            // The include lists belong to the family and are passed to each printer in turn, so
            // they gather the entries of the whole file.
            po->m_apxPrinters.push_back(CPrinter::poFromXml(oReader, po.get(), oAttributes,
                                                            &po->m_astrIncludedPaths,
                                                            &po->m_astrIncludedTexts, strFolder));
            astrModels << po->m_apxPrinters.back()->m_strModel;
        }
        else
        {
            LogUnknownPrinterElement(oReader.name());
            oReader.skipCurrentElement();
        }
    }
    po->m_strPrinterList = astrModels.join(QLatin1Char(','));
    // A file cut short or otherwise malformed is refused whole, not loaded in part.
    if (po->m_apxPrinters.empty() || oReader.hasError())
    {
        YLogFile::poGlobal()->Log("XML Profiles",
                                  "Error: Printer profile is empty, or has XML formatting errors");
        return {};
    }
    return po;
}

// Attributes come from the property maps, not from the parsed fields: a value set with SetProperty
// is written, while one set with SetPrintVolume alone is not. They appear in key order with
// lower-cased names, which the readers accept because case is ignored.
void CPrinterFamily::WriteToXml(QXmlStreamWriter& oWriter) const
{
    oWriter.writeStartElement(QStringLiteral("PrinterFamily"));
    for (const auto& [strKey, strValue] : m_oProperties)
        oWriter.writeAttribute(strKey, strValue);
    for (const std::unique_ptr<CPrinter>& poPrinter : m_apxPrinters)
    {
        oWriter.writeStartElement(QStringLiteral("Printer"));
        for (const auto& [strKey, strValue] : poPrinter->m_oProperties)
            oWriter.writeAttribute(strKey, strValue);
        // Materials that came from an included file sit in this list too, so they are written in
        // place and no Include element is needed. The leaf list holds parts of the same trees and
        // would write them twice.
        for (const std::shared_ptr<CMaterial>& poMaterial : poPrinter->m_apxMaterials)
            poMaterial->WriteToXml(oWriter);
        oWriter.writeEndElement();
    }
    oWriter.writeEndElement();
}

std::unique_ptr<CPrinter> CPrinter::poFromXml(QXmlStreamReader& oReader, CPrinterFamily* poFamily,
                                              const QXmlStreamAttributes& oFamilyAttributes,
                                              QStringList* pastrIncludedPaths,
                                              QStringList* pastrIncludedTexts, const QString& strFolder)
{
    auto po = std::make_unique<CPrinter>(poFamily);
    bool bDefaultProfile = false;
    // The family's attributes go first so that the printer's own override them: voxelsPerUnit "10"
    // on the family and "20" on the printer leaves 20. They fill fields only and stay out of the
    // printer's map, since strGetProperty falls back to the family anyway.
    for (const QXmlStreamAttribute& oAttribute : oFamilyAttributes)
    {
        po->ApplyAttribute(oAttribute.name().toString(), oAttribute.value().toString());
        // Remembers whether either element named a default profile; if so, the choice at the end
        // leaves that name alone.
        bDefaultProfile = bDefaultProfile || bIsProfileName(oAttribute.name(), "defaultProfile");
    }
    for (const QXmlStreamAttribute& oAttribute : oReader.attributes())
    {
        const QString strName = oAttribute.name().toString();
        po->ApplyAttribute(strName, oAttribute.value().toString());
        po->m_oProperties[strName.toLower()] = oAttribute.value().toString();
        bDefaultProfile = bDefaultProfile || bIsProfileName(strName, "defaultProfile");
    }

    while (oReader.readNextStartElement())
    {
        const QStringView strChild = oReader.name();
        if (bIsProfileName(strChild, "Include"))
        {
            // Included trees are appended in document order among the inline ones, which decides
            // the first leaf and thus the usual default. A file that gives no material is left out
            // and loading goes on.
            for (const QXmlStreamAttribute& oAttribute : oReader.attributes())
                if (bIsProfileName(oAttribute.name(), "file"))
                    if (std::shared_ptr<CMaterial> poMaterial =
                            CMaterial::poLoadFile(strFolder + oAttribute.value().toString(), nullptr,
                                                  pastrIncludedPaths, pastrIncludedTexts))
                        po->m_apxMaterials.push_back(poMaterial);
            // Moves past the Include's end tag so that the loop continues with its next sibling.
            oReader.skipCurrentElement();
        }
        else if (bIsProfileName(strChild, "Material") || bIsProfileName(strChild, "MaterialGroup"))
            po->m_apxMaterials.push_back(CMaterial::poFromXml(oReader, nullptr, strFolder));
        else
        {
            LogUnknownPrinterElement(strChild);
            oReader.skipCurrentElement();
        }
    }

    if (po->m_apxMaterials.empty())
    {
        YLogFile::poGlobal()->Log("XML Profiles",
                                  "Error: Printer %s has no materials, creating fallback empty material",
                                  qPrintable(po->m_strModel));
        // Both material lists stay empty, so the loops below do nothing and this default stands.
        po->m_pxDefaultMaterial = std::make_shared<CMaterial>();
    }
    // The leaves, depth first through the sorted sub-material lists.
    const std::function<void(const std::shared_ptr<CMaterial>&)> fnLeaves =
        [&](const std::shared_ptr<CMaterial>& px)
    {
        // A material without sub-materials is a leaf itself; a group only contributes what lies
        // below it. A group holding A and B, followed by a material M, gives A, B, M.
        if (px->m_apxSubMaterials.empty())
            po->m_apxLeafMaterials.push_back(px);
        for (const std::shared_ptr<CMaterial>& poSub : px->m_apxSubMaterials)
            fnLeaves(poSub);
    };
    for (const std::shared_ptr<CMaterial>& poMaterial : po->m_apxMaterials)
        fnLeaves(poMaterial);
    for (const std::shared_ptr<CMaterial>& poLeaf : po->m_apxLeafMaterials)
    {
        // The first leaf is a provisional choice that stands unless a marked one follows.
        if (poLeaf == po->m_apxLeafMaterials.front())
            po->m_pxDefaultMaterial = poLeaf;
        if (bIsProfileName(poLeaf->strGetProperty(QStringLiteral("default"), QString(), QString(), 0),
                           "true"))
        {
            // The first marked leaf wins: with A unmarked and both B and C marked, B becomes the
            // default.
            po->m_pxDefaultMaterial = poLeaf;
            break;
        }
    }
    // Has to come after the default material is settled, since the profile name is taken from it
    // when neither the family nor the printer gave one.
    if (!bDefaultProfile && po->m_pxDefaultMaterial)
        po->m_strDefaultProfile = po->m_pxDefaultMaterial->m_strDefaultProfile;
    return po;
}

} // namespace Kv
