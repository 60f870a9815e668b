#include "TooltipPanel.h"

#include "Element.h"

#include <algorithm>

void YTooltipPanel::Layout(const TYElementRect& rectAnchor, float /*fOpacity*/)
{
    const int iHeight = m_aiPadding[1] + m_aiPadding[3];
    int iLeft = rectAnchor.vecMin.x;
    int iTop = rectAnchor.vecMax.y + m_iSpacing;
    if (m_poOwner && bYRectValid(m_poOwner->oRect()))
    {
        const TYElementRect& rectOwner = m_poOwner->oRect();
        iLeft = std::max(0, std::min(iLeft, iYRectWidth(rectOwner) - m_iWidth));
        if (iTop + iHeight > iYRectHeight(rectOwner))
            iTop = rectAnchor.vecMin.y - m_iSpacing - iHeight;
    }
    m_rectPanel = oYRect(iLeft, iTop, iLeft + m_iWidth, iTop + iHeight);
}

void YTooltipPanel::Paint(const TYElementRect& /*rectAnchor*/, float /*fOpacity*/)
{
}
