#pragma once

// A container that places its visible children one per cell of a table. The table's shape
// comes from fixed counts, from lists of column widths and row heights, or from how many
// cells of one size fit; the final column widths and row heights come from minimum sizes
// and from what the children take in their cells. A grid too small for its table grows as
// it is anchored; one too large gives the surplus to one stretch column and row.

#include "ElementPosition.h"
#include "Widgets/Container.h"
#include "Widgets/WidgetFactory.h"

#include <memory>
#include <vector>

class YGrid : public YContainer
{
public:
    using CFactory = TYWidgetFactory<YGrid>;

    using TSizeList = std::vector<std::shared_ptr<CAnchor>>;

    // Column and row counts are kept at most this large, whatever the attributes say.
    static constexpr unsigned nMaxCount = 4096;
    // Cell paddings and spacings are kept within this many pixels either way, so that cell
    // edges stay in the integer range.
    static constexpr int nMaxCellGap = 1000000;

    YGrid(YElement* poParent, const QXmlStreamAttributes& oAttributes);

    // Grows from the table like the layout, unless the position fixes the dimension.
    TYElementRect oComputeRect(const TYElementRect& rectAvailable) override;
    void Layout(const TYElementRect& rectAvailable) override;
    void PaintShadow(const TYElementRect& rectAbsolute) override;
    void ParseClassAttributes(const QXmlStreamAttributes& oAttributes) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void PaintForeground(const TYElementRect& rectAbsolute) override;

    // Measures the table in the inner box (the grid's content box in its own coordinates):
    // the fill order (column by column when true), the column widths and the row heights
    // (one per column and row), and the measured cell rects of the placed children.
    void MeasureCells(const TYElementRect& rectInner, bool& bColumnMajor, std::vector<int>& aiWidths,
                      std::vector<int>& aiHeights);
    bool bGridShape(int CW, int CH, size_t n, unsigned& C, unsigned& R, bool& bColumnMajor) const;
    // A comma-separated list of size specifications; empty parts are dropped.
    static TSizeList aParseSizeList(const QString& strText);

    std::shared_ptr<YImageSet> m_poShadow;
    std::shared_ptr<YImageSet> m_poBackground;
    std::shared_ptr<YColorSet> m_poBackgroundColor;
    std::shared_ptr<YImageSet> m_poCellBackground;
    std::shared_ptr<YColorSet> m_poCellBackgroundColor;
    std::shared_ptr<YColorSet> m_poBorderColor;
    int m_aiBorderWidths[4] = {1, 1, 1, 1};
    unsigned m_nColumns = 0;
    unsigned m_nRows = 0;
    TSizeList m_aColumnWidths;
    TSizeList m_aRowHeights;
    TSizeList m_aMinColumnWidths;
    TSizeList m_aMinRowHeights;
    // 0: none; n > 0: the n-th from 1; n < 0: from the end, -1 the last.
    int m_iStretchColumn = 0;
    int m_iStretchRow = 0;
    int m_aiCellPadding[4] = {0, 0, 0, 0};
    int m_nCellSpacingX = 0;
    int m_nCellSpacingY = 0;
    // One per placed child in placement order, in the grid's own coordinates.
    std::vector<TYElementRect> m_arectCells;
};
