// The display's named attributes: from UI XML (every attribute of the element, in order) and
// from apps, one at a time.

#include "ColorSet.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/LogFile.h"

#include <QXmlStreamAttribute>

#include <cmath>

namespace Kv
{

namespace
{

// The form decides how the text is read and where it goes: into a member, into the colour palette
// or into the indicator arrays. SetDisplayAttribute's switch has no default, so a new form needs
// its own case there.
enum EForm
{
    eBool,
    eFloat,
    eColor,
    ePalette,
    eIndicator,
    eIndicatorFill,
};

// One row of the table. Just the field that belongs to eForm is filled and the rest keep their
// defaults; SetDisplayAttribute follows the pointer without a null check, so form and field must
// agree.
struct SAttribute
{
    const char* szName;
    EForm eForm;
    // The member for bool, float and colour forms; the palette key; the indicator side.
    bool CProjectDisplay::*pbMember = nullptr;
    // Also serves as an identity: the spacing check recognises its attribute by comparing this
    // pointer.
    float CProjectDisplay::*pfMember = nullptr;
    TYColor<float> CProjectDisplay::*pclrMember = nullptr;
    const char* szKey = nullptr;
    // Numbered as in BuildVolume::avecIndicator and used directly as an array index, so it must
    // stay within 0 to 3.
    int iSide = 0;
};

// A new attribute of an existing form needs only a row here. Names must differ by more than case,
// because the search stops at the first match.
const SAttribute aAttributes[] = {
    {.szName = "allowDragObjects", .eForm = eBool, .pbMember = &CProjectDisplay::m_bAllowDragObjects},
    {.szName = "allowObjectSelection", .eForm = eBool, .pbMember = &CProjectDisplay::m_bAllowObjectSelection},
    {.szName = "autoRecenterCamera", .eForm = eBool, .pbMember = &CProjectDisplay::m_bAutoRecenterCamera},
    {.szName = "background", .eForm = eColor, .pclrMember = &CProjectDisplay::m_clrBackground},
    {.szName = "drawGrid", .eForm = eBool, .pbMember = &CProjectDisplay::m_bDrawGrid},
    {.szName = "drawWalls", .eForm = eBool, .pbMember = &CProjectDisplay::m_bDrawWalls},
    {.szName = "dotGrid", .eForm = eBool, .pbMember = &CProjectDisplay::m_bDotGrid},
    {.szName = "gridSpacing", .eForm = eFloat, .pfMember = &CProjectDisplay::m_fGridSpacing},
    {.szName = "dotSize", .eForm = eFloat, .pfMember = &CProjectDisplay::m_fDotSize},
    {.szName = "grid", .eForm = eColor, .pclrMember = &CProjectDisplay::m_clrGrid},
    {.szName = "outOfBoundsGrid", .eForm = eColor, .pclrMember = &CProjectDisplay::m_clrOutOfBoundsGrid},
    {.szName = "dots", .eForm = eColor, .pclrMember = &CProjectDisplay::m_clrDots},
    {.szName = "outOfBoundsDots", .eForm = eColor, .pclrMember = &CProjectDisplay::m_clrOutOfBoundsDots},
    {.szName = "selected", .eForm = ePalette, .szKey = "Albedo.Selected"},
    {.szName = "cloneOfSelected", .eForm = ePalette, .szKey = "Albedo.CloneOfSelected"},
    {.szName = "deselected", .eForm = ePalette, .szKey = "Albedo.Deselected"},
    {.szName = "isolated", .eForm = ePalette, .szKey = "Albedo.Isolated"},
    {.szName = "outOfBoundsTint", .eForm = ePalette, .szKey = "outOfBoundsTint"},
    {.szName = "downFacingTint", .eForm = ePalette, .szKey = "downFacingTint"},
    {.szName = "downFacingThreshold", .eForm = eFloat, .pfMember = &CProjectDisplay::m_fDownFacingThreshold},
    {.szName = "frontIndicator", .eForm = eIndicator, .iSide = 0},
    {.szName = "leftIndicator", .eForm = eIndicator, .iSide = 1},
    {.szName = "backIndicator", .eForm = eIndicator, .iSide = 2},
    {.szName = "rightIndicator", .eForm = eIndicator, .iSide = 3},
    {.szName = "frontIndicatorFill", .eForm = eIndicatorFill, .iSide = 0},
    {.szName = "leftIndicatorFill", .eForm = eIndicatorFill, .iSide = 1},
    {.szName = "backIndicatorFill", .eForm = eIndicatorFill, .iSide = 2},
    {.szName = "rightIndicatorFill", .eForm = eIndicatorFill, .iSide = 3},
    {.szName = "pointerMeshColor", .eForm = ePalette, .szKey = "Albedo.3DPointer"},
    {.szName = "pointerBaseColor", .eForm = ePalette, .szKey = "Albedo.3DPointerBase"},
};

// Hands the parser transparent black, where the coordinate system hands it the member's present
// colour; the previous colour plays no part in the result.
TYColor<float> clrAttribute(const QString& strValue)
{
    return YColorSet::clrParse(YColorSet::oGlobalPalette(), strValue, TYColor<float>(0, 0, 0, 0));
}

} // namespace

// Searches the table linearly and ignores case, so "DotSize" and "dotsize" are the same. An
// unknown name changes nothing and is not logged. No repaint is requested here.
void CProjectDisplay::SetDisplayAttribute(const QXmlStreamAttribute& oAttribute)
{
    const QString strName = oAttribute.name().toString();
    const QString strValue = oAttribute.value().toString();
    for (const SAttribute& o : aAttributes)
    {
        if (strName.compare(QLatin1String(o.szName), Qt::CaseInsensitive) != 0)
            continue;
        switch (o.eForm)
        {
        case eBool:
            // Anything but "false" switches the member on, including "0", "no" and an empty value.
            this->*o.pbMember = strValue.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
            break;
        case eFloat:
        {
            // Text that is no number reads as 0: dotSize then becomes 0, while gridSpacing is
            // refused below.
            const float f = oAttribute.value().toFloat();
            // The grid steps by its spacing: a spacing that is not a positive number would
            // never end it.
            if (o.pfMember == &CProjectDisplay::m_fGridSpacing && !(f > 0 && std::isfinite(f)))
            {
                // The negated test catches NaN too, since NaN > 0 is false.
                YLogFile::poGlobal()->Log("UIWarning", "ProjectDisplay: gridSpacing \"%s\" refused, it stays %g",
                                          qUtf8Printable(strValue), double(m_fGridSpacing));
                break;
            }
            this->*o.pfMember = f;
            break;
        }
        case eColor:
            this->*o.pclrMember = clrAttribute(strValue);
            break;
        case ePalette:
            // Stored under the key in the palette and not in this display; the expression is
            // passed on as text, unparsed.
            YColorSet::SetPaletteExpression(QString::fromLatin1(o.szKey), strValue);
            break;
        case eIndicator:
            // Naming the attribute is what switches the arrowhead on, whatever its value; the fill
            // has a separate flag and colour.
            m_abIndicator[size_t(o.iSide)] = true;
            m_aclrIndicator[size_t(o.iSide)] = clrAttribute(strValue);
            break;
        case eIndicatorFill:
            m_abIndicatorFill[size_t(o.iSide)] = true;
            m_aclrIndicatorFill[size_t(o.iSide)] = clrAttribute(strValue);
            break;
        }
        // Reached after a refused spacing as well, since its break leaves only the switch.
        return;
    }
}

} // namespace Kv
