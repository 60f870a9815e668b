/*
 * Arranges the visible children of a container in columns and rows and paints the backgrounds of
 * the cells. Layout works in two passes: MeasureCells tries the children in cells of nominal size
 * to find what each column and row needs, then Layout grows the grid or stretches one column or
 * row and places the children in the final cells. Both passes filter and walk the children in the
 * same order, so an index means the same child in each. m_arectCells first holds the measured
 * rects, then the final ones, relative to the grid's corner, and Paint shifts them to where the
 * grid is drawn.
 */
#include "Widgets/Grid.h"

#include "ColorSet.h"
#include "Style/ImageSet.h"

#include <QStringList>

#include <algorithm>
#include <climits>

namespace
{

// Resolves a size against the range from 0 to the extent; one that cannot be resolved counts as 0.
int iEvaluate(const YElement::CAnchor& oAnchor, int iExtent)
{
    int i = 0;
    return oAnchor.bResolve(0, iExtent, i) ? i : 0;
}

// A null entry becomes 0 and is not dropped, so that the later entries keep their column or row.
std::vector<int> aiEvaluate(const YGrid::TSizeList& aList, int iExtent)
{
    std::vector<int> ai;
    ai.reserve(aList.size());
    for (const std::shared_ptr<YElement::CAnchor>& po : aList)
        ai.push_back(po ? iEvaluate(*po, iExtent) : 0);
    return ai;
}

// The k-th entry, or the last when the list is shorter.
int iEntry(const std::vector<int>& ai, size_t k)
{
    // The last entry repeats: with 40 and 60 listed, column 5 also gets 60. An empty list gives 0.
    return ai.empty() ? 0 : ai[std::min(k, ai.size() - 1)];
}

// Positions and sums are computed in 64 bits and saturate here, so large sizes or counts cannot
// wrap around in an int.
int iClampToInt(long long n)
{
    return int(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// (Extent - first) / (spacing + first) + 1 cells of the first size fit in the extent; with
// a step of 0 or less the count is one.
unsigned nFitting(int iExtent, int iFirst, int iSpacing)
{
    if (iFirst >= iExtent)
        return 1;
    // With an extent of 100, a first size of 30 and a spacing of 5, this is 70 / 35 + 1 = 3 cells,
    // which fill exactly 100. A negative spacing can make the step 0 or less, which must not reach
    // the division.
    const long long nStep = (long long)iSpacing + iFirst;
    if (nStep <= 0)
        return 1;
    return unsigned(std::min<long long>(((long long)iExtent - iFirst) / nStep + 1, YGrid::nMaxCount));
}

// The sizes plus the gaps between them: 30, 40 and 20 with a spacing of 5 need 100. The count is
// made signed before 1 is taken off, as an empty list would otherwise wrap to a huge number of
// gaps.
long long nNeeded(const std::vector<int>& ai, int iSpacing)
{
    long long n = 0;
    for (int i : ai)
        n += i;
    return n + ((long long)ai.size() - 1) * iSpacing;
}

// The four values are left, top, right and bottom, as in the padding and margin arrays. Negative
// values widen the rect.
TYElementRect oShrunkBy(const TYElementRect& r, const int ai[4])
{
    return oYRect(r.vecMin.x + ai[0], r.vecMin.y + ai[1], r.vecMax.x - ai[2], r.vecMax.y - ai[3]);
}

// The inverse of oShrunkBy; MeasureCells uses it to get from a child's rect back to the cell
// around it.
TYElementRect oGrownBy(const TYElementRect& r, const int ai[4])
{
    return oYRect(r.vecMin.x - ai[0], r.vecMin.y - ai[1], r.vecMax.x + ai[2], r.vecMax.y + ai[3]);
}

// The image set of the name, else its colour set.
void LookUpGridSet(YElement& oElement, const QXmlStreamAttributes& oAttributes, const char* szName,
                   std::shared_ptr<YImageSet>& poImage, std::shared_ptr<YColorSet>& poColor)
{
    // A missing attribute leaves both sets as they are.
    if (!oAttributes.hasAttribute(QLatin1String(szName)))
        return;
    const QString strName = oAttributes.value(QLatin1String(szName)).toString();
    poImage = oElement.poImageSet(strName, false);
    if (!poImage)
        poColor = oElement.poColorSet(strName);
}

// Grows one axis of the table's rect [iLow, iHigh) that needs more than it has, as the axis
// is anchored: both edges, or the centre with an edge, keep it; the centre alone grows it on
// both sides; the far edge alone to the near side; else to the far side.
void GrowAxis(int& iLow, int& iHigh, long long nNeed, int iPadLow, int iPadHigh, bool bNear, bool bFar, bool bCenter)
{
    if ((bNear && bFar) || (bCenter && (bNear || bFar)))
        return;
    if (bCenter)
    {
        // The centre kept is that of the content, not of the padded box. For 0 to 100 with a need
        // of 140 and paddings of 10, the low edge becomes 50 - 70 - 10 = -30 and the high edge -30
        // + 10 + 140 + 10 = 130. The shift rounds down for negative sums too.
        const long long nCentre = ((long long)iLow + iHigh) >> 1;
        iLow = iClampToInt(nCentre - (nNeed >> 1) - iPadLow);
        iHigh = iClampToInt((long long)iLow + iPadLow + nNeed + iPadHigh);
    }
    else if (bFar)
        iLow = iClampToInt((long long)iHigh - iPadHigh - iPadLow - nNeed);
    else
        iHigh = iClampToInt((long long)iLow + iPadLow + nNeed + iPadHigh);
}

} // namespace

YGrid::YGrid(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YContainer(poParent, oAttributes)
{
    m_strClassName = QStringLiteral("Grid");
}

// Blank entries are skipped and hold no place, so "40, ,60" lists two sizes. Row heights are
// parsed in the same way as widths; which axis they belong to is settled by the extent they are
// resolved against.
YGrid::TSizeList YGrid::aParseSizeList(const QString& strText)
{
    TSizeList aList;
    for (const QString& strPart : strText.split(QLatin1Char(','), Qt::SkipEmptyParts))
    {
        const QString strEntry = strPart.trimmed();
        if (!strEntry.isEmpty())
            aList.push_back(CAnchor::poFromText(CAnchor::eWidth, strEntry));
    }
    return aList;
}

void YGrid::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    YContainer::ParseClassAttributes(oAttributes);
    auto fnHas = [&](const char* sz) { return oAttributes.hasAttribute(QLatin1String(sz)); };
    auto fnValue = [&](const char* sz) { return oAttributes.value(QLatin1String(sz)).toString(); };
    if (fnHas("shadow"))
        m_poShadow = poImageSet(fnValue("shadow"), true);
    LookUpGridSet(*this, oAttributes, "background", m_poBackground, m_poBackgroundColor);
    LookUpGridSet(*this, oAttributes, "cellBackground", m_poCellBackground, m_poCellBackgroundColor);
    if (fnHas("borderColor"))
        m_poBorderColor = poColorSet(fnValue("borderColor"));
    if (fnHas("borderWidth"))
        ParseIntList(m_aiBorderWidths, fnValue("borderWidth"), true);
    // Text that is no unsigned number, such as "-3", gives 0, which bGridShape takes as a count to
    // be worked out. Larger numbers are capped at nMaxCount.
    for (const auto& [szName, pn] : {std::pair{"columns", &m_nColumns}, std::pair{"rows", &m_nRows}})
        if (fnHas(szName))
        {
            bool bOk = false;
            const unsigned n = fnValue(szName).trimmed().toUInt(&bOk, 10);
            *pn = bOk ? std::min(n, nMaxCount) : 0;
        }
    if (fnHas("columnWidths"))
        m_aColumnWidths = aParseSizeList(fnValue("columnWidths"));
    if (fnHas("rowHeights"))
        m_aRowHeights = aParseSizeList(fnValue("rowHeights"));
    if (fnHas("minColumnWidths"))
        m_aMinColumnWidths = aParseSizeList(fnValue("minColumnWidths"));
    if (fnHas("minRowHeights"))
        m_aMinRowHeights = aParseSizeList(fnValue("minRowHeights"));
    // 1 is the first column or row, -1 the last, and 0 stretches none; Layout turns the number
    // into an index.
    for (const auto& [szName, pi] :
         {std::pair{"stretchColumn", &m_iStretchColumn}, std::pair{"stretchRow", &m_iStretchRow}})
        if (fnHas(szName))
        {
            bool bOk = false;
            const int i = fnValue(szName).trimmed().toInt(&bOk);
            *pi = bOk ? i : 0;
        }
    if (fnHas("cellPadding"))
    {
        ParseIntList(m_aiCellPadding, fnValue("cellPadding"), true);
        // Padding is limited after parsing, since it enters plain int sums when the cells are
        // measured.
        for (int& i : m_aiCellPadding)
            i = std::clamp(i, -nMaxCellGap, nMaxCellGap);
    }
    if (fnHas("cellSpacing"))
    {
        const QStringList astrParts = fnValue("cellSpacing").split(QLatin1Char(','));
        int ai[2] = {0, 0};
        // One number sets both gaps, two set the horizontal and then the vertical one. More than
        // two parts, or a part that is no integer, leave the previous spacing untouched.
        bool bOk = astrParts.size() <= 2;
        for (int i = 0; bOk && i < int(astrParts.size()); ++i)
            ai[i] = astrParts[i].trimmed().toInt(&bOk);
        if (bOk)
        {
            m_nCellSpacingX = std::clamp(ai[0], -nMaxCellGap, nMaxCellGap);
            m_nCellSpacingY = std::clamp(astrParts.size() == 2 ? ai[1] : ai[0], -nMaxCellGap, nMaxCellGap);
        }
    }
}

// The columns and rows for n children in the inner size: as set, else as many as the widths
// or heights listed, else as many of the first one as fit; the other count follows from n
// (column-major when only the rows are known). False when nothing gives a count.
bool YGrid::bGridShape(int CW, int CH, size_t n, unsigned& C, unsigned& R, bool& bColumnMajor) const
{
    C = m_nColumns;
    R = m_nRows;
    if (C == 0 && R == 0)
    {
        // Only a list of two or more entries fixes the count. A single entry is a size to repeat,
        // and the number of cells is then found with nFitting.
        if (m_aColumnWidths.size() >= 2)
            C = unsigned(std::min<size_t>(m_aColumnWidths.size(), nMaxCount));
        if (m_aRowHeights.size() >= 2)
            R = unsigned(std::min<size_t>(m_aRowHeights.size(), nMaxCount));
        if (C == 0 && R == 0)
        {
            if (m_aColumnWidths.empty() && m_aRowHeights.empty())
                return false;
            // With one width and one height listed, the width decides and the rows follow from the
            // children.
            if (m_aColumnWidths.empty())
                R = nFitting(CH, iEvaluate(*m_aRowHeights.front(), CH), m_nCellSpacingY);
            else
                C = nFitting(CW, iEvaluate(*m_aColumnWidths.front(), CW), m_nCellSpacingX);
        }
    }
    if (C == 0)
    {
        // Rounded up so that each child finds a cell: 7 children in 3 rows need (7 + 2) / 3 = 3
        // columns. R cannot be 0 here, because both counts being 0 was dealt with above. The flag
        // is only ever set to true, so the caller has to clear it first.
        C = unsigned((n + R - 1) / R);
        bColumnMajor = true;
    }
    if (R == 0)
        R = unsigned((n + C - 1) / C);
    // After the cap, or with both counts given, there may be fewer cells than children; the loops
    // that fill the grid stop at whichever runs out first.
    C = std::min(C, nMaxCount);
    R = std::min(R, nMaxCount);
    return true;
}

// Finds the size each column and row needs and the fill order. Without visible children or a grid
// shape the size lists stay empty, and Layout then places nothing.
void YGrid::MeasureCells(const TYElementRect& rectInner, bool& bColumnMajor, std::vector<int>& aiWidths,
                         std::vector<int>& aiHeights)
{
    m_arectCells.clear();
    aiWidths.clear();
    aiHeights.clear();
    bColumnMajor = false;
    std::vector<std::shared_ptr<YElement>> apoVisible;
    // Children that are practically transparent take up no cell, and the next child moves into the
    // place. Layout must use the same threshold, or its indices would no longer match
    // m_arectCells.
    for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
        if (poChild->fOpacity() > 0.001f)
            apoVisible.push_back(poChild);
    const size_t n = apoVisible.size();
    if (n == 0)
        return;
    const int CW = iYRectWidth(rectInner);
    const int CH = iYRectHeight(rectInner);
    unsigned C = 0, R = 0;
    if (!bGridShape(CW, CH, n, C, R, bColumnMajor))
        return;
    // Nominal sizes are only the room offered to the children while measuring. The resulting
    // column is as wide as its minimum or its widest child, which may be less than the nominal
    // width.
    std::vector<int> aiNominalW = aiEvaluate(m_aColumnWidths, CW);
    std::vector<int> aiNominalH = aiEvaluate(m_aRowHeights, CH);
    std::vector<int> aiMinW = aiEvaluate(m_aMinColumnWidths, CW);
    std::vector<int> aiMinH = aiEvaluate(m_aMinRowHeights, CH);
    // Without listed widths the columns share what the gaps leave: a width of 100, 3 columns and a
    // spacing of 5 give (100 - 10) / 3 = 30. At least 1 is kept for a grid too small for its gaps.
    if (aiNominalW.empty())
        aiNominalW.push_back(std::max(1, iClampToInt(((long long)CW - ((long long)C - 1) * m_nCellSpacingX) / C)));
    if (aiNominalH.empty())
        aiNominalH.push_back(std::max(1, iClampToInt(((long long)CH - ((long long)R - 1) * m_nCellSpacingY) / R)));
    // The default minimum is the padding plus one pixel. With ordinary padding that is above 0,
    // which lets the column grow with its children.
    if (aiMinW.empty())
        aiMinW.push_back(m_aiCellPadding[0] + 1 + m_aiCellPadding[2]);
    if (aiMinH.empty())
        aiMinH.push_back(m_aiCellPadding[1] + 1 + m_aiCellPadding[3]);

    // Children on cells of nominal size, in the fill order.
    struct SPlaced
    {
        unsigned c, r;
    };
    std::vector<SPlaced> aPlaced;
    // One pair of loops serves both fill orders: the outer index is the column when filling by
    // columns, otherwise the row.
    const unsigned nOuter = bColumnMajor ? C : R;
    const unsigned nInner = bColumnMajor ? R : C;
    long long nOuterPos = bColumnMajor ? rectInner.vecMin.x : rectInner.vecMin.y;
    size_t i = 0;
    for (unsigned o = 0; o < nOuter && i < n; ++o)
    {
        long long nInnerPos = bColumnMajor ? rectInner.vecMin.y : rectInner.vecMin.x;
        const int iOuterSize = iEntry(bColumnMajor ? aiNominalW : aiNominalH, o);
        for (unsigned k = 0; k < nInner && i < n; ++k, ++i)
        {
            const unsigned c = bColumnMajor ? o : k;
            const unsigned r = bColumnMajor ? k : o;
            const int iInnerSize = iEntry(bColumnMajor ? aiNominalH : aiNominalW, k);
            const int x = iClampToInt(bColumnMajor ? nOuterPos : nInnerPos);
            const int y = iClampToInt(bColumnMajor ? nInnerPos : nOuterPos);
            const int w = bColumnMajor ? iOuterSize : iInnerSize;
            const int h = bColumnMajor ? iInnerSize : iOuterSize;
            const TYElementRect rectBox =
                oYRect(x + m_aiCellPadding[0], y + m_aiCellPadding[1], x + w - m_aiCellPadding[2],
                       y + h - m_aiCellPadding[3]);
            // The child computes its rect within the cell less the padding; adding the padding
            // again turns it into the cell size it needs. An invalid rect is stored unchanged, so
            // that the indices stay in step, and is skipped when the sizes are taken.
            TYElementRect rectCell = apoVisible[i]->oComputeRect(rectBox);
            if (bYRectValid(rectCell))
                rectCell = oGrownBy(rectCell, m_aiCellPadding);
            // Both lists grow together, so entry j of one belongs to entry j of the other.
            m_arectCells.push_back(rectCell);
            aPlaced.push_back({c, r});
            nInnerPos += (long long)iInnerSize + (bColumnMajor ? m_nCellSpacingY : m_nCellSpacingX);
        }
        nOuterPos += (long long)iOuterSize + (bColumnMajor ? m_nCellSpacingX : m_nCellSpacingY);
    }

    aiWidths.resize(C);
    aiHeights.resize(R);
    for (unsigned c = 0; c < C; ++c)
        aiWidths[c] = iEntry(aiMinW, c);
    for (unsigned r = 0; r < R; ++r)
        aiHeights[r] = iEntry(aiMinH, r);
    // A column or row whose minimum is 0 or less keeps it, whatever its children need.
    for (size_t j = 0; j < m_arectCells.size(); ++j)
    {
        const TYElementRect& rectCell = m_arectCells[j];
        if (!bYRectValid(rectCell))
            continue;
        // Each column ends at the largest need of its cells: from a minimum of 13, children
        // needing 40 and 55 make it 55.
        int& w = aiWidths[aPlaced[j].c];
        if (w > 0 && w < iYRectWidth(rectCell))
            w = iYRectWidth(rectCell);
        int& h = aiHeights[aPlaced[j].r];
        if (h > 0 && h < iYRectHeight(rectCell))
            h = iYRectHeight(rectCell);
    }
}

void YGrid::Layout(const TYElementRect& rectAvailable)
{
    m_rectLayout = rectAvailable;
    TYElementRect r = oShrunkBy(YElement::oComputeRect(rectAvailable), m_aiMargins);
    const int* p = m_aiPadding;
    const int W = iYRectWidth(r);
    const int H = iYRectHeight(r);
    bool bColumnMajor = false;
    std::vector<int> aiWidths, aiHeights;
    // Measured relative to the grid's own corner, so the content starts at the left and top
    // padding.
    MeasureCells(oYRect(p[0], p[1], W - p[2], H - p[3]), bColumnMajor, aiWidths, aiHeights);
    const long long nNeedW = nNeeded(aiWidths, m_nCellSpacingX);
    const long long nNeedH = nNeeded(aiHeights, m_nCellSpacingY);
    const long long nAvailW = (long long)W - p[0] - p[2];
    const long long nAvailH = (long long)H - p[1] - p[3];
    auto fnStretch = [](std::vector<int>& ai, int iStretch, long long nSurplus)
    {
        if (iStretch == 0)
            return;
        // Turns the number from the attribute into an index: among 3 columns, 1 gives 0 and -1
        // gives 2. A number beyond the columns, such as 5, changes nothing.
        const long long k = iStretch > 0 ? (long long)iStretch - 1 : (long long)ai.size() + iStretch;
        if (k >= 0 && k < (long long)ai.size())
            ai[size_t(k)] = iClampToInt(ai[size_t(k)] + nSurplus);
    };
    // Too little room grows the grid itself, while spare room goes entirely to the one stretched
    // column. With none chosen the columns keep their sizes and the rest stays empty.
    if (nNeedW > nAvailW)
        GrowAxis(r.vecMin.x, r.vecMax.x, nNeedW, p[0], p[2], bHasLeft(), bHasRight(), bHasCenterH());
    else if (nNeedW < nAvailW)
        fnStretch(aiWidths, m_iStretchColumn, nAvailW - nNeedW);
    if (nNeedH > nAvailH)
        GrowAxis(r.vecMin.y, r.vecMax.y, nNeedH, p[1], p[3], bHasTop(), bHasBottom(), bHasCenterV());
    else if (nNeedH < nAvailH)
        fnStretch(aiHeights, m_iStretchRow, nAvailH - nNeedH);
    // Compared before m_rect is overwritten, as OnRectChanged is told at the end whether the rect
    // differs.
    const bool bChanged = r != m_rect;
    m_rect = r;

    std::vector<std::shared_ptr<YElement>> apoVisible;
    for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
        if (poChild->fOpacity() > 0.001f)
            apoVisible.push_back(poChild);
    const size_t C = aiWidths.size();
    const size_t R = aiHeights.size();
    const size_t nOuter = bColumnMajor ? C : R;
    const size_t nInner = bColumnMajor ? R : C;
    // Starts at the padding even when the grid has grown to the left or upwards, since the cells
    // are relative to its corner and move along with it.
    long long nOuterPos = bColumnMajor ? p[0] : p[1];
    size_t i = 0;
    for (size_t o = 0; o < nOuter && i < apoVisible.size(); ++o)
    {
        long long nInnerPos = bColumnMajor ? p[1] : p[0];
        const int iOuterSize = bColumnMajor ? aiWidths[o] : aiHeights[o];
        for (size_t k = 0; k < nInner && i < apoVisible.size(); ++k, ++i)
        {
            const int iInnerSize = bColumnMajor ? aiHeights[k] : aiWidths[k];
            const int x = iClampToInt(bColumnMajor ? nOuterPos : nInnerPos);
            const int y = iClampToInt(bColumnMajor ? nInnerPos : nOuterPos);
            const TYElementRect rectCell = bColumnMajor ? oYRect(x, y, x + iOuterSize, y + iInnerSize)
                                                        : oYRect(x, y, x + iInnerSize, y + iOuterSize);
            // Replaces the measured rect with the full final cell, padding included, so cell
            // backgrounds fill whole columns and rows and not just the area around each child.
            if (i < m_arectCells.size())
                m_arectCells[i] = rectCell;
            apoVisible[i]->Layout(oShrunkBy(rectCell, m_aiCellPadding));
            nInnerPos += (long long)iInnerSize + (bColumnMajor ? m_nCellSpacingY : m_nCellSpacingX);
        }
        nOuterPos += (long long)iOuterSize + (bColumnMajor ? m_nCellSpacingX : m_nCellSpacingY);
    }
    OnRectChanged(bChanged);
}

void YGrid::PaintShadow(const TYElementRect& R)
{
    if (m_poShadow)
        DrawImageSet(*m_poShadow, R, eState());
}

void YGrid::Paint(const TYElementRect& R)
{
    const int iState = eState();
    if (m_poBackground)
        DrawImageSet(*m_poBackground, R, iState);
    else if (m_poBackgroundColor)
    {
        // FillRect applies the opacity once more: colour fills fade with its square.
        TYColor<float> clr = m_poBackgroundColor->clrGet(iState);
        clr.a *= fOpacity();
        FillRect(this, R, clr);
    }
    if (!m_poCellBackground && !m_poCellBackgroundColor)
        return;
    for (const TYElementRect& rectCell : m_arectCells)
    {
        if (!bYRectValid(rectCell))
            continue;
        // The stored cell is relative to the grid, so the corner of the rect being painted is
        // added.
        const TYElementRect rect = oYRectMoved(rectCell, R.vecMin.x, R.vecMin.y);
        if (m_poCellBackground)
            DrawImageSet(*m_poCellBackground, rect, iState);
        else
        {
            TYColor<float> clr = m_poCellBackgroundColor->clrGet(iState);
            clr.a *= fOpacity();
            FillRect(this, rect, clr);
        }
    }
}

void YGrid::PaintForeground(const TYElementRect& R)
{
    const int* b = m_aiBorderWidths;
    // A border needs a colour and at least one width other than 0; the widths are in the order
    // left, top, right and bottom.
    if (!m_poBorderColor || !(b[0] || b[1] || b[2] || b[3]))
        return;
    // FrameRect applies the opacity.
    FrameRect(R, m_poBorderColor->clrGet(eState()), b[0], b[1], b[2], b[3]);
}
