/*
 * Looks up printer settings, turns profile attributes into typed fields, and finds printers and
 * materials. A text setting is sought in the printer's own map, then in its family's, and the bool
 * and number getters parse what that search returns. Recognised attributes also fill fields
 * through ApplyAttribute, which are separate from the maps: changing one side does not update the
 * other. Printers and materials are handed out through poShare, which ties them to the family's
 * lifetime.
 */
#include "Project/PrinterProfile.h"

#include "Math/VectorFromString.h"
#include "Mesh/AlignmentHeuristic.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/XmlText.h"

#include <QStringList>

#include <cmath>

namespace Kv
{

namespace
{

// Null means the key is absent, so an entry with empty text still counts as found. The pointer
// refers into the map and lasts only as long as that entry. Keys must have been stored
// lower-cased, since only the sought key is folded here.
const QString* pstrFind(const std::map<QString, QString>& o, const QString& strKey)
{
    auto it = o.find(strKey.toLower());
    return it == o.end() ? nullptr : &it->second;
}

// "a, b": exactly two parts, each a decimal int (0 when not a number).
bool bTwoInts(const QString& strValue, int* an)
{
    const QStringList astr = strValue.split(QLatin1Char(','));
    // Checked before anything is written, so "5" or "1,2,3" leaves the array untouched.
    if (astr.size() != 2)
        return false;
    for (int i = 0; i < 2; ++i)
        an[i] = astr[i].trimmed().toInt(nullptr, 10);
    return true;
}

} // namespace

QString CPrinterFamily::strGetProperty(const QString& strKey, const QString& strDefault) const
{
    const QString* pstr = pstrFind(m_oProperties, strKey);
    return pstr ? *pstr : strDefault;
}

std::shared_ptr<CPrinter> CPrinterFamily::poFindPrinter(const QString& strModel) const
{
    for (const std::unique_ptr<CPrinter>& poPrinter : m_apxPrinters)
        if (poPrinter->m_strModel.compare(strModel, Qt::CaseInsensitive) == 0)
            return poShare(poPrinter.get());
    return {};
}

std::shared_ptr<CPrinter> CPrinterFamily::poPrinter(std::size_t i) const
{
    // at() throws std::out_of_range for an index past the end.
    return poShare(m_apxPrinters.at(i).get());
}

std::shared_ptr<CPrinterFamily> CPrinter::poFamily() const
{
    return m_poFamily ? m_poFamily->poShare(m_poFamily) : nullptr;
}

std::shared_ptr<CMaterial> CPrinter::poShare(const std::shared_ptr<CMaterial>& poMaterial) const
{
    if (!poMaterial || !m_poFamily)
        return poMaterial;
    // The result points at the material but counts as a reference to the family, so the family,
    // and with it the printer's tree, cannot go away while it is held.
    if (std::shared_ptr<const CPrinterFamily> poOwner = m_poFamily->weak_from_this().lock())
        return std::shared_ptr<CMaterial>(std::move(poOwner), poMaterial.get());
    return poMaterial;
}

QString CPrinter::strGetProperty(const QString& strKey, const QString& strDefault) const
{
    // An own entry wins even when its text is empty; the family is asked only when the key is
    // missing.
    if (const QString* pstr = pstrFind(m_oProperties, strKey))
        return *pstr;
    return m_poFamily ? m_poFamily->strGetProperty(strKey, strDefault) : strDefault;
}

bool CPrinter::bGetProperty(const QString& strKey, bool bDefault) const
{
    // The default travels as text through the same look-up and then meets the same test as a
    // stored value.
    const QString str = strGetProperty(strKey, bDefault ? QStringLiteral("true") : QStringLiteral("false"));
    return !(str.isEmpty() || str == QLatin1String("0") ||
             str.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

double CPrinter::dGetProperty(const QString& strKey, double dDefault) const
{
    bool bOk = false;
    // The empty default is no number, so a missing key and unreadable text such as "0.1mm" both
    // end in dDefault.
    const double d = strGetProperty(strKey, QString()).trimmed().toDouble(&bOk);
    return bOk ? d : dDefault;
}

void CPrinter::SetProperty(const QString& strKey, const QString& strValue)
{
    // The properties go into project files as attributes.
    if (const QString strError = strYXmlKeyValueError("Printer_SetProperty", strKey, strValue);
        !strError.isEmpty())
    {
        YSetError(strError);
        return;
    }
    // Lands in the printer's own map and so hides a family property of that name for this printer
    // only.
    m_oProperties[strKey.toLower()] = strValue;
}

void CPrinter::SetPrintVolume(const TY3Vector<float>& vecPrintVolume)
{
    const bool bNegative = vecPrintVolume.x < 0 || vecPrintVolume.y < 0 || vecPrintVolume.z < 0;
    // One bad component clears all three: (200, -1, 200) becomes (0, 0, 0). The default volume is
    // not touched, so ResetPrintVolume can still restore it.
    m_vecPrintVolume = bNegative ? TY3Vector<float>(0, 0, 0) : vecPrintVolume;
}

void CPrinter::ApplyAttribute(const QString& strName, const QString& strValue)
{
    const auto bIs = [&strName](const char* sz)
    { return strName.compare(QLatin1String(sz), Qt::CaseInsensitive) == 0; };
    // Three numbers of a vector text into a double triple.
    const auto fnTriple = [&strValue](double* ad)
    {
        // Parsed into a local first, so a text that fails leaves the triple as it was. The numbers
        // pass through float, so 0.1 arrives as the nearest float widened to double.
        TY3Vector<float> vec;
        if (!bYVectorFromString(strValue, &vec))
            return;
        ad[0] = vec.x;
        ad[1] = vec.y;
        ad[2] = vec.z;
    };
    if (bIs("model"))
        m_strModel = strValue;
    else if (bIs("alignment"))
        m_eAlignment = eAlignmentHeuristicFromString(strValue);
    else if (bIs("printVolume"))
    {
        // Both volumes are set, which makes the profile's value the one ResetPrintVolume goes back
        // to.
        TY3Vector<float> vec;
        if (bYVectorFromString(strValue, &vec))
            m_vecPrintVolume = m_vecDefaultPrintVolume = vec;
    }
    else if (bIs("voxelsPerUnit"))
    {
        bool bOk = false;
        const double d = strValue.trimmed().toDouble(&bOk);
        // The upper bound lies just under the largest float, so the cast cannot overflow to
        // infinity.
        if (bOk && std::isfinite(d) && d > 0 && d <= 3.4e38)
            m_oVoxelSize = CVoxelSize(float(d));
    }
    else if (bIs("opticalResolution"))
        bTwoInts(strValue, m_anOpticalResolution);
    else if (bIs("imagePadding"))
        bTwoInts(strValue, m_anImagePadding);
    else if (bIs("layerThickness"))
        fnTriple(m_adLayerThickness);
    else if (bIs("shellThickness"))
        fnTriple(m_adShellThickness);
    else if (bIs("defaultProfile"))
        m_strDefaultProfile = strValue;
}

void CPrinter::EnsureDefaultMaterial()
{
    if (m_pxDefaultMaterial)
        return;
    YLogFile::poGlobal()->Log("XML Profiles",
                              "Warning: Printer %s has no default material, creating fallback empty material",
                              qPrintable(m_strModel));
    // Entered in both lists: poFindMaterial searches the leaves, while WriteToXml walks
    // m_apxMaterials.
    m_pxDefaultMaterial = std::make_shared<CMaterial>();
    m_apxLeafMaterials.push_back(m_pxDefaultMaterial);
    m_apxMaterials.push_back(m_pxDefaultMaterial);
    m_strDefaultProfile = m_pxDefaultMaterial->m_strDefaultProfile;
}

std::shared_ptr<CMaterial> CPrinter::poFindMaterial(const QString& strFullName) const
{
    // Only leaves are searched, so the name of a material group finds nothing.
    for (const std::shared_ptr<CMaterial>& poMaterial : m_apxLeafMaterials)
        if (poMaterial->m_strFullName.compare(strFullName, Qt::CaseInsensitive) == 0)
            return poShare(poMaterial);
    return {};
}

std::shared_ptr<CMaterial> CPrinter::poFindMaterial(const QUuid& oGuid) const
{
    for (const std::shared_ptr<CMaterial>& poMaterial : m_apxLeafMaterials)
        if (poMaterial->m_oGuid == oGuid)
            return poShare(poMaterial);
    return {};
}

} // namespace Kv
