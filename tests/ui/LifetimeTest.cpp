// Elements that go while the process-wide pointers name them: hovered, pressed, captured and
// focused elements destroyed, then the pointer moves and clicks. Run under AddressSanitizer
// by the sanitizer build, a freed element reached would be reported.

#include "UIHarness.h"

using namespace UITest;

namespace
{

class ElementLifetime : public CRootTest
{
protected:
    void Click(int x, int y)
    {
        QTest::mouseMove(poWindow(), QPoint(x, y));
        QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
};

QXmlStreamAttributes oLifetimeBox(const char* szLeft)
{
    return oAttributes({{"left", szLeft}, {"top", "10"}, {"width", "50"}, {"height", "50"}, {"tooltip", "tip"}});
}

} // namespace

TEST_F(ElementLifetime, DestroyedElementsLeaveNoPointers)
{
    oMakeRoot(300, 200);
    auto poPanel = poAdd(*m_pxRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"width", "200"}, {"height", "100"}}));
    auto poHovered = poAdd(*poPanel, oLifetimeBox("10"));
    auto poCaptured = poAdd(*poPanel, oLifetimeBox("100"));
    poCaptured->m_bCaptures = true;
    oFrame(QStringLiteral("lifetime"));

    // Hovered and pressed: the pointer rests on it, the left button is down.
    QTest::mouseMove(poWindow(), QPoint(20, 20));
    EXPECT_EQ(m_pxRoot->oInput().poHovered, poHovered.get());
    EXPECT_EQ(m_pxRoot->poTooltipCandidate(), poHovered.get());
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(m_pxRoot->oInput().poPressed, poHovered.get());
    m_pxRoot->oInput().poFocused = poHovered.get();
    poPanel->RemoveChild(poHovered);
    poHovered.reset();
    EXPECT_EQ(m_pxRoot->oInput().poHovered, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poPressed, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
    EXPECT_EQ(m_pxRoot->poTooltipCandidate(), nullptr);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    Click(25, 25);
    QTest::keyClick(m_pxRoot.get(), Qt::Key_Tab);

    // Captured: the element holds the pointer when its parent goes with it.
    Click(110, 20);
    QTest::mouseMove(poWindow(), QPoint(110, 20));
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 20));
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, poCaptured.get());
    poCaptured.reset();
    m_pxRoot->RemoveChild(poPanel);
    poPanel.reset();
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poHovered, nullptr);
    QTest::mouseMove(poWindow(), QPoint(120, 30));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 30));
    Click(130, 30);
    // Moves find the new element under the pointer although the last one went.
    EXPECT_EQ(m_pxRoot->oInput().poHovered, m_pxRoot.get());
    oFrame(QStringLiteral("lifetime-after"));
}

// An element destroyed while the tree is whole, not only removed, clears the pointers too.
TEST_F(ElementLifetime, DestructorClearsPointers)
{
    oMakeRoot(300, 200);
    auto poBox = std::make_shared<CBox>(m_pxRoot.get(), oAttributes({{"focused", "true"}}));
    m_pxRoot->oInput().poCaptured = poBox.get();
    m_pxRoot->oInput().poPressed = poBox.get();
    m_pxRoot->oInput().poHovered = poBox.get();
    EXPECT_EQ(m_pxRoot->oInput().poFocused, poBox.get());
    poBox.reset();
    EXPECT_EQ(m_pxRoot->oInput().poCaptured, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poPressed, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poHovered, nullptr);
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
    QTest::mouseMove(poWindow(), QPoint(50, 50));
    EXPECT_EQ(m_pxRoot->oInput().poHovered, m_pxRoot.get());
}
