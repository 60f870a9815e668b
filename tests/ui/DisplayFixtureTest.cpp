// Display widgets as UI XML makes them: a progress bar bound to a variable, a spinner, an
// arrow, an info tooltip and a scroll bar from one fixture file, each its tag's class with
// its attributes, on screen.

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "UIHarness.h"
#include "WidgetFileTest.h"
#include "Widgets/Arrow.h"
#include "Widgets/BusySpinner.h"
#include "Widgets/InfoTooltip.h"
#include "Widgets/ProgressBar.h"
#include "Widgets/ScrollBar.h"

using namespace UITest;

namespace
{

class DisplayFixture : public CWidgetFileTest
{
protected:
    DisplayFixture() : CWidgetFileTest({}) {}
};

} // namespace

TEST_F(DisplayFixture, TagsAttributesAndScreen)
{
    YEnvironment::oGlobal().poVariable(QStringLiteral("DisplayFixtureProgress"), true)->SetValue(QStringLiteral("0.5"));
    YRootElement& oRoot = oMakeRoot(300, 200);
    oRoot.LoadUIFile(QStringLiteral("ui/display/Display.xml"), 0);
    oRoot.OnCreated();
    auto* poProgress = dynamic_cast<YProgressBar*>(oRoot.poFindByPath(QStringLiteral("Back.Progress")));
    auto* poSpinner = dynamic_cast<YBusySpinner*>(oRoot.poFindByPath(QStringLiteral("Back.Spinner")));
    auto* poArrow = dynamic_cast<YArrow*>(oRoot.poFindByPath(QStringLiteral("Back.Link")));
    auto* poInfo = dynamic_cast<YInfoTooltip*>(oRoot.poFindByPath(QStringLiteral("Back.Info")));
    auto* poBar = dynamic_cast<YScrollBar*>(oRoot.poFindByPath(QStringLiteral("Back.Bar")));
    ASSERT_TRUE(poProgress && poSpinner && poArrow && poInfo && poBar);
    EXPECT_EQ(poProgress->strClassName(), QStringLiteral("ProgressBar"));
    EXPECT_EQ(poSpinner->strClassName(), QStringLiteral("BusySpinner"));
    EXPECT_EQ(poArrow->strClassName(), QStringLiteral("Arrow"));
    EXPECT_EQ(poInfo->strClassName(), QStringLiteral("InfoTooltip"));
    EXPECT_EQ(poBar->strClassName(), QStringLiteral("ScrollBar"));
    // The bound bar starts at the variable's value.
    EXPECT_DOUBLE_EQ(poProgress->dProgress(), 0.5);
    EXPECT_FLOAT_EQ(poSpinner->m_fSpeed, 2.0f);
    EXPECT_EQ(poArrow->m_iDivideOffset, 50);
    EXPECT_EQ(poInfo->m_oPopup.m_strText, QStringLiteral("About this"));
    EXPECT_EQ(poInfo->m_oPopup.m_iWidth, 120);
    EXPECT_EQ(poBar->iNaturalWidth(), 1);

    const QImage o = oFrame(QStringLiteral("display-fixture"));
    // Split at 10 + 51.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(10, 10, 51, 10), Qt::green), 510);
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(61, 10, 50, 10), Qt::blue), 500);
    // The arrow's elbow column at 150 + 60, black from its start's row to its end's.
    EXPECT_GE(TestSupport::nCountPixels(o, QRect(210, 20, 1, 51), Qt::black), 49);
    EXPECT_GT(TestSupport::nCountPixels(o, QRect(255, 65, 10, 10), Qt::red, 60), 10);
    // A scroll bar with nothing to scroll shows nothing.
    EXPECT_EQ(TestSupport::nCountPixels(o, QRect(250, 120, 1, 60), Qt::green), 0);

    // The info tooltip opens on a click.
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 80));
    EXPECT_TRUE(poInfo->bHasOpenPopup());
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 80));
    EXPECT_FALSE(poInfo->bHasOpenPopup());
}
