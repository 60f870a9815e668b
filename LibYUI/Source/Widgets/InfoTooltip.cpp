/*
 * Runs a click-to-open popup on an icon, with m_oPopup.m_bShown as the state its methods share.
 * bOnPointer flips that flag and takes or gives up the pointer along with it, Paint reads it to
 * pick the icon's state, and PaintPopup and PaintPopupShadow draw the popup separately at the
 * element's opacity.
 */
#include "Widgets/InfoTooltip.h"

#include "Style/ImageSet.h"

YInfoTooltip::YInfoTooltip(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : YElement(poParent, oAttributes), m_oPopup(this)
{
    m_strClassName = QStringLiteral("InfoTooltip");
    m_oPopup.m_strText = oAttributes.value(QLatin1String("text")).toString();
}

void YInfoTooltip::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    if (oAttributes.hasAttribute(QLatin1String("icon")))
        m_poIcon = poImageSet(oAttributes.value(QLatin1String("icon")).toString(), true);
    m_oPopup.ParseAttributes(oAttributes);
}

void YInfoTooltip::SetText(const QString& strText)
{
    if (strText == m_oPopup.m_strText)
        return;
    m_oPopup.m_strText = strText;
    RequestRepaint();
}

void YInfoTooltip::Paint(const TYElementRect& R)
{
    if (!m_poIcon)
        return;
    int iState = eState();
    // An open popup or a held button shows the hover image; the pressed state is never passed on
    // to the drawing.
    if (m_oPopup.m_bShown || iState == eStatePressed)
        iState = eStateHover;
    DrawImageSet(*m_poIcon, R, iState);
}

void YInfoTooltip::PaintPopup(const TYElementRect& R)
{
    m_oPopup.Paint(R, fOpacity());
}

void YInfoTooltip::PaintPopupShadow(const TYElementRect& R)
{
    m_oPopup.PaintShadow(R, fOpacity());
}

bool YInfoTooltip::bOnPointer(const SYPointerEvent& oEvent)
{
    YElement::bOnPointer(oEvent);
    if (oEvent.eKind == ePointerLeftPress)
    {
        // No test of the point here: with the popup open, a press on the icon itself closes it
        // instead of opening it again.
        if (m_oPopup.m_bShown)
        {
            m_oPopup.m_bShown = false;
            ReleasePointer();
            RequestRepaint();
            return true;
        }
        // The point is in the tooltip's own coordinates.
        if (bYRectValid(m_rect) && oEvent.vecPoint.x >= 0 && oEvent.vecPoint.y >= 0 &&
            oEvent.vecPoint.x <= iYRectWidth(m_rect) && oEvent.vecPoint.y <= iYRectHeight(m_rect))
        {
            m_oPopup.m_bShown = true;
            CapturePointer(this);
            RequestRepaint();
            return true;
        }
        return false;
    }
    // Consumed while open, so the release that ends the opening click leaves the popup up.
    if ((oEvent.eKind == ePointerMove || oEvent.eKind == ePointerLeftRelease) && m_oPopup.m_bShown)
        return true;
    return false;
}
