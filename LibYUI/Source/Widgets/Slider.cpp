/*
 * Turns a numeric value into a knob on a track and pointer movement back into a value. Attributes
 * and commands set the value, range and stops; Paint then derives the track length, knob offset
 * and hit rectangles that the pointer handling relies on, so the knob cannot be dragged before a
 * first paint with a non-empty track. The hit rectangles are relative to the element's own origin.
 * During a drag the variable gets temporary values, and the release writes the final one. Paint
 * and the SetValues command share a recursive lock.
 */
#include "Slider.h"

#include "ColorSet.h"
#include "Runtime/Command.h"
#include "Runtime/Script.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "Text/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

bool bSliderCommand(const YCommand& oCommand, const char* szName)
{
    return oCommand.strCommand().compare(QLatin1String(szName), Qt::CaseInsensitive) == 0;
}

// The tolerance is absolute, so it absorbs rounding noise such as 0.1 + 0.2 against 0.3. From 8192
// upward neighbouring doubles lie further apart than 1e-12, and the test amounts to exact
// equality.
bool bSameValue(double a, double b)
{
    return std::fabs(a - b) < 1e-12;
}

// Empty parts vanish and so do not count as stops: "0,,1" gives two parts, and an empty string
// gives none.
QStringList astrListParts(const QString& strList)
{
    return strList.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

// The bounds come first because reading the values clamps against them. Stops given here neither
// snap the value nor change the range, unlike those set by the SetValues command.
YSlider::YSlider(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : YElement(poParent, oAttributes), m_strText(oAttributes.value(QLatin1String("text")).toString()),
      m_oInfoPopup(this)
{
    m_strClassName = QStringLiteral("Slider");
    double d = 0;
    if (bYFiniteNumber(oAttributes.value(QLatin1String("min")).toString(), &d))
        m_dMin = d;
    if (bYFiniteNumber(oAttributes.value(QLatin1String("max")).toString(), &d))
        m_dMax = d;
    ReadValueAttributes(oAttributes, true);
    if (oAttributes.hasAttribute(QLatin1String("values")))
        bSetStops(oAttributes.value(QLatin1String("values")).toString());
    if (m_poVariable)
        m_poVariable->SetValue(m_dValue, true, 0);
}

// "default" sets both the default and the value, then "value" replaces the value alone. With a
// range of 0 to 10, default 4 and value 12 end as default 4 and value 10.
void YSlider::ReadValueAttributes(const QXmlStreamAttributes& oAttributes, bool bRecordInitial)
{
    double d = 0;
    if (bYFiniteNumber(oAttributes.value(QLatin1String("default")).toString(), &d))
        m_dValue = m_dDefault = dClamp(d);
    // This has to run before "value" is read: the variable's initial value is the clamped default,
    // not the starting value.
    if (bRecordInitial && oAttributes.hasAttribute(QLatin1String("default")) &&
        oAttributes.hasAttribute(QLatin1String("variable")) && m_poVariable)
        m_poVariable->SetInitialValue(m_dValue, 0);
    if (bYFiniteNumber(oAttributes.value(QLatin1String("value")).toString(), &d))
        m_dValue = dClamp(d);
}

// One part that is not a number turns the whole list into texts: "0,0.5,1" gives three allowed
// values, "0,Low,1" three texts. An empty list counts as numbers and clears both kinds of stop.
bool YSlider::bSetStops(const QString& strList)
{
    const QStringList astrParts = astrListParts(strList);
    std::vector<double> ad;
    for (const QString& str : astrParts)
    {
        double d = 0;
        if (!bYFiniteNumber(str, &d))
        {
            // At most one of the two stop lists is filled at a time. With texts the allowed values
            // are empty, so SnapValue falls back to rounding.
            m_adAllowed.clear();
            m_astrTextStops = astrParts;
            return false;
        }
        ad.push_back(d);
    }
    m_adAllowed = std::move(ad);
    m_astrTextStops.clear();
    return true;
}

// Clamps against the current bounds, which SetRange or SetValues may have moved since
// construction. If the stored attributes hold neither "default" nor "value", the present value is
// written to the variable again.
void YSlider::PushInitialValue()
{
    ReadValueAttributes(m_oStoredAttributes, true);
    if (m_poVariable)
        m_poVariable->SetValue(m_dValue, true, 0);
}

// An absent attribute leaves its member as it was, except "unit", which then becomes empty.
void YSlider::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    auto fnHas = [&oAttributes](const char* szName)
    { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName)
    { return oAttributes.value(QLatin1String(szName)).toString(); };
    if (fnHas("empty"))
        m_poEmpty = poImageSet(fnValue("empty"), true);
    if (fnHas("full"))
        m_poFull = poImageSet(fnValue("full"), true);
    if (fnHas("knobBackground"))
        m_poKnobBackground = poImageSet(fnValue("knobBackground"), true);
    if (fnHas("knobForeground"))
        m_poKnobForeground = poImageSet(fnValue("knobForeground"), true);
    if (fnHas("marker"))
        m_poMarker = poImageSet(fnValue("marker"), true);
    if (fnHas("background"))
        m_poBackground = poColorSet(fnValue("background"));
    if (fnHas("font"))
        m_poFont = poFontSet(fnValue("font"));
    if (fnHas("textColor"))
        m_poTextColor = poColorSet(fnValue("textColor"));
    m_strUnit = fnValue("unit");
    if (fnHas("precision"))
    {
        bool bOk = false;
        const int i = fnValue("precision").toInt(&bOk);
        if (bOk)
        {
            // The digits shown and the rounding factor must change together. Precision 1 gives
            // factor 10, so 0.26 snaps to 0.3 and is shown with one decimal; a negative precision
            // counts as 0.
            m_iPrecision = std::max(0, i);
            m_dRoundFactor = std::pow(10.0, m_iPrecision);
        }
    }
    if (fnHas("onStartChanging"))
        m_poOnStartChanging = YScript::poFromText(fnValue("onStartChanging"), QStringLiteral("$This"));
    if (fnHas("onChange"))
        m_poOnChange = YScript::poFromText(fnValue("onChange"), QStringLiteral("$This"));
    if (fnHas("onEndChanging"))
        m_poOnEndChanging = YScript::poFromText(fnValue("onEndChanging"), QStringLiteral("$This"));
    if (fnHas("showValue"))
        m_bShowValue = fnValue("showValue").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // Must be read before the icon, because the stock icon is fetched only when there is a text to
    // show and no icon is set yet.
    if (fnHas("infoText"))
        m_oInfoPopup.m_strText = fnValue("infoText");
    if (fnHas("infoIcon"))
        m_poInfoIcon = poImageSet(fnValue("infoIcon"), true);
    else if (!m_oInfoPopup.m_strText.isEmpty() && !m_poInfoIcon)
        m_poInfoIcon = poImageSet(QStringLiteral("IconInfo"), false);
    bool bOk = false;
    if (fnHas("infoSize"))
    {
        const int i = fnValue("infoSize").toInt(&bOk);
        if (bOk)
            m_nInfoSize = i;
    }
    if (fnHas("infoSpacing"))
    {
        const int i = fnValue("infoSpacing").toInt(&bOk);
        if (bOk)
            m_nInfoSpacing = i;
    }
    m_oInfoPopup.ParseAttributes(oAttributes);
}

// The tallest of bar and knob, at least 1, with the marker and one text line stacked on it. Bars
// of 6, a knob of 20, a marker of 4 and a text line of 16 give 40.
int YSlider::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    int h = std::max(1, m_poEmpty ? m_poEmpty->m_iNaturalHeight : 0);
    if (m_poFull)
        h = std::max(h, m_poFull->m_iNaturalHeight);
    if (m_poKnobForeground)
        h = std::max(h, m_poKnobForeground->m_iNaturalHeight);
    if (m_poMarker)
        h += m_poMarker->m_iNaturalHeight;
    // Counted whenever there is a font, even with an empty title and a hidden value, so the height
    // does not depend on the text.
    if (m_poFont)
        h += m_poFont->oTextSize(QStringLiteral("0"), fUIScale()).height();
    return h;
}

// The bounds are ordered first because a slider may run backwards, for example from 10 to 0, and
// std::clamp is undefined when its lower limit exceeds the upper one.
double YSlider::dClamp(double dValue) const
{
    return std::clamp(dValue, std::min(m_dMin, m_dMax), std::max(m_dMin, m_dMax));
}

double YSlider::SnapValue(double dValue) const
{
    if (m_adAllowed.empty())
        return std::round(dValue * m_dRoundFactor) / m_dRoundFactor;
    double dBest = m_adAllowed.front();
    for (const double d : m_adAllowed)
        if (std::fabs(d - dValue) < std::fabs(dBest - dValue))
            dBest = d;
    return dBest;
}

int YSlider::iPositionOf(double dValue) const
{
    // An empty track or range keeps the knob at the start.
    if (m_nTrackLength < 1 || m_dMax == m_dMin)
        return 0;
    // On a 200 pixel track from 0 to 10, the value 2.5 lands at 50; with the bounds swapped it
    // lands at 150. Values beyond the range give offsets beyond the track, such as 240 for 12.
    const double d = (dValue - m_dMin) * m_nTrackLength / (m_dMax - m_dMin);
    // Very large values can overflow to infinity here, and converting that to int would be
    // undefined.
    if (!std::isfinite(d))
        return 0;
    // Half the int limits leave room for the callers to add element coordinates without
    // overflowing.
    return int(std::clamp(std::trunc(d), double(std::numeric_limits<int>::min() / 2),
                          double(std::numeric_limits<int>::max() / 2)));
}

QString YSlider::strValueText() const
{
    if (!m_astrTextStops.isEmpty())
    {
        // The nearest whole number selects the text, so 1.4 shows the second one. An index outside
        // the list falls through to the number.
        const double dIndex = std::floor(m_dValue + 0.5);
        if (dIndex >= 0 && dIndex < m_astrTextStops.size() && !m_astrTextStops[int(dIndex)].isEmpty())
            return m_astrTextStops[int(dIndex)];
    }
    QString str = QString::number(m_dValue, 'f', m_iPrecision);
    // At precision 0 a value such as -0.3 is printed as "-0".
    if (str == QLatin1String("-0"))
        str = QStringLiteral("0");
    return str + m_strUnit;
}

// Besides drawing, this refreshes the track length, knob offset and both hit rectangles. The lock
// keeps SetValues from replacing the allowed values while the markers are drawn from them.
void YSlider::Paint(const TYElementRect& R)
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    // Starts out invalid and is handed to the image draws below. If it is valid at the end, it is
    // moved from absolute coordinates to ones relative to the parent.
    m_rectActiveArea = oYRect(0, 0, -1, -1);
    const int iState = eState();
    if (m_poBackground)
    {
        FillRect(this, R, m_poBackground->clrGet(iState));
    }
    // Stays invalid unless the icon is drawn in this pass, so an icon that is not shown cannot be
    // clicked.
    m_rectInfoIcon = oYRect(0, 0, -1, -1);
    if (m_poFont && m_poTextColor)
    {
        const TYColor<float> clrText = m_poTextColor->clrGet(iState);
        if (!m_strText.isEmpty())
        {
            DrawText(*m_poFont, m_strText, R.vecMin, clrText, YFont::eHLeft, YFont::eVTop);
            if (!m_oInfoPopup.m_strText.isEmpty() && m_poInfoIcon && m_nInfoSize >= 1)
            {
                const QSize oTitle = m_poFont->oTextSize(m_strText, fUIScale());
                // Centres the icon on the title line: a title 20 high and an icon of 16 give 2. An
                // icon taller than the title starts at the top.
                const int t = std::max(0, (oTitle.height() - m_nInfoSize) / 2);
                const int x = oTitle.width() + m_nInfoSpacing;
                m_rectInfoIcon = oYRect(x, t, x + m_nInfoSize, t + m_nInfoSize);
                // The icon has no pressed look of its own; it shows the hover image instead, and
                // keeps it while the popup is open.
                int iIconState = iState == eStatePressed ? int(eStateHover) : iState;
                if (m_oInfoPopup.m_bShown)
                    iIconState = eStateHover;
                DrawImageSet(*m_poInfoIcon, oYRectMoved(m_rectInfoIcon, R.vecMin.x, R.vecMin.y), iIconState,
                             0, 0, &m_rectActiveArea);
            }
        }
        if (m_bShowValue)
            DrawText(*m_poFont, strValueText(), TYElementPoint(R.vecMax.x, R.vecMin.y), clrText,
                     YFont::eHRight, YFont::eVTop);
    }
    if (m_poKnobForeground)
    {
        const int kw = m_poKnobForeground->m_iNaturalWidth, kh = m_poKnobForeground->m_iNaturalHeight;
        // Offsets refer to the knob's left edge, so the track is one knob width shorter than the
        // element. A width of 220 and a knob of 20 leave 200, and offset 200 puts the knob flush
        // with the right edge.
        m_nTrackLength = iYRectWidth(R) - kw;
        if (m_nTrackLength >= 1 && m_dMax != m_dMin)
        {
            // Worked out again on each paint, so commands and variable changes only need to set
            // the value, not move the knob.
            const int k = m_nKnobPos = iPositionOf(m_dValue);
            if (m_poMarker)
            {
                const int mw = m_poMarker->m_iNaturalWidth, mh = m_poMarker->m_iNaturalHeight;
                std::vector<double> ad = m_adAllowed;
                // Without allowed values, which includes the case of text stops, the markers stand
                // at the minimum, the default and the maximum.
                if (ad.empty())
                    ad = {m_dMin, m_dDefault, m_dMax};
                for (const double d : ad)
                {
                    // Centres the marker under the knob's position for that value: a knob of 20
                    // and a marker of 6 add 7 pixels.
                    const int x = R.vecMin.x + ((kw - mw) >> 1) + iPositionOf(d);
                    const int iMarkerState = !bEnabled()               ? int(eStateDisabled)
                                             : bSameValue(d, m_dValue) ? int(eStateSelected)
                                                                       : int(eStateNormal);
                    DrawImageSet(*m_poMarker, oYRect(x, R.vecMax.y - mh, x + mw, R.vecMax.y), iMarkerState);
                }
            }
            // The full image shows up to the knob's centre and the empty one from there on, so the
            // seam lies under the knob. Without an empty image the full one keeps the whole width.
            const int xCentre = R.vecMin.x + k + kw / 2;
            TYElementRect B = R;
            if (m_poEmpty)
                B.vecMax.x = xCentre;
            if (m_poFull)
            {
                TYElementRect A = R;
                // The image is laid out over the whole width at its natural height on the bottom
                // edge, and only the clip follows the knob. Its layout therefore stays put while
                // the value changes.
                A.vecMin.y = R.vecMax.y - m_poFull->m_iNaturalHeight;
                if (bPushClip(B, true))
                {
                    // The image reaches past the clip: the scissor must be set for it.
                    PrepareClip(A);
                    DrawImageSet(*m_poFull, A, iState, 0, 0, &m_rectActiveArea);
                    PopClip();
                }
            }
            if (m_poEmpty)
            {
                B = R;
                B.vecMin.x = xCentre;
                TYElementRect A = R;
                A.vecMin.y = R.vecMax.y - m_poEmpty->m_iNaturalHeight;
                if (bPushClip(B, true))
                {
                    PrepareClip(A);
                    DrawImageSet(*m_poEmpty, A, iState, 0, 0, &m_rectActiveArea);
                    PopClip();
                }
            }
            const TYElementRect rectKnob =
                oYRect(R.vecMin.x + k, R.vecMax.y - kh, R.vecMin.x + k + kw, R.vecMax.y);
            if (m_poKnobBackground)
                DrawImageSet(*m_poKnobBackground, rectKnob, iState, 0, 0, &m_rectActiveArea);
            DrawImageSet(*m_poKnobForeground, rectKnob, iState, 0, 0, &m_rectActiveArea);
            // Pointer events are compared with this rectangle, so the element's absolute origin is
            // taken out again.
            m_rectKnob = oYRectMoved(rectKnob, -R.vecMin.x, -R.vecMin.y);
        }
    }
    if (bYRectValid(m_rectActiveArea) && m_poParent)
    {
        const TYElementPoint vecOrigin = m_poParent->LocalToAbsolutePoint(TYElementPoint(0, 0));
        m_rectActiveArea = oYRectMoved(m_rectActiveArea, -vecOrigin.x, -vecOrigin.y);
    }
}

void YSlider::PaintPopup(const TYElementRect& R)
{
    // Without a drawn icon the popup hangs on an empty rectangle at the element's top left corner.
    // PaintPopupShadow must use the same anchor, or the shadow would part from its popup.
    const TYElementRect rectAnchor = bYRectValid(m_rectInfoIcon)
                                         ? oYRectMoved(m_rectInfoIcon, R.vecMin.x, R.vecMin.y)
                                         : oYRect(R.vecMin.x, R.vecMin.y, R.vecMin.x, R.vecMin.y);
    m_oInfoPopup.Paint(rectAnchor, fOpacity());
}

void YSlider::PaintPopupShadow(const TYElementRect& R)
{
    const TYElementRect rectAnchor = bYRectValid(m_rectInfoIcon)
                                         ? oYRectMoved(m_rectInfoIcon, R.vecMin.x, R.vecMin.y)
                                         : oYRect(R.vecMin.x, R.vecMin.y, R.vecMin.x, R.vecMin.y);
    m_oInfoPopup.PaintShadow(rectAnchor, fOpacity());
}

void YSlider::WriteValue()
{
    if (m_poVariable)
        m_poVariable->SetValue(m_dValue, true, 0);
}

// Calls with a wrong argument count are dropped, except that SetRange ignores extra arguments.
// Names that match nothing have no effect.
void YSlider::ExecuteClassCommand(const YCommand& oCommand)
{
    const QStringList& astrArgs = oCommand.astrArguments();
    double d = 0;
    if (bSliderCommand(oCommand, "SetValue"))
    {
        if (astrArgs.size() != 1 || !bYFiniteNumber(astrArgs[0], &d))
            return;
        // Clamped but not snapped, so a command can set a value between two stops.
        d = dClamp(d);
        // Ends the loop when an "onChange" script sends the same value again.
        if (bSameValue(d, m_dValue))
            return;
        // Stored before the variable is written and the event raised: handlers then read the new
        // value, and an echo through OnVariableChanged finds no difference.
        m_dValue = d;
        WriteValue();
        RaiseWidgetEvent(*this, m_pfnOnChange, m_poOnChange);
        RequestRepaint();
    }
    else if (bSliderCommand(oCommand, "SetDefault"))
    {
        if (astrArgs.size() != 1 || !bYFiniteNumber(astrArgs[0], &d))
            return;
        m_dDefault = dClamp(d);
        RequestRepaint();
    }
    else if (bSliderCommand(oCommand, "SetText"))
    {
        if (astrArgs.size() != 1)
            return;
        m_strText = astrArgs[0];
        RequestRepaint();
    }
    else if (bSliderCommand(oCommand, "SetValues"))
    {
        std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
        if (astrArgs.size() != 1)
            return;
        if (bSetStops(astrArgs[0]) && !m_adAllowed.empty())
        {
            // Sorting makes the first and last stops the new bounds: "5,1,3" gives a range of 1 to
            // 5. A default of 2 then snaps to 1, the first of two equally near stops.
            std::sort(m_adAllowed.begin(), m_adAllowed.end());
            m_dMin = m_adAllowed.front();
            m_dMax = m_adAllowed.back();
            m_dDefault = SnapValue(m_dDefault);
        }
        // Text stops and an empty list end here, with range and value unchanged.
        if (m_adAllowed.empty())
            return;
        const double dSnapped = SnapValue(m_dValue);
        if (bSameValue(dSnapped, m_dValue))
            return;
        m_dValue = dSnapped;
        WriteValue();
        RaiseWidgetEvent(*this, m_pfnOnChange, m_poOnChange);
        RequestRepaint();
    }
    else if (bSliderCommand(oCommand, "SetRange"))
    {
        if (astrArgs.size() < 2)
            return;
        double dMin = 0, dMax = 0;
        // An argument that is not a number counts as 0 instead of cancelling the command. The
        // value and the default are not clamped to the new range.
        if (!bYFiniteNumber(astrArgs[0], &dMin))
            dMin = 0;
        if (!bYFiniteNumber(astrArgs[1], &dMax))
            dMax = 0;
        m_dMin = dMin;
        m_dMax = dMax;
        RequestLayout();
    }
}

// Raises no "onChange", since the change did not come from the slider. Text that is not a number
// leaves the value alone.
void YSlider::OnVariableChanged()
{
    double d = 0;
    // A value from outside is shown as it is, also beyond the range.
    if (m_poVariable && bYFiniteNumber(m_poVariable->strValue(0), &d) && !bSameValue(d, m_dValue))
    {
        m_dValue = d;
        RequestRepaint();
    }
}

// The offset is that of the knob's left edge on the track. On 200 pixels from 0 to 10, offset 57
// means 2.85; with stops at 0, 5 and 10 that snaps to 5, and the knob goes to 100 rather than
// staying at 57.
void YSlider::MoveKnobTo(int iOffset)
{
    // An empty track or range has no value under the pointer.
    if (m_nTrackLength < 1 || m_dMax == m_dMin)
        return;
    const double v = SnapValue(m_dMin + iOffset * (m_dMax - m_dMin) / m_nTrackLength);
    const int k = iPositionOf(v);
    // A value that changes within one pixel is still taken.
    if (k == m_nKnobPos && bSameValue(v, m_dValue))
        return;
    // Moved at once so that a press arriving before the next paint is tested against the knob's
    // new place.
    m_rectKnob = oYRectMoved(m_rectKnob, k - m_nKnobPos, 0);
    m_nKnobPos = k;
    m_dValue = v;
    if (m_poVariable)
        m_poVariable->SetTempValue(v, true, 0);
    RaiseWidgetEvent(*this, m_pfnOnChange, m_poOnChange);
    RequestRepaint();
}

// The order of the tests matters: an open popup takes presses, moves and releases first, then a
// press starts a drag, then a running drag takes the remaining events, and only after that come
// double click and hover.
bool YSlider::bOnPointer(const SYPointerEvent& oEvent)
{
    YElement::bOnPointer(oEvent);
    auto fnInside = [&oEvent](const TYElementRect& r)
    {
        return bYRectValid(r) && oEvent.vecPoint.x >= r.vecMin.x && oEvent.vecPoint.y >= r.vecMin.y &&
               oEvent.vecPoint.x < r.vecMax.x && oEvent.vecPoint.y < r.vecMax.y;
    };
    if (!m_oInfoPopup.m_strText.isEmpty())
    {
        // Any left press closes an open popup and does nothing else. Testing this before the icon
        // lets a second press on the icon close the popup instead of opening it again.
        if (oEvent.eKind == ePointerLeftPress && m_oInfoPopup.m_bShown)
        {
            m_oInfoPopup.m_bShown = false;
            ReleasePointer();
            RequestRepaint();
            return true;
        }
        if (oEvent.eKind == ePointerLeftPress && fnInside(m_rectInfoIcon))
        {
            m_oInfoPopup.m_bShown = true;
            CapturePointer(this);
            RequestRepaint();
            return true;
        }
        if (m_oInfoPopup.m_bShown && (oEvent.eKind == ePointerMove || oEvent.eKind == ePointerLeftRelease))
            return true;
    }
    if (oEvent.eKind == ePointerLeftPress)
    {
        // A handler may remove the slider from its parent; this reference keeps the object alive
        // until the branch is done.
        const std::shared_ptr<YElement> poHeld = poSelf();
        CapturePointer(this);
        m_bDragging = true;
        m_ptPress = oEvent.vecPoint;
        RaiseWidgetEvent(*this, m_pfnOnStartChanging, m_poOnStartChanging);
        if (!fnInside(m_rectKnob))
        {
            // A press beside the knob brings the knob's centre under the pointer. A knob covering
            // 50 to 70 and a press at 120 give 50 + 120 - 60 = 110.
            const int xCentre = (m_rectKnob.vecMin.x + m_rectKnob.vecMax.x) >> 1;
            MoveKnobTo(std::clamp(m_nKnobPos + oEvent.vecPoint.x - xCentre, 0, std::max(0, m_nTrackLength)));
        }
        else
            RequestRepaint();
        // Taken after the jump, because the drag is measured from here. Adding the total movement
        // since the press, not single steps, lets small moves add up until the next stop is
        // reached.
        m_nKnobAtPress = m_nKnobPos;
        return true;
    }
    if (m_bDragging)
    {
        if (oEvent.eKind == ePointerMove)
            MoveKnobTo(
                std::clamp(m_nKnobAtPress + oEvent.vecPoint.x - m_ptPress.x, 0, std::max(0, m_nTrackLength)));
        else if (oEvent.eKind == ePointerLeftRelease)
        {
            const std::shared_ptr<YElement> poHeld = poSelf();
            ReleasePointer();
            m_bDragging = false;
            // The final value is in the variable, and the drag is over, before the "onEndChanging"
            // handler runs.
            WriteValue();
            RaiseWidgetEvent(*this, m_pfnOnEndChanging, m_poOnEndChanging);
        }
        return true;
    }
    if (oEvent.eKind == ePointerLeftDoubleClick)
    {
        if (bSameValue(m_dDefault, m_dValue))
            return false;
        const std::shared_ptr<YElement> poHeld = poSelf();
        m_dValue = m_dDefault;
        // The knob goes with the value.
        const int k = iPositionOf(m_dValue);
        m_rectKnob = oYRectMoved(m_rectKnob, k - m_nKnobPos, 0);
        m_nKnobPos = k;
        WriteValue();
        RaiseWidgetEvent(*this, m_pfnOnChange, m_poOnChange);
        RaiseWidgetEvent(*this, m_pfnOnEndChanging, m_poOnEndChanging);
        RequestRepaint();
        return false;
    }
    if (oEvent.eKind == ePointerHoverEnter || oEvent.eKind == ePointerHoverExit)
        RequestRepaint();
    return false;
}
