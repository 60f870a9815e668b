// The grid cases as UI XML makes them: one fixture file with a grid per case, loaded through
// the loader into a root in a window; every child's rect against the table, and every child's
// colour on screen where the table puts it.

#include "UIHarness.h"
#include "WidgetFileTest.h"
#include "Widgets/Grid.h"
#include "Widgets/Panel.h"

using namespace UITest;

namespace
{

class GridFixture : public CWidgetFileTest
{
protected:
    GridFixture() : CWidgetFileTest({}) {}
};

struct SFixtureChild
{
    const char* szPath;
    int x, y, w, h;
    // Another child covers part of it on screen.
    bool bCovered = false;
};

} // namespace

TEST_F(GridFixture, ChildRectsAndColoursAsTheTableSays)
{
    YRootElement& oRoot = oMakeRoot(700, 440);
    oRoot.LoadUIFile(QStringLiteral("ui/grid/Grids.xml"), 0);
    oRoot.OnCreated();
    const SFixtureChild aTable[] = {
        // Three columns, spacing 5: two rows for six children, a third for the seventh.
        {"Columns.c0", 10, 10, 40, 30}, {"Columns.c1", 55, 10, 40, 30}, {"Columns.c2", 100, 10, 40, 30},
        {"Columns.c3", 10, 45, 40, 30}, {"Columns.c4", 55, 45, 40, 30}, {"Columns.c5", 100, 45, 40, 30},
        {"Columns.c6", 10, 80, 40, 30},
        // Two rows, five children: three columns filled column by column, each as wide as its
        // widest child.
        {"Rows.c0", 330, 10, 20, 30}, {"Rows.c1", 330, 40, 30, 30}, {"Rows.c2", 360, 10, 40, 30},
        {"Rows.c3", 360, 40, 50, 30}, {"Rows.c4", 410, 10, 60, 30},
        // Minimum widths 0 and 80 (spacing 10): the first column stays 0 wide, the second
        // takes its widest child (100).
        {"MinWidths.c0", 10, 150, 50, 30, true}, {"MinWidths.c1", 20, 150, 100, 30},
        {"MinWidths.c2", 10, 180, 50, 30, true}, {"MinWidths.c3", 20, 180, 60, 30},
        // Stretch column -1 takes the surplus; stretch column 5 of three none.
        {"Stretch.c0", 330, 150, 40, 30}, {"Stretch.c1", 370, 150, 40, 30}, {"Stretch.c2", 410, 150, 220, 30},
        {"StretchNone.c0", 10, 270, 40, 30}, {"StretchNone.c1", 50, 270, 40, 30},
        {"StretchNone.c2", 90, 270, 40, 30},
        // One column width of 100 in 350 with spacing 10: (350 - 100) / 110 + 1 = 3 columns.
        {"Fit.c0", 330, 270, 100, 20}, {"Fit.c1", 440, 270, 100, 20}, {"Fit.c2", 550, 270, 100, 20},
        {"Fit.c3", 330, 300, 100, 20},
        // The hidden second child takes no cell.
        {"Hidden.c0", 10, 350, 40, 30}, {"Hidden.c2", 50, 350, 40, 30}, {"Hidden.c3", 10, 380, 40, 30},
        // Columns that need more than the grid has: it grows to the right.
        {"Grow.c0", 330, 360, 50, 30}, {"Grow.c1", 380, 360, 50, 30}, {"Grow.c2", 430, 360, 51, 30},
    };
    const QImage o = oFrame(QStringLiteral("grid-fixture"));
    for (const SFixtureChild& c : aTable)
    {
        SCOPED_TRACE(c.szPath);
        auto* po = dynamic_cast<YPanel*>(oRoot.poFindByPath(QString::fromLatin1(c.szPath)));
        ASSERT_TRUE(po);
        const TYElementRect r = po->LocalToAbsoluteRect(oYRect(0, 0, iYRectWidth(po->oRect()), iYRectHeight(po->oRect())));
        EXPECT_EQ(r, oYRect(c.x, c.y, c.x + c.w, c.y + c.h));
        if (c.bCovered)
            continue;
        // The child's own colour fills exactly its rect.
        const QColor clr = o.pixelColor(c.x + c.w / 2, c.y + c.h / 2);
        EXPECT_EQ(TestSupport::nCountPixels(o, QRect(c.x, c.y, c.w, c.h), clr), c.w * c.h);
        EXPECT_EQ(TestSupport::oBoundingBox(o, clr), QRect(c.x, c.y, c.w, c.h));
    }
    auto* poHidden = oRoot.poFindByPath(QStringLiteral("Hidden.c1"));
    ASSERT_TRUE(poHidden);
    EXPECT_FALSE(bYRectValid(poHidden->oRect()));
    auto* poGrow = dynamic_cast<YGrid*>(oRoot.poFindByPath(QStringLiteral("Grow")));
    ASSERT_TRUE(poGrow);
    EXPECT_EQ(poGrow->oRect(), oYRect(330, 360, 481, 410));
    EXPECT_EQ(poGrow->strClassName(), QStringLiteral("Grid"));
}
