// Material trees in profile XML: reading elements and material files, and writing a tree
// back as one element.

#include "Project/Material.h"

#include "Project/ProfileXml.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/LogFile.h"

#include <QDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace Kv
{

namespace
{

void LogUnknownMaterialElement(QStringView strElement)
{
    YLogFile::poGlobal()->Log("XML Profiles", "Warning: Unknown/unsupported <%s> element in material profile",
                              qPrintable(strElement.toString()));
}

// Numeric names by value, others by their upper-cased names. A merge sort: the order mixes
// two rules and need not be a strict order over mixed lists, which std::sort may not
// survive.
void Sort(CMaterial::TList& apx)
{
    std::stable_sort(apx.begin(), apx.end(),
                     [](const std::shared_ptr<CMaterial>& a, const std::shared_ptr<CMaterial>& b)
                     {
                         // By value, "9" comes before "10"; by text they would be swapped. The
                         // look-ups that walk the thickness options backwards need this ascending
                         // order to meet the largest fitting one first.
                         if (a->m_bHasValue && b->m_bHasValue)
                             return a->m_dValue < b->m_dValue;
                         // Names that differ only in case compare equal and keep their file order,
                         // so the earlier of two such profiles is asked first.
                         return a->m_strName.toUpper() < b->m_strName.toUpper();
                     });
}

// The material files being read on this thread, outermost first: an include of one of them
// would recurse without end.
thread_local QStringList t_astrIncludeChain;

// Keeps one path on the chain for as long as the object lives. The destructor removes the newest
// entry, so entries must end in the reverse order of their making, which scoped locals ensure on
// every return. Copying is deleted because a copy's destructor would remove a second path.
class CIncludeChainEntry
{
public:
    explicit CIncludeChainEntry(const QString& strPath) { t_astrIncludeChain << strPath; }
    ~CIncludeChainEntry() { t_astrIncludeChain.removeLast(); }
    CIncludeChainEntry(const CIncludeChainEntry&) = delete;
    CIncludeChainEntry& operator=(const CIncludeChainEntry&) = delete;
};

// Ignores case, so "a/X.xml" and "A/x.xml" count as the same file.
bool bOnIncludeChain(const QString& strPath)
{
    return t_astrIncludeChain.contains(strPath, Qt::CaseInsensitive);
}

// How deep the element being read on this thread is nested, included files counted.
thread_local int t_iDepth = 0;

// Counts one level while a poFromXml call is running. The counter belongs to the thread and not to
// a reader, so an included file goes on counting from the element that included it.
class CDepthEntry
{
public:
    CDepthEntry() { ++t_iDepth; }
    ~CDepthEntry() { --t_iDepth; }
    CDepthEntry(const CDepthEntry&) = delete;
    CDepthEntry& operator=(const CDepthEntry&) = delete;
};

// The folder part of a path with its "/", or empty for a bare file name.
QString strFolderOf(const QString& strPath)
{
    const int i = strPath.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : strPath.left(i + 1);
}

} // namespace

// Expects the reader on the element's start tag and leaves it at the matching end, so after a
// recursive call the loop goes on with the next sibling. The order of steps matters: attributes
// come first because children may look up values through their parent while they are read, and the
// default profile is chosen last, from the sorted lists.
std::shared_ptr<CMaterial> CMaterial::poFromXml(QXmlStreamReader& oReader, CMaterial* poParent,
                                                const QString& strFolder)
{
    const CDepthEntry oDepth;
    const QString strElement = oReader.name().toString();
    const bool bThicknessOption = bIsProfileName(strElement, "ThicknessOption");
    auto po = std::make_shared<CMaterial>();
    po->m_poParent = poParent;
    po->m_bGroupElement = bIsProfileName(strElement, "MaterialGroup");
    for (const QXmlStreamAttribute& oAttribute : oReader.attributes())
    {
        // A thickness option is named by its layerThickness: "0.1" there becomes the m_dValue of
        // 0.1 that look-ups compare with the layer thickness.
        const QStringView strName = oAttribute.name();
        const QString strValue = oAttribute.value().toString();
        if (bIsProfileName(strName, bThicknessOption ? "layerThickness" : "name"))
            po->SetName(strValue);
        else if (bIsProfileName(strName, "fullName"))
            po->m_strFullName = strValue;
        else if (bIsProfileName(strName, "guid"))
            po->m_oGuid = QUuid::fromString(strValue);
        // Runs for the attributes recognised above too: WriteToXml writes a node's attributes from
        // this map alone, so one left out here would be lost on saving.
        po->m_oProperties[strName.toString().toLower()] = strValue;
    }
    if (po->m_strFullName.isEmpty())
        po->m_strFullName = po->m_strName;

    while (oReader.readNextStartElement())
    {
        const QStringView strChild = oReader.name();
        // The outermost element has depth 1, and one at depth 256 skips its children, so poFromXml
        // is never nested more than 256 deep. The test stands before the Include branch because an
        // included root would add a level as well.
        if (t_iDepth >= nMaxDepth)
        {
            YLogFile::poGlobal()->Log(
                "XML Profiles",
                "Error: Material profile elements nested deeper than %d levels at line %lld "
                "are skipped",
                nMaxDepth, static_cast<long long>(oReader.lineNumber()));
            oReader.skipCurrentElement();
        }
        else if (bIsProfileName(strChild, "Include"))
        {
            std::shared_ptr<CMaterial> poIncluded;
            for (const QXmlStreamAttribute& oAttribute : oReader.attributes())
                if (bIsProfileName(oAttribute.name(), "file"))
                    poIncluded =
                        poLoadFile(strFolder + oAttribute.value().toString(), po.get(), nullptr, nullptr);
            // A file that gave no material must not leave a null entry: Sort and WriteToXml follow
            // the pointers unchecked.
            if (poIncluded)
                po->m_apxSubMaterials.push_back(poIncluded);
            // poLoadFile used a reader of its own, so this one still stands on the Include start
            // tag and has to be moved to its end.
            oReader.skipCurrentElement();
        }
        else if (bIsProfileName(strChild, "Material") || bIsProfileName(strChild, "MaterialGroup"))
            po->m_apxSubMaterials.push_back(poFromXml(oReader, po.get(), strFolder));
        else if (bIsProfileName(strChild, "Profile"))
            po->m_apxProfiles.push_back(poFromXml(oReader, po.get(), strFolder));
        else if (bIsProfileName(strChild, "ThicknessOption"))
            po->m_apxThicknessOptions.push_back(poFromXml(oReader, po.get(), strFolder));
        else
        {
            LogUnknownMaterialElement(strChild);
            oReader.skipCurrentElement();
        }
    }
    Sort(po->m_apxSubMaterials);
    Sort(po->m_apxProfiles);
    Sort(po->m_apxThicknessOptions);

    if (bIsProfileName(strElement, "Material") ||
        (bIsProfileName(strElement, "MaterialGroup") && po->m_apxSubMaterials.empty()))
    {
        // front() below needs at least one profile. The one made here has no properties, by which
        // WriteToXml recognises it and leaves it out.
        if (po->m_apxProfiles.empty())
        {
            auto poDefault = std::make_shared<CMaterial>();
            poDefault->SetName(QStringLiteral("Default"));
            poDefault->m_poParent = po.get();
            po->m_apxProfiles.push_back(poDefault);
        }
        // The look-up goes outward, so a group or an including material can set defaultProfile for
        // the materials within it. Without one the first profile in sorted order is taken: "Draft"
        // out of "Fine" and "Draft".
        const QString strDefault =
            po->strGetProperty(QStringLiteral("defaultProfile"), QString(), QString(), 0);
        po->m_strDefaultProfile = strDefault.isEmpty() ? po->m_apxProfiles.front()->m_strName : strDefault;
    }
    return po;
}

// A root Include is followed to the file it names, and both lists go along, so they receive the
// files of that chain from the outermost inwards. Includes inside a material are loaded by
// poFromXml with null lists and are not recorded.
std::shared_ptr<CMaterial> CMaterial::poLoadFile(const QString& strPath, CMaterial* poParent,
                                                 QStringList* pastrIncludedPaths,
                                                 QStringList* pastrIncludedTexts)
{
    // Taken from the path as requested, not as resolved, so that included files are looked up
    // through the asset manager in the same way as this one.
    const QString strFolder = strFolderOf(strPath);
    QString strResolved;
    const QByteArray abText = oYLoadAsset(strPath, &strResolved);
    // An empty file cannot be told from a missing one here and is reported as not found.
    if (abText.isEmpty())
    {
        YLogFile::poGlobal()->Log("XML Profiles", "Error: Material profile %s not found",
                                  qPrintable(strPath));
        return {};
    }
    // Cleaning gives different spellings one key: "a/../b.xml" becomes "b.xml". Without it a file
    // could include itself under another spelling unnoticed.
    const QString strKey = QDir::cleanPath(strResolved.isEmpty() ? strPath : strResolved);
    if (bOnIncludeChain(strKey))
    {
        YLogFile::poGlobal()->Log("XML Profiles", "Error: Material profile %s includes itself",
                                  qPrintable(strPath));
        return {};
    }
    // Holds the path until this call returns, through the whole parse below. Only nested reading
    // of the same file is refused; two includes of it side by side both load.
    const CIncludeChainEntry oChain(strKey);
    if (pastrIncludedPaths)
        *pastrIncludedPaths << strResolved;
    if (pastrIncludedTexts)
        *pastrIncludedTexts << QString::fromUtf8(abText);

    QXmlStreamReader oReader(abText);
    if (!oReader.readNextStartElement())
        return {};
    const QStringView strRoot = oReader.name();
    if (bIsProfileName(strRoot, "Include"))
    {
        for (const QXmlStreamAttribute& oAttribute : oReader.attributes())
            if (bIsProfileName(oAttribute.name(), "file"))
                return poLoadFile(strFolder + oAttribute.value().toString(), poParent, pastrIncludedPaths,
                                  pastrIncludedTexts);
        return {};
    }
    if (bIsProfileName(strRoot, "Material") || bIsProfileName(strRoot, "MaterialGroup"))
        return poFromXml(oReader, poParent, strFolder);
    LogUnknownMaterialElement(strRoot);
    return {};
}

// The element name follows from the list of the parent that holds the node, so a node moved to
// another list is written as that kind. A group without sub-materials becomes a Material. Included
// materials are written in place like the others, so the result contains no Include.
void CMaterial::WriteToXml(QXmlStreamWriter& oWriter) const
{
    const bool bProfile = m_poParent && m_poParent->bOwnsProfile(this);
    const bool bOption = m_poParent && m_poParent->bOwnsThicknessOption(this);
    const bool bLeaf = m_apxSubMaterials.empty() && m_apxProfiles.empty() && m_apxThicknessOptions.empty();
    QString strElement = QStringLiteral("Material");
    if (bProfile)
        strElement = QStringLiteral("Profile");
    else if (bOption)
        strElement = QStringLiteral("ThicknessOption");
    else if (!m_apxSubMaterials.empty() && m_bGroupElement)
        strElement = QStringLiteral("MaterialGroup");
    oWriter.writeStartElement(strElement);
    // Attributes have to be written before the first child element, since the stream writer
    // accepts them only right after the start tag.
    for (const auto& [strKey, strValue] : m_oProperties)
        oWriter.writeAttribute(strKey, strValue);
    if (!bLeaf)
    {
        // The profile the reader makes for a material without profiles has no attributes:
        // reading adds it back.
        for (const std::shared_ptr<CMaterial>& poProfile : m_apxProfiles)
            if (!(m_apxProfiles.size() == 1 && poProfile->m_oProperties.empty() &&
                  poProfile->m_strName == QLatin1String("Default") && poProfile->m_apxSubMaterials.empty() &&
                  poProfile->m_apxProfiles.empty() && poProfile->m_apxThicknessOptions.empty()))
                poProfile->WriteToXml(oWriter);
        // The order among the three kinds does not matter for reading back, which collects and
        // sorts each kind in its own list.
        for (const std::shared_ptr<CMaterial>& poOption : m_apxThicknessOptions)
            poOption->WriteToXml(oWriter);
        for (const std::shared_ptr<CMaterial>& poSub : m_apxSubMaterials)
            poSub->WriteToXml(oWriter);
    }
    oWriter.writeEndElement();
}

} // namespace Kv
