/*
 * Looks up and changes settings in a tree of material nodes. strGetProperty asks a node's
 * thickness options, its profiles, its own map and then its parent; the number, vector and
 * appearance getters are built on it. SetProperty prefers a place that already holds the key and
 * drops the node's cached appearance, which the next GetAppearance reads anew. The reverse walks
 * over the thickness options count on a list sorted by ascending value.
 */
#include "Project/Material.h"

#include "Math/ColorParser.h"
#include "Math/VectorFromString.h"
#include "Runtime/Error.h"
#include "Runtime/ValueText.h"
#include "Runtime/XmlText.h"

#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{

// Compares addresses, not names: another node with the same name is not found.
bool bContains(const CMaterial::TList& apx, const CMaterial* poNode)
{
    for (const std::shared_ptr<CMaterial>& px : apx)
        if (px.get() == poNode)
            return true;
    return false;
}

QString strJoinNames(const CMaterial::TList& apx)
{
    QStringList astr;
    for (const std::shared_ptr<CMaterial>& px : apx)
        astr << px->m_strName;
    return astr.join(QLatin1Char(','));
}

// The sRGB transfer curve: a straight line near black, a power above it. 0.5 becomes about 0.214.
float fSrgbToLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

} // namespace

void CMaterial::SetName(const QString& strName)
{
    m_strName = strName;
    double d = 0;
    // Name, flag and value change together: "0.05" gives true and 0.05, "Default" gives false and
    // 0. The thickness look-ups and the sorting of the lists read the number, so a name written
    // straight to m_strName would leave them with the old one.
    m_bHasValue = bYFiniteNumber(strName, &d);
    m_dValue = m_bHasValue ? d : 0;
}

QString CMaterial::strGetProperty(const QString& strKey, const QString& strDefault, const QString& strProfile,
                                  double dLayerThickness) const
{
    const QString strLower = strKey.toLower();
    // The thickness option that applies (largest value first; one named by no number counts
    // as 0), then the printing profile: their own maps only, their children's groups not.
    if (strLower != QLatin1String("layerthickness"))
        for (auto it = m_apxThicknessOptions.rbegin(); it != m_apxThicknessOptions.rend(); ++it)
            if ((*it)->m_dValue <= dLayerThickness)
            {
                // With options 0.1 and 0.2 and a thickness of 0.15, the walk passes over 0.2 and
                // asks 0.1. An empty answer does not end the search: the next smaller option is
                // asked, then the profile.
                const QString str = (*it)->strGetProperty(strLower, QString(), QString(), 0);
                if (!str.isEmpty())
                    return str;
            }
    for (const std::shared_ptr<CMaterial>& poProfile : m_apxProfiles)
        if (poProfile->m_strName.compare(strProfile, Qt::CaseInsensitive) == 0)
        {
            const QString str = poProfile->strGetProperty(strLower, QString(), QString(), 0);
            if (!str.isEmpty())
                return str;
        }
    // Unlike in the steps above, an empty value found here is returned as it stands and hides both
    // the parent's value and strDefault.
    const auto itOwn = m_oProperties.find(strLower);
    if (itOwn != m_oProperties.end())
        return itOwn->second;
    // Members of a group and included materials inherit outward; a profile or thickness
    // option does not reach into its material (the material asked it).
    if (m_poParent && !m_poParent->bOwnsProfile(this) && !m_poParent->bOwnsThicknessOption(this))
        return m_poParent->strGetProperty(strLower, strDefault, QString(), 0);
    // A profile or option asked by its material ends here with the empty default it was given,
    // which tells the material to go on searching.
    return strDefault;
}

double CMaterial::dGetProperty(const QString& strKey, double dDefault, const QString& strProfile,
                               double dLayerThickness) const
{
    double d = 0;
    return bYFiniteNumber(strGetProperty(strKey, QString(), strProfile, dLayerThickness), &d) ? d : dDefault;
}

// A place counts when its map has the key, even with an empty value. With options 0.1 and 0.2 and
// a thickness of 0.15, a key held by 0.1 is changed there, while one held only by 0.2 goes on to
// the profile or the node. A refused key or value changes nothing.
void CMaterial::SetProperty(const QString& strKey, const QString& strValue, const QString& strProfile,
                            double dLayerThickness)
{
    // The properties go into project files as attributes.
    if (const QString strError = strYXmlKeyValueError("Material_SetProperty", strKey, strValue);
        !strError.isEmpty())
    {
        YSetError(strError);
        return;
    }
    m_bAppearanceValid = false;
    const QString strLower = strKey.toLower();
    for (auto it = m_apxThicknessOptions.rbegin(); it != m_apxThicknessOptions.rend(); ++it)
        if ((*it)->m_dValue <= dLayerThickness && (*it)->m_oProperties.count(strLower))
        {
            (*it)->SetProperty(strLower, strValue, QString(), 0);
            return;
        }
    for (const std::shared_ptr<CMaterial>& poProfile : m_apxProfiles)
        if (poProfile->m_strName.compare(strProfile, Qt::CaseInsensitive) == 0 &&
            poProfile->m_oProperties.count(strLower))
        {
            poProfile->SetProperty(strLower, strValue, QString(), 0);
            return;
        }
    m_oProperties[strLower] = strValue;
}

TY3Vector<float> CMaterial::vecThickening(const QString& strProfile, double dLayerThickness) const
{
    TY3Vector<float> vec(0.25f, 0.5f, 0.75f);
    bYVectorFromString(strGetProperty(QStringLiteral("thickening"), QString(), strProfile, dLayerThickness),
                       &vec);
    return vec;
}

QString CMaterial::strPrintingProfiles() const
{
    return strJoinNames(m_apxProfiles);
}

QString CMaterial::strLayerThicknesses() const
{
    return strJoinNames(m_apxThicknessOptions);
}

bool CMaterial::bHasPrintingProfile(const QString& strName) const
{
    for (const std::shared_ptr<CMaterial>& poProfile : m_apxProfiles)
        if (poProfile->m_strName.compare(strName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

double CMaterial::dNearestLayerThickness(double dThickness) const
{
    double dResult = dThickness;
    double dBest = DBL_MAX;
    for (const std::shared_ptr<CMaterial>& poOption : m_apxThicknessOptions)
    {
        const double dDistance = std::fabs(dThickness - poOption->m_dValue);
        // The strict comparison keeps the earlier option on a tie: options 1 and 3 are both 1 away
        // from 2, and the result is 1.
        if (dDistance < dBest)
        {
            dBest = dDistance;
            dResult = poOption->m_dValue;
        }
    }
    return dResult;
}

bool CMaterial::bOwnsProfile(const CMaterial* poNode) const
{
    return bContains(m_apxProfiles, poNode);
}

bool CMaterial::bOwnsThicknessOption(const CMaterial* poNode) const
{
    return bContains(m_apxThicknessOptions, poNode);
}

void CMaterial::GetAppearance()
{
    if (m_bAppearanceValid)
        return;
    m_bAppearanceValid = true;
    const QString strColor = strGetProperty(QStringLiteral("color"), QString(), QString(), 0);
    if (!strColor.isEmpty())
    {
        TYColor<float> clr = m_clrColor;
        const bool bParsed = bYParseColor(strColor, m_clrColor, &clr);
        m_clrColor = clr;
        // Colours are written in sRGB; drawing works in linear light.
        if (bParsed)
        {
            // A colour that did not parse skips this step: m_clrColor may already be linear, and a
            // second conversion would darken it. Alpha is left as parsed.
            m_clrColor.r = fSrgbToLinear(m_clrColor.r);
            m_clrColor.g = fSrgbToLinear(m_clrColor.g);
            m_clrColor.b = fSrgbToLinear(m_clrColor.b);
        }
    }
    const auto fnFloat = [this](const char* szKey, float* pf)
    {
        double d = 0;
        // A missing or unreadable value leaves the field as it was, so the initial 0, 0.5 and 0
        // hold until a number is given.
        if (bYFiniteNumber(strGetProperty(QLatin1String(szKey), QString(), QString(), 0), &d))
            *pf = float(d);
    };
    fnFloat("metallic", &m_fMetallic);
    fnFloat("roughness", &m_fRoughness);
    fnFloat("transparency", &m_fTransparency);
}

} // namespace Kv
