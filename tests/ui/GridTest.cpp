// Grids: the shape of the table from counts, size lists and fitting; fill orders; minimum
// sizes; children's sizes; stretch; hidden children; growth by anchors; the grid's own rect;
// and a screenshot in which every child's fill lies where the table says.

#include "UIHarness.h"

#include "Widgets/Grid.h"

using namespace UITest;

namespace
{

// Adds YGrid elements with CBox children to a root, draws a frame, and compares the rects and
// pixels that come out with numbers worked out by hand. The helpers turn name and value pairs into
// XML attributes, give the children distinct colours and shift cell positions into root
// coordinates. Placement is read after oFrame, while the later checks call oComputeRect,
// MeasureCells and the attribute parsers directly. The table-driven tests share one root between
// their cases, so a grid is removed once its case is checked.
class Grids : public CRootTest
{
};

// One row of the table. aChildren and aExpected run in parallel, so a hidden child still needs its
// entry: an invalid rect such as (0, 0, -1, -1), which makes the loop check painting instead of
// position.
struct SGridCase
{
    const char* szName;
    std::vector<std::pair<const char*, const char*>> aGridAttributes;
    // Child sizes ("" fills its cell); a child of width "hidden" is added invisible.
    std::vector<std::pair<const char*, const char*>> aChildren;
    // Expected child rects in root coordinates, in child order (hidden children: none).
    std::vector<TYElementRect> aExpected;
};

// Pairs are appended in the order given and a repeated name is not filtered out, so callers keep
// the names within one list unique.
std::shared_ptr<YGrid> poMakeGrid(YElement& oParent, const std::vector<std::pair<const char*, const char*>>& aPairs)
{
    QXmlStreamAttributes o;
    for (const auto& oPair : aPairs)
        o.append(QString::fromUtf8(oPair.first), QString::fromUtf8(oPair.second));
    return poAdd<YGrid>(oParent, o);
}

// Steps the hue by 47 degrees, so the seven children of the screenshot get 0, 47, 94, 141, 188,
// 235 and 282. Full saturation and value keep them apart from white and grey, and none equals the
// pure blue (240) of the border, which lets pixels be counted by exact colour.
QColor clrGridChild(size_t i)
{
    return QColor::fromHsv(int(i * 47 % 360), 255, 255);
}

// Takes a position relative to the grid and adds the 10 that the table's grids have as left and
// top: oAt(45, 0, 40, 30) is the rect from (55, 10) to (95, 40).
TYElementRect oAt(int x, int y, int w, int h)
{
    return oYRect(10 + x, 10 + y, 10 + x + w, 10 + y + h);
}

} // namespace

// The cases of one table: grid attributes, child sizes, and where each child ends up.
TEST_F(Grids, TableOfChildRects)
{
    // Left and top must agree with the offset in oAt. The width is what stretching shares out:
    // three columns of 40 leave 300 - 120 = 180, so the stretched last column becomes 40 + 180 =
    // 220 wide.
    const std::vector<std::pair<const char*, const char*>> aBox = {{"left", "10"}, {"top", "10"}, {"width", "300"},
                                                                   {"height", "200"}};
    // Works on a copy of the box, so cases do not affect each other. A case that needs another
    // grid size lists its four box attributes itself instead of calling this.
    auto fnGrid = [&](std::vector<std::pair<const char*, const char*>> aMore)
    {
        std::vector<std::pair<const char*, const char*>> a = aBox;
        a.insert(a.end(), aMore.begin(), aMore.end());
        return a;
    };
    const std::pair<const char*, const char*> o40 = {"40", "30"};
    // The percent case needs two passes. The nominal cell is 300 / 2 = 150 wide and 50% of 200 =
    // 100 high, so the first child measures 75 and the second 150, which become the column widths.
    // Placing then takes the percentage again, of the final cell: 50% of 75 is 37.5, rounded to
    // 38. In the stretch cases a positive index counts from 1: stretchColumn 2 widens the second
    // column to 40 + 220 = 260.
    const std::vector<SGridCase> aCases = {
        {"three columns, six children: two rows by row",
         fnGrid({{"columns", "3"}, {"cellSpacing", "5"}}),
         {o40, o40, o40, o40, o40, o40},
         {oAt(0, 0, 40, 30), oAt(45, 0, 40, 30), oAt(90, 0, 40, 30), oAt(0, 35, 40, 30), oAt(45, 35, 40, 30),
          oAt(90, 35, 40, 30)}},
        {"three columns, a seventh child opens a third row",
         fnGrid({{"columns", "3"}, {"cellSpacing", "5"}}),
         {o40, o40, o40, o40, o40, o40, o40},
         {oAt(0, 0, 40, 30), oAt(45, 0, 40, 30), oAt(90, 0, 40, 30), oAt(0, 35, 40, 30), oAt(45, 35, 40, 30),
          oAt(90, 35, 40, 30), oAt(0, 70, 40, 30)}},
        {"two rows, five children: three columns by column, each cell sizing its own column",
         fnGrid({{"rows", "2"}}),
         {{"20", "30"}, {"30", "30"}, {"40", "30"}, {"50", "30"}, {"60", "30"}},
         {oAt(0, 0, 20, 30), oAt(0, 30, 30, 30), oAt(30, 0, 40, 30), oAt(30, 30, 50, 30), oAt(80, 0, 60, 30)}},
        {"minimum widths 0 and 80: the first column stays 0, the second takes its widest child",
         fnGrid({{"columns", "2"}, {"minColumnWidths", "0, 80"}, {"cellSpacing", "10,0"}}),
         {{"50", "30"}, {"100", "30"}, {"50", "30"}, {"60", "30"}},
         {oAt(0, 0, 50, 30), oAt(10, 0, 100, 30), oAt(0, 30, 50, 30), oAt(10, 30, 60, 30)}},
        {"minimum width 80 holds against narrow children",
         fnGrid({{"columns", "2"}, {"minColumnWidths", "20,80"}}),
         {o40, o40},
         {oAt(0, 0, 40, 30), oAt(40, 0, 40, 30)}},
        {"stretch column -1 takes the surplus",
         fnGrid({{"columns", "3"}, {"columnWidths", "40"}, {"rowHeights", "30"}, {"stretchColumn", "-1"}}),
         {{"", ""}, {"", ""}, {"", ""}},
         {oAt(0, 0, 40, 30), oAt(40, 0, 40, 30), oAt(80, 0, 220, 30)}},
        {"stretch column 5 of three stretches nothing",
         fnGrid({{"columns", "3"}, {"columnWidths", "40"}, {"rowHeights", "30"}, {"stretchColumn", "5"}}),
         {{"", ""}, {"", ""}, {"", ""}},
         {oAt(0, 0, 40, 30), oAt(40, 0, 40, 30), oAt(80, 0, 40, 30)}},
        {"stretch row 1 and column 2",
         fnGrid({{"columns", "2"}, {"columnWidths", "40"}, {"rowHeights", "30"}, {"stretchColumn", "2"},
                 {"stretchRow", "1"}}),
         {{"", ""}, {"", ""}},
         {oAt(0, 0, 40, 200), oAt(40, 0, 260, 200)}},
        {"one column width of 100 in 350 with spacing 10: three columns",
         {{"left", "10"}, {"top", "10"}, {"width", "350"}, {"height", "200"}, {"columnWidths", "100"},
          {"rowHeights", "20"}, {"cellSpacing", "10"}},
         {{"", ""}, {"", ""}, {"", ""}, {"", ""}},
         {oAt(0, 0, 100, 20), oAt(110, 0, 100, 20), oAt(220, 0, 100, 20), oAt(0, 30, 100, 20)}},
        {"percent sizes: the nominal cell measures, the final cell places",
         fnGrid({{"columns", "2"}, {"rowHeights", "50%"}}),
         {{"50%", "50%"}, {"100%", "100%"}},
         {oAt(0, 0, 38, 50), oAt(75, 0, 150, 100)}},
        {"a hidden child takes no cell",
         fnGrid({{"columns", "2"}}),
         {o40, {"hidden", ""}, o40, o40},
         {oAt(0, 0, 40, 30), oYRect(0, 0, -1, -1), oAt(40, 0, 40, 30), oAt(0, 30, 40, 30)}},
        {"four columns in a content width of 2: nominal widths of 1",
         {{"left", "10"}, {"top", "10"}, {"width", "2"}, {"height", "10"}, {"columns", "4"}, {"rowHeights", "10"}},
         {{"", ""}, {"", ""}, {"", ""}, {"", ""}},
         {oAt(0, 0, 1, 10), oAt(1, 0, 1, 10), oAt(2, 0, 1, 10), oAt(3, 0, 1, 10)}},
        {"a single column width of 0 without spacing: one column",
         fnGrid({{"columnWidths", "0"}, {"rowHeights", "30"}}),
         {o40, o40},
         {oAt(0, 0, 40, 30), oAt(0, 30, 40, 30)}},
    };
    YRootElement& oRoot = oMakeRoot(400, 260);
    for (const SGridCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        auto poGrid = poMakeGrid(oRoot, c.aGridAttributes);
        std::vector<std::shared_ptr<CBox>> apoChildren;
        for (size_t i = 0; i < c.aChildren.size(); ++i)
        {
            const auto& [szWidth, szHeight] = c.aChildren[i];
            // Compared as a std::string because comparing the const char pointers would test
            // addresses, not text.
            const bool bHidden = std::string(szWidth) == "hidden";
            QXmlStreamAttributes o;
            // An empty width leaves the attributes without any position or size, which is what
            // lets the child fill its cell.
            if (!bHidden && *szWidth)
                o = oBoxAt("0", "0", szWidth, szHeight);
            // Opacity 0 is how a child is made invisible here; it stays in the grid's child list,
            // so the layout itself has to pass over it.
            if (bHidden)
                o.append(QStringLiteral("opacity"), QStringLiteral("0"));
            apoChildren.push_back(poAdd(*poGrid, o, clrGridChild(i)));
        }
        // The rects below are the result of the layout done for this frame, so it has to come
        // before they are read.
        const QImage oImage = oFrame(QStringLiteral("grid-table"));
        // Fatal, because the loop below indexes aExpected with the child's index and would run
        // past its end if a case listed too few rects.
        ASSERT_EQ(apoChildren.size(), c.aExpected.size());
        for (size_t i = 0; i < apoChildren.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "child " << i);
            // A hidden child has no position worth comparing; that it was never painted is the
            // observable result.
            if (!bYRectValid(c.aExpected[i]))
            {
                EXPECT_EQ(apoChildren[i]->m_nPaints, 0);
                continue;
            }
            // The child's own rect is moved to the origin first, since LocalToAbsoluteRect expects
            // coordinates inside the child. The result includes the grid's position and so can be
            // compared with oAt.
            EXPECT_EQ(apoChildren[i]->LocalToAbsoluteRect(oYRect(0, 0, iYRectWidth(apoChildren[i]->oRect()),
                                                                 iYRectHeight(apoChildren[i]->oRect()))),
                      c.aExpected[i]);
        }
        // The cases put their grids at the same place in one root, so a grid left behind would be
        // laid out and drawn along with the next one.
        oRoot.RemoveChild(poGrid);
    }
}

// One grid on screen: every child's fill lies where the table says, each cell background
// where its cell is, and the border around the grid.
TEST_F(Grids, ScreenshotMatchesTable)
{
    YRootElement& oRoot = oMakeRoot(300, 200);
    auto poGrid = poMakeGrid(oRoot, {{"left", "10"}, {"top", "10"}, {"width", "200"}, {"height", "150"},
                                     {"columns", "3"}, {"cellSpacing", "10"}, {"cellPadding", "2"},
                                     {"padding", "5"}, {"background", "#202020"}, {"cellBackground", "#ffffff"},
                                     {"borderColor", "#0000ff"}, {"borderWidth", "1"}});
    // Seven children in three columns fill two rows and one cell of a third, which leaves empty
    // positions for the last check of this test.
    std::vector<std::shared_ptr<CBox>> apo;
    for (size_t i = 0; i < 7; ++i)
        apo.push_back(poAdd(*poGrid, oBoxAt("0", "0", "30", "20"), clrGridChild(i)));
    const QImage o = oFrame(QStringLiteral("grid-screenshot"));
    // Cells 34 x 24 (child plus padding), 10 apart, from the padding at 5.
    for (size_t i = 0; i < apo.size(); ++i)
    {
        // Columns fill first: child 4 is column 1, row 1, so its fill starts at x = 10 + 5 + 44 +
        // 2 = 61 and y = 10 + 5 + 34 + 2 = 51. The steps 44 and 34 are the cell size plus the
        // spacing of 10.
        const int c = int(i % 3), r = int(i / 3);
        const QRect oChild(10 + 5 + c * 44 + 2, 10 + 5 + r * 34 + 2, 30, 20);
        EXPECT_EQ(TestSupport::nCountPixels(o, oChild, clrGridChild(i)), 30 * 20) << "child " << i;
        // The cell's padding ring shows the cell background.
        EXPECT_EQ(TestSupport::nCountPixels(o, QRect(oChild.x() - 2, oChild.y() - 2, 34, 2), Qt::white), 68);
    }
    // Between the cells the grid's own background; the border at the grid's edge.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(10 + 5 + 34, 20, 10, 100), QColor(0x20, 0x20, 0x20)), 1000);
    // The border lies inside the grid's rect: the top line covers x 10 to 209, and the right line
    // below is at x = 10 + 200 - 1 = 209.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(10, 10, 200, 1), Qt::blue), 200);
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(209, 10, 1, 150), Qt::blue), 150);
    // Only the placed cells have a cell background: 7 cells, no eighth.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(10 + 5 + 44, 10 + 5 + 68, 34, 24), Qt::white), 0);
}

// A grid too small for its table grows as it is anchored (layout), and its own rect grows
// unless its size is fixed; a grid whose table fits keeps its rect.
TEST_F(Grids, GrowthByAnchors)
{
    // iLeft and iRight are the x edges expected after layout, in root coordinates. In the centred
    // case 100 wide means 150 to 250; the missing 51 pixels split into 25 on the left and 26 on
    // the right, giving 125 and 276.
    struct SCase
    {
        const char* szName;
        std::vector<std::pair<const char*, const char*>> aPosition;
        int iLeft, iRight;
    };
    // The columns need 50 + 50 + 51 = 151 pixels.
    const SCase aCases[] = {
        {"left only grows right", {{"left", "10"}, {"width", "100"}}, 10, 161},
        {"right only grows left", {{"right", "10"}, {"width", "100"}}, 390 - 151, 390},
        {"centre only grows both ways, the odd pixel right", {{"centerh", "200"}, {"width", "100"}}, 125, 276},
        {"left and right do not grow", {{"left", "10"}, {"right", "290"}}, 10, 110},
        {"centre and left do not grow", {{"left", "150"}, {"centerh", "200"}}, 150, 250},
        {"a table that fits keeps the rect", {{"left", "10"}, {"width", "300"}}, 10, 310},
    };
    YRootElement& oRoot = oMakeRoot(400, 100);
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        // Copied because the case is const. Only the horizontal anchors differ between cases; top,
        // height and the column count are the same for the whole table.
        auto a = c.aPosition;
        a.insert(a.end(), {{"top", "0"}, {"height", "50"}, {"columns", "3"}});
        auto poGrid = poMakeGrid(oRoot, a);
        for (const char* sz : {"50", "50", "51"})
            poAdd(*poGrid, oBoxAt("0", "0", sz, "30"));
        oFrame(QStringLiteral("grid-growth"));
        // Growth shows even though most cases fix the width at 100: layout widens the rect of the
        // placed grid, unlike oComputeRect further down, which keeps a fixed width.
        EXPECT_EQ(poGrid->oRect().vecMin.x, c.iLeft);
        EXPECT_EQ(poGrid->oRect().vecMax.x, c.iRight);
        oRoot.RemoveChild(poGrid);
    }

    // The grid's own rect (what a parent sizes it by) grows when its width is not fixed:
    // by the excess plus the paddings; a fixed width stays.
    auto poFree = poMakeGrid(oRoot, {{"left", "10"}, {"top", "0"}, {"height", "50"}, {"columns", "2"},
                                     {"padding", "3"}, {"cellSpacing", "4"}, {"margins", "1"}});
    for (int i = 0; i < 2; ++i)
        poAdd(*poFree, oBoxAt("0", "0", "500", "20"));
    // Asks for the rect directly, without a frame. The parent is only 100 wide, so the result also
    // shows that growth is not cut off at the parent's edge.
    const TYElementRect r = poFree->oComputeRect(oYRect(0, 0, 100, 100));
    // Margins 1: x0 = 11 (grown back to 10); content 3 + 500 + 4 + 500 + 3.
    EXPECT_EQ(r.vecMin.x, 10);
    // The table needs 500 + 4 + 500 = 1004, with paddings 1010. From 11 that ends at 1021, and the
    // margin of 1 brings the edge to 1022.
    EXPECT_EQ(r.vecMax.x, 11 + 3 + 1004 + 3 + 1);
    auto poFixed = poMakeGrid(oRoot, {{"left", "10"}, {"top", "0"}, {"width", "80"}, {"height", "50"},
                                      {"columns", "2"}});
    for (int i = 0; i < 2; ++i)
        poAdd(*poFixed, oBoxAt("0", "0", "500", "20"));
    // The columns need 1000, but the explicit width of 80 wins.
    EXPECT_EQ(iYRectWidth(poFixed->oComputeRect(oYRect(0, 0, 100, 100))), 80);
    auto poCentred = poMakeGrid(oRoot, {{"centerh", "15"}, {"top", "0"}, {"height", "50"}, {"columns", "1"}});
    poAdd(*poCentred, oBoxAt("0", "0", "41", "20"));
    const TYElementRect rCentred = poCentred->oComputeRect(oYRect(0, 0, 30, 100));
    EXPECT_EQ(iYRectWidth(rCentred), 41);
    // A width of 41 is odd, so with whole pixels the centre must fall half a pixel beside 15; the
    // tolerance leaves open to which side.
    EXPECT_NEAR((rCentred.vecMin.x + rCentred.vecMax.x) / 2.0, 15.0, 1.0);
}

// Parsing the attributes again (a style change) replaces the size lists; spacing rules;
// counts stay bounded; no child or no table information places nothing.
TEST_F(Grids, AttributesAndDegenerateTables)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    const QXmlStreamAttributes o =
        oAttributes({{"columnWidths", "10, ,20%,"}, {"rowHeights", "5"}, {"minColumnWidths", "1,2,3"},
                     {"minRowHeights", "100:4, 7"}, {"cellSpacing", "3"}, {"columns", "99999999"}});
    auto poGrid = poAdd<YGrid>(oRoot, o);
    // The lists must be rebuilt, not appended to: the same text parsed twice still gives two
    // column widths, not four. Blank entries, as in "10, ,20%,", are dropped.
    poGrid->ParseCommonAttributes(o);
    EXPECT_EQ(poGrid->m_aColumnWidths.size(), 2u);
    EXPECT_EQ(poGrid->m_aRowHeights.size(), 1u);
    EXPECT_EQ(poGrid->m_aMinColumnWidths.size(), 3u);
    EXPECT_EQ(poGrid->m_aMinRowHeights.size(), 2u);
    // The requested 99999999 columns are capped, which bounds the work a table can ask for.
    EXPECT_EQ(poGrid->m_nColumns, YGrid::nMaxCount);
    EXPECT_EQ(poGrid->m_nCellSpacingX, 3);
    EXPECT_EQ(poGrid->m_nCellSpacingY, 3);
    // The order of these entries matters, as they are parsed into the same grid. "x" and "1,2,3"
    // are rejected and must leave the 4 and 6 of the first entry standing; a single number sets
    // both directions.
    const struct
    {
        const char* szText;
        int x, y;
    } aSpacing[] = {{"4, 6", 4, 6}, {"x", 4, 6}, {"1,2,3", 4, 6}, {" 8 ", 8, 8}};
    for (const auto& c : aSpacing)
    {
        poGrid->ParseClassAttributes(oAttributes({{"cellSpacing", c.szText}}));
        EXPECT_EQ(poGrid->m_nCellSpacingX, c.x) << c.szText;
        EXPECT_EQ(poGrid->m_nCellSpacingY, c.y) << c.szText;
    }
    // Gaps are limited in both directions, so negative spacing stays possible down to
    // -nMaxCellGap, and sums over cells start from bounded numbers.
    poGrid->ParseClassAttributes(oAttributes({{"cellSpacing", "2147483647,-2147483647"}, {"cellPadding", "2147483647"}}));
    EXPECT_EQ(poGrid->m_nCellSpacingX, YGrid::nMaxCellGap);
    EXPECT_EQ(poGrid->m_nCellSpacingY, -YGrid::nMaxCellGap);
    EXPECT_EQ(poGrid->m_aiCellPadding[2], YGrid::nMaxCellGap);
    // Puts ordinary gaps back, since this grid is still in the root when the frame below is drawn.
    poGrid->ParseClassAttributes(oAttributes({{"cellSpacing", "8"}, {"cellPadding", "0"}}));
    // An unreadable or negative count becomes 0, whereas a stretch index is stored as given, even
    // when negative.
    poGrid->ParseClassAttributes(oAttributes({{"columns", "x"}, {"rows", "-1"}, {"stretchColumn", "-2"}}));
    EXPECT_EQ(poGrid->m_nColumns, 0u);
    EXPECT_EQ(poGrid->m_nRows, 0u);
    EXPECT_EQ(poGrid->m_iStretchColumn, -2);

    // No table information, or no visible child: nothing placed, no child laid out.
    auto poEmpty = poAdd<YGrid>(oRoot, oBoxAt("0", "0", "100", "100"));
    // The child has a valid size of its own, so its invalid rect below comes from the grid not
    // placing it.
    auto poChild = poAdd(*poEmpty, oBoxAt("0", "0", "10", "10"));
    oFrame(QStringLiteral("grid-empty"));
    EXPECT_TRUE(poEmpty->m_arectCells.empty());
    EXPECT_FALSE(bYRectValid(poChild->oRect()));
    // Starts as true so that the final check proves MeasureCells wrote to it.
    bool bColumnMajor = true;
    std::vector<int> aiW, aiH;
    // Now there is a column count but no visible child, the other way to end up with an empty
    // table.
    poEmpty->ParseClassAttributes(oAttributes({{"columns", "2"}}));
    poChild->SetOpacity(0.0f);
    poEmpty->MeasureCells(oYRect(0, 0, 100, 100), bColumnMajor, aiW, aiH);
    EXPECT_TRUE(aiW.empty());
    EXPECT_TRUE(aiH.empty());
    EXPECT_FALSE(bColumnMajor);
}
