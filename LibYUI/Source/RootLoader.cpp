// The UI XML loader of the root: files into the element tree, the root-level vocabulary into
// the registries that own it, and styles.

#include "AssetManager.h"
#include "ColorSet.h"
#include "ElementFactory.h"
#include "RootElement.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "UITimer.h"
#include "UIWarning.h"

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <QDir>
#include <QOpenGLContext>
#include <QXmlStreamReader>

#include <algorithm>

namespace
{

// Tag names match in any case, so "include" is read like "Include". Attribute names are looked up
// exactly as spelled.
bool bIsTag(const QXmlStreamReader& oReader, const char* szTag)
{
    return oReader.name().compare(QLatin1String(szTag), Qt::CaseInsensitive) == 0;
}

// Has to be taken while the reader still stands on the start tag, because parsing the element
// moves the reader and its line number on.
QString strLineOf(const QXmlStreamReader& oReader)
{
    return QString::number(oReader.lineNumber());
}

// The line where the text's elements first nest deeper than nLimit, read without recursion;
// 0 when they never do.
qint64 iLineBeyondDepth(const QByteArray& abXml, int nLimit)
{
    // A reader of its own, so that the one that builds the elements later starts at the first
    // byte.
    QXmlStreamReader oReader(abXml);
    int nDepth = 0;
    while (!oReader.atEnd())
    {
        const QXmlStreamReader::TokenType e = oReader.readNext();
        // Counts before comparing: with a limit of 2, the third nested start tag makes the depth 3
        // and its line is returned. Malformed text ends the loop through atEnd, and the result is
        // then 0 unless the limit was passed before the error.
        if (e == QXmlStreamReader::StartElement && ++nDepth > nLimit)
            return oReader.lineNumber();
        if (e == QXmlStreamReader::EndElement)
            --nDepth;
    }
    return 0;
}

// The levels of the tree down to the element, itself included.
int iTreeDepth(const YElement* po)
{
    // An element without a parent gives 1, a null pointer 0.
    int n = 0;
    for (; po; po = po->poParent())
        ++n;
    return n;
}

} // namespace

// Empties the root of the old interface, restores the defaults, then reads the new file; the order
// matters because the new elements register in the same maps that are cleared here. Mode 0 loads
// the path with asset search and mode 2 loads DevShell.xml in its place, handing it the path
// through a variable. Other values load the path without search.
void YRootElement::LoadUIFile(const QString& strPath, int iMode)
{
    // No process-wide pointer may name an element of the old interface while it goes.
    oInput().poCaptured = nullptr;
    oInput().poPressed = nullptr;
    oInput().poFocused = nullptr;
    // The hover pointer falls back to the root itself, which outlives its children, while the
    // others become null.
    oInput().poHovered = this;
    while (!m_apoChildren.empty())
        DetachChild(m_apoChildren.back().get());
    m_mapNamedChildren.clear();

    m_mapStyles.clear();
    m_mapColorSets.clear();
    // The image sets' textures live in this widget's context.
    if (!m_mapImageSets.empty() && context())
    {
        // Remembers whether the context was already current, so that a caller that was using it
        // does not lose it to doneCurrent.
        const bool bWasCurrent = QOpenGLContext::currentContext() == context();
        makeCurrent();
        for (auto& oEntry : m_mapImageSets)
            oEntry.second->ReleaseGL();
        if (!bWasCurrent)
            doneCurrent();
    }
    m_mapImageSets.clear();
    m_mapFontSets.clear();
    m_oHotkeys.Clear();
    m_mapTimers.clear();
    YColorSet::oGlobalPalette().clear();
    // Runs after the clearing, which would otherwise wipe what it sets up, and before the file is
    // read.
    LoadEngineDefaults();

    // "ui/main.xml" gives the folder "ui", while "main.xml" gives an empty one. In mode 2 the
    // folder still comes from the path passed in, so the includes of DevShell.xml resolve against
    // it.
    const int iSlash = strPath.lastIndexOf(QLatin1Char('/'));
    m_strUIFolder = iSlash < 0 ? QString() : strPath.left(iSlash);

    if (iMode == 2)
    {
        // Set before the load, so that the elements of DevShell.xml already find the path while
        // they are built.
        if (std::shared_ptr<YVariable> po =
                YEnvironment::oGlobal().poVariable(QStringLiteral("DevShell.MainFile"), true))
            po->SetValue(strPath, true, 0);
        LoadUIXml(this, QStringLiteral("DevShell.xml"), true, QString());
    }
    else
        LoadUIXml(this, strPath, iMode == 0, QString());

    HideTooltip();
    // Has to follow the load, which fills the styles. poStyle also searches the defaults, so
    // "InfoTooltip" counts only when neither the file nor the defaults have a "HoverTooltip".
    if (const QXmlStreamAttributes* po = poStyle(QStringLiteral("HoverTooltip")))
        m_oTooltip.ApplyAttributes(*po);
    else if (const QXmlStreamAttributes* poInfo = poStyle(QStringLiteral("InfoTooltip")))
        m_oTooltip.ApplyAttributes(*poInfo);
    RequestLayout();
}

// "A=1,B=2" becomes {A} to 1 and {B} to 2. Nothing is trimmed, so a blank after the comma becomes
// part of the name, and a name given twice keeps the later value. The caller replaces in key
// order, so with "A={B},B=1" an {A} in the text ends up as 1.
std::map<QString, QString> YRootElement::mapReplacements(const QString& strReplace)
{
    std::map<QString, QString> map;
    for (const QString& strItem : strReplace.split(QLatin1Char(',')))
    {
        // An item without "=" defines nothing.
        if (!strItem.contains(QLatin1Char('=')))
            continue;
        // Only the part up to a second "=" is the value: "A=1=2" gives 1.
        map[QLatin1Char('{') + strItem.section(QLatin1Char('='), 0, 0) + QLatin1Char('}')] =
            strItem.section(QLatin1Char('='), 1, 1);
    }
    return map;
}

// Builds the elements of one file under poParent. An Include comes back here through
// bHandleSpecialElement while the outer file is still being read, so loads nest and the include
// chain lists the files open at the moment. The file is refused as a whole when it is empty,
// already open or too deep.
void YRootElement::LoadUIXml(YElement* poParent, const QString& strPath, bool bSearch,
                             const QString& strReplace)
{
    // UI XML decides what the program runs: never taken from an opened project's providers.
    QString strResolved;
    QByteArray abXml = YAssetManager::oGetInstance().oLoadAsset(strPath, &strResolved, bSearch, false);
    if (abXml.isEmpty())
    {
        YSetUIWarning(QStringLiteral("UI: XML file not found or could not be loaded: ") + strPath);
        return;
    }
    // The cleaned path makes spellings such as "ui/../ui/a.xml" and "ui/a.xml" one key; otherwise
    // a cycle could go unnoticed under changing names.
    const QString strKey = QDir::cleanPath(strResolved.isEmpty() ? strPath : strResolved);
    // Only files still being read are in the chain, so including one file twice side by side is
    // allowed.
    if (m_astrIncludeChain.contains(strKey))
    {
        YSetUIWarning(QStringLiteral("UI: XML file includes itself, the include is left out: ") + strPath);
        return;
    }
    // On the raw text, before parsing: placeholders may stand in names, values and text.
    if (!strReplace.isEmpty())
        for (const auto& oEntry : mapReplacements(strReplace))
            abXml.replace(oEntry.first.toUtf8(), oEntry.second.toUtf8());
    // Checked before anything of the file is built, so that no half of it stays.
    const int nBelow = nMaxXmlDepth - iTreeDepth(poParent);
    // The levels above poParent count too, since nested includes could each stay within the limit
    // and still build too deep a tree together. With a maximum of 10 and a parent at level 3, the
    // file may add 7 levels. A parent already at the limit leaves 0, which refuses the first
    // element.
    if (const qint64 iLine = iLineBeyondDepth(abXml, std::max(nBelow, 0)))
    {
        YSetUIWarning(
            QStringLiteral("UI: XML elements nested deeper than %1 levels at line %2, the file is left "
                           "out: %3")
                .arg(nMaxXmlDepth)
                .arg(iLine)
                .arg(strPath));
        return;
    }
    // Entered only after the checks, so the returns above have nothing to take back.
    m_astrIncludeChain << strKey;
    // Its destructor removes the entry on each way out of the function. Nested loads have removed
    // theirs by then, so the last entry is this file's.
    struct SChainEntry
    {
        QStringList& astr;
        ~SChainEntry() { astr.removeLast(); }
    } oChainEntry{m_astrIncludeChain};

    QXmlStreamReader oReader(abXml);
    // readNextStartElement returns false at an end tag. Whatever handles an element must therefore
    // read through that element's own end tag, or the loop stops there and the rest of the file is
    // lost.
    while (oReader.readNextStartElement())
    {
        // "UI" only wraps: its children are read as if they stood here.
        if (bIsTag(oReader, "UI"))
            continue;
        // Asked before the factory, so these tags never reach it as element types.
        if (bHandleSpecialElement(oReader, poParent))
            continue;
        const QString strLine = strLineOf(oReader);
        if (std::shared_ptr<YElement> po = YElement::CFactory::poCreate(oReader, poParent))
            poParent->AddChild(po);
        else
        {
            YSetUIWarning(QStringLiteral("UI: XML element parsing error at line ") + strLine);
            oReader.skipCurrentElement();
        }
    }
    // A syntax error ends the reading; what was built stays.
}

bool YRootElement::bHandleSpecialChild(QXmlStreamReader& oReader, YElement* poParent)
{
    return bHandleSpecialElement(oReader, poParent);
}

// Returns true when the tag belongs to the root's vocabulary, even if its content was bad and only
// a warning came of it, so that the caller does not offer it to the factory. False leaves the
// reader where it was. Only Include uses poParent; the other tags fill registries that do not
// depend on where the tag stands.
bool YRootElement::bHandleSpecialElement(QXmlStreamReader& oReader, YElement* poParent)
{
    // A copy, because several branches move the reader past the element before they use its
    // attributes.
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    const auto Text = [&oAttributes](const char* szName)
    { return oAttributes.value(QLatin1String(szName)).toString(); };
    const auto Has = [&oAttributes](const char* szName)
    { return oAttributes.hasAttribute(QLatin1String(szName)); };

    if (bIsTag(oReader, "Include"))
    {
        oReader.skipCurrentElement();
        QString strFile = Text("file");
        // "$Name" takes the file name from the variable; when there is no such variable, the text
        // stays as it is, dollar sign included.
        if (strFile.startsWith(QLatin1Char('$')))
            if (std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poFindVariable(strFile.mid(1)))
                strFile = po->strValue(0);
        // Includes resolve against the main file's folder, also from included files. A main
        // file named without a folder has its includes looked up as they are named, not at
        // the file system's top.
        const QString strPath =
            m_strUIFolder.isEmpty() ? strFile : m_strUIFolder + QLatin1Char('/') + strFile;
        // The replacements reach the included file's text only, but that text may pass them on:
        // its own replace="A={A}" has already become "A=1" when it is read.
        LoadUIXml(poParent, strPath, true, Text("replace"));
        return true;
    }
    if (bIsTag(oReader, "Variable"))
    {
        oReader.skipCurrentElement();
        // An existing variable keeps its value, so the first definition wins and loading the
        // interface again resets nothing.
        if (Has("name") && Has("value") && !YEnvironment::oGlobal().poFindVariable(Text("name")))
            YEnvironment::oGlobal().AddVariable(std::make_shared<YVariable>(Text("name"), Text("value")));
        return true;
    }
    if (bIsTag(oReader, "Timer"))
    {
        const QString strLine = strLineOf(oReader);
        if (std::shared_ptr<YUITimer> po = YUITimer::poFromXml(this, oReader))
            AddTimer(po);
        else
            YSetUIWarning(QStringLiteral("UI: Timer parsing error at line ") + strLine);
        return true;
    }
    if (bIsTag(oReader, "Palette"))
    {
        oReader.skipCurrentElement();
        for (const QXmlStreamAttribute& o : oAttributes)
            YColorSet::SetPaletteExpression(o.qualifiedName().toString(), o.value().toString());
        return true;
    }
    if (bIsTag(oReader, "ColorSet"))
    {
        const QString strLine = strLineOf(oReader);
        if (std::shared_ptr<YColorSet> po = YColorSet::poFromXml(oReader))
            RegisterColorSet(po, po->strName());
        else
            YSetUIWarning(QStringLiteral("UI: ColorSet parsing error at line ") + strLine);
        return true;
    }
    if (bIsTag(oReader, "ImageSet"))
    {
        const QString strLine = strLineOf(oReader);
        // Sees the colour sets registered so far, so a ColorSet has to stand before the ImageSet
        // that names it. The image set may also add entries to that map.
        if (std::shared_ptr<YImageSet> po = YImageSet::poFromXml(oReader, m_mapColorSets))
            RegisterImageSet(po);
        else
            YSetUIWarning(QStringLiteral("UI: ImageSet parsing error at line ") + strLine);
        return true;
    }
    if (bIsTag(oReader, "Font"))
    {
        const QString strLine = strLineOf(oReader);
        oReader.skipCurrentElement();
        // Without a name nothing could refer to the font, so it is passed over without a warning.
        if (!Has("name"))
            return true;
        if (std::shared_ptr<YFontSet> po = YFontSet::poFromXml(oAttributes))
            RegisterFontSet(po, Text("name"));
        else
            YSetUIWarning(QStringLiteral("UI: Font parsing error at line ") + strLine);
        return true;
    }
    if (bIsTag(oReader, "Style"))
    {
        // Empty attributes: an outermost style inherits nothing.
        ParseStyle(oReader, QXmlStreamAttributes());
        return true;
    }
    if (bIsTag(oReader, "Hotkey"))
    {
        m_oHotkeys.ParseHotkey(oReader);
        return true;
    }
    if (bIsTag(oReader, "MenuBar"))
    {
        ParseMenuBar(oReader);
        return true;
    }
    return false;
}

// Nested styles inherit from the ones around them: a style "B" with a size inside a style "A" with
// a colour is stored with both. Merging comes before storing, so that each entry is complete and
// lookups need not follow a parent.
void YRootElement::ParseStyle(QXmlStreamReader& oReader, const QXmlStreamAttributes& oInherited)
{
    QXmlStreamAttributes oAttributes = oReader.attributes();
    if (!oInherited.isEmpty())
        MergeStyleAttributes(oInherited, oAttributes);
    // A style without a name is not stored but still hands its attributes to the styles inside it.
    // A repeated name replaces the earlier entry.
    if (oAttributes.hasAttribute(QLatin1String("name")))
        m_mapStyles[oAttributes.value(QLatin1String("name")).toString()] = oAttributes;
    while (oReader.readNextStartElement())
    {
        if (bIsTag(oReader, "Style"))
            ParseStyle(oReader, oAttributes);
        else
            oReader.skipCurrentElement();
    }
}

// Only fills gaps: what oAttributes already has wins over oStyle. The name is never handed on, or
// an unnamed inner style would be stored under its parent's name and overwrite it.
void YRootElement::MergeStyleAttributes(const QXmlStreamAttributes& oStyle, QXmlStreamAttributes& oAttributes)
{
    for (const QXmlStreamAttribute& o : oStyle)
    {
        const QString strName = o.qualifiedName().toString();
        if (strName.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0 ||
            oAttributes.hasAttribute(strName))
            continue;
        oAttributes.append(strName, o.value().toString());
    }
}

void YRootElement::ApplyStyle(QXmlStreamAttributes& oAttributes)
{
    ApplyStyles(oAttributes);
}

void YRootElement::ApplyStyles(QXmlStreamAttributes& oAttributes)
{
    if (!oAttributes.hasAttribute(QLatin1String("style")))
        return;
    // Parts are neither trimmed nor dropped when empty: "A, B" names "A" and " B".
    const QStringList astrStyles =
        oAttributes.value(QLatin1String("style")).toString().split(QLatin1Char(','));
    // Goes backwards because merging only fills gaps: with "A,B" the values of B enter first and
    // win over A, and the element's own attributes win over both. A "style" attribute inside a
    // style is not followed, as the element already has one.
    for (auto it = astrStyles.rbegin(); it != astrStyles.rend(); ++it)
    {
        if (const QXmlStreamAttributes* po = poStyle(*it))
            MergeStyleAttributes(*po, oAttributes);
        else
            YSetUIWarning(QStringLiteral("UI: Style not found: ") + *it);
    }
}

// A style of the loaded files hides a default of the same name as a whole; the two are not merged.
// The pointer leads into the map, so it must not be kept across a reload, which clears the file
// styles.
const QXmlStreamAttributes* YRootElement::poStyle(const QString& strName) const
{
    const auto it = m_mapStyles.find(strName);
    if (it != m_mapStyles.end())
        return &it->second;
    const auto itDefault = m_oDefaults.mapStyles.find(strName);
    return itDefault == m_oDefaults.mapStyles.end() ? nullptr : &itDefault->second;
}
