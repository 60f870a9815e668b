// Natural sizes of the widgets (what a position that leaves a dimension open sizes it by),
// how a panel grows to fit its content, and the small geometry queries layouts use.

#include "BusySpinner.h"
#include "Button.h"
#include "Container.h"
#include "ElementPosition.h"
#include "Grid.h"
#include "Label.h"
#include "Panel.h"
#include "ProgressBar.h"
#include "ScrollBar.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"

#include <algorithm>
#include <climits>

namespace
{

int iImageWidth(const std::shared_ptr<YImageSet>& po)
{
    return po ? po->m_iNaturalWidth : 0;
}

int iImageHeight(const std::shared_ptr<YImageSet>& po)
{
    return po ? po->m_iNaturalHeight : 0;
}

} // namespace

// ---- Natural sizes ----

int YPanel::iNaturalWidth()
{
    return iImageWidth(m_poBackground);
}

int YPanel::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    return iImageHeight(m_poBackground);
}

// A label is anchored at a point; its alignments choose on which side the text lies.
int YLabel::iNaturalWidth()
{
    return 1;
}

int YLabel::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    return 1;
}

void YTextBox::Measure()
{
    if (m_bMeasured)
        return;
    const QSize oSize = m_poFont ? m_poFont->oTextSize(m_strText, 1.0f) : QSize(0, 0);
    m_iMeasuredWidth = oSize.width();
    m_iMeasuredHeight = oSize.height();
    m_bMeasured = true;
}

int YTextBox::iNaturalWidth()
{
    Measure();
    return m_iMeasuredWidth + m_aiPadding[0] + m_aiPadding[2];
}

int YTextBox::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    Measure();
    return m_iMeasuredHeight + m_aiPadding[1] + m_aiPadding[3];
}

// A toggle is measured by its on-state background too.
int YButton::iNaturalWidth()
{
    return iImageWidth(m_poBackground);
}

int YButton::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    return iImageHeight(m_poBackground);
}

// A scroll bar is as thick as its background image, at least 1, and has no length of its own.
int YScrollBar::iNaturalWidth()
{
    return m_bHorizontal ? 0 : std::max(1, iImageWidth(m_poBackground));
}

int YScrollBar::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    return m_bHorizontal ? std::max(1, iImageHeight(m_poBackground)) : 0;
}

int YProgressBar::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    return std::max({1, iImageHeight(m_poEmpty), iImageHeight(m_poFull)});
}

// Square, by the animation's frame height.
int YBusySpinner::iNaturalWidth()
{
    return iImageHeight(m_poAnimation);
}

int YBusySpinner::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    return iImageHeight(m_poAnimation);
}

// ---- Container rectangles ----

YContainer* YContainer::poMovableAncestor()
{
    for (YElement* po = this; po && po->poRoot() && po != po->poRoot(); po = po->poParent())
        if (YContainer* poContainer = dynamic_cast<YContainer*>(po); poContainer && poContainer->bMovable())
            return poContainer;
    return nullptr;
}

TYElementRect YPanel::oComputeRect(const TYElementRect& rectAvailable)
{
    TYElementRect r = YElement::oComputeRect(rectAvailable);
    const bool bFixedH = bFixedWidth();
    const bool bFixedV = bFixedHeight();
    if (!m_bAutoExpand && bFixedH && bFixedV)
        return r;
    const int* m = m_aiMargins;
    const int* p = m_aiPadding;
    int x0 = r.vecMin.x + m[0], y0 = r.vecMin.y + m[1], x1 = r.vecMax.x - m[2], y1 = r.vecMax.y - m[3];
    const TYElementRect rectContent = oYRect(p[0], p[1], x1 - x0 - p[2], y1 - y0 - p[3]);
    // Children anchored to the far edge or the centre follow the panel; they do not size it.
    int e = 0, f = 0;
    for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
    {
        if (poChild->fOpacity() <= 0.001f)
            continue;
        const TYElementRect rectChild = poChild->oComputeRect(rectContent);
        if (!poChild->bHasRight() && !poChild->bHasCenterH())
            e = std::max(e, rectChild.vecMax.x);
        if (!poChild->bHasBottom() && !poChild->bHasCenterV())
            f = std::max(f, rectChild.vecMax.y);
    }
    if (e != 0)
        e += p[2] + p[0];
    if (f != 0)
        f += p[3] + p[1];
    // The paddings count again on top of the children's edges, which hold the near padding
    // already: layouts rely on exactly this size.
    if (e != 0 && m_poScrollBarH.expired() && (m_bAutoExpand || !bFixedH))
    {
        if (bHasCenterH())
        {
            x0 = ((x0 + x1) >> 1) - (e >> 1) - p[0];
            x1 = x0 + p[0] + p[2] + e;
        }
        else if (bHasRight())
            x0 = x1 - p[0] - p[2] - e;
        else
            x1 = x0 + p[0] + p[2] + e;
    }
    if (f != 0 && m_poScrollBarV.expired() && (m_bAutoExpand || !bFixedV))
    {
        if (bHasCenterV())
        {
            y0 = ((y0 + y1) >> 1) - (f >> 1) - p[1];
            y1 = y0 + p[1] + p[3] + f;
        }
        else if (bHasBottom())
            y0 = y1 - p[1] - p[3] - f;
        else
            y1 = y0 + p[1] + p[3] + f;
    }
    return oYRect(x0 - m[0], y0 - m[1], x1 + m[2], y1 + m[3]);
}

// The grid grows to its table (column widths and row heights as measured in its content box,
// with the spacing between them) where its position leaves the dimension open: to the far
// side, to the near side when anchored there, or on both sides around its centre.
TYElementRect YGrid::oComputeRect(const TYElementRect& rectAvailable)
{
    const TYElementRect r = YElement::oComputeRect(rectAvailable);
    const int* m = m_aiMargins;
    const int* p = m_aiPadding;
    long long x0 = r.vecMin.x + m[0], y0 = r.vecMin.y + m[1], x1 = r.vecMax.x - m[2], y1 = r.vecMax.y - m[3];
    bool bColumnMajor = false;
    std::vector<int> aiWidths, aiHeights;
    MeasureCells(oYRect(p[0], p[1], int(x1 - x0 - p[2]), int(y1 - y0 - p[3])), bColumnMajor, aiWidths, aiHeights);
    long long W = -m_nCellSpacingX, H = -m_nCellSpacingY;
    for (int w : aiWidths)
        W += (long long)w + m_nCellSpacingX;
    for (int h : aiHeights)
        H += (long long)h + m_nCellSpacingY;
    if (W > x1 - x0 - p[0] - p[2] && !bFixedWidth())
    {
        if (bHasCenterH())
        {
            x0 = ((x0 + x1) >> 1) - (W >> 1) - p[0];
            x1 = x0 + p[2] + W + p[0];
        }
        else if (bHasRight())
            x0 = x1 - p[2] - W - p[0];
        else
            x1 = x0 + p[2] + W + p[0];
    }
    if (H > y1 - y0 - p[1] - p[3] && !bFixedHeight())
    {
        if (bHasCenterV())
        {
            y0 = ((y0 + y1) >> 1) - (H >> 1) - p[1];
            y1 = y0 + p[3] + H + p[1];
        }
        else if (bHasBottom())
            y0 = y1 - p[3] - H - p[1];
        else
            y1 = y0 + p[3] + H + p[1];
    }
    auto fnInt = [](long long n) { return int(std::clamp<long long>(n, INT_MIN, INT_MAX)); };
    return oYRect(fnInt(x0 - m[0]), fnInt(y0 - m[1]), fnInt(x1 + m[2]), fnInt(y1 + m[3]));
}

// The parent's box moved along the axis by the shift and cut to the page's length.
TYElementRect YFloatingScrollBar::oComputeRect(const TYElementRect& rectAvailable)
{
    TYElementRect r = rectAvailable;
    if (m_bHorizontal)
    {
        r.vecMin.x += m_nShift;
        r.vecMax.x = r.vecMin.x + m_nPage;
    }
    else
    {
        r.vecMin.y += m_nShift;
        r.vecMax.y = r.vecMin.y + m_nPage;
    }
    return YScrollBar::oComputeRect(r);
}
