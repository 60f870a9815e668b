// Natural sizes of every widget class, from UI XML through the factories, and the rects that
// containers take from their content: a panel that expands between fixed edges, a grid that
// grows to its table, a floating scroll bar at its shift.

#include "ElementFactory.h"
#include "Style/ImageSet.h"
#include "UIHarness.h"
#include "Widgets/ScrollBar.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace UITest;

namespace
{

class NaturalSizes : public CRootTest
{
protected:
    // An image set "Frame" of a 20 x 10 image.
    void RegisterFrame()
    {
        QImage oImage(20, 10, QImage::Format_ARGB32);
        oImage.fill(Qt::gray);
        const QString strPath = m_oDir.filePath(QStringLiteral("frame.png"));
        ASSERT_TRUE(oImage.save(strPath, "PNG"));
        QXmlStreamReader oReader(QStringLiteral("<ImageSet name='Frame'><Default file='%1'/></ImageSet>").arg(strPath));
        oReader.readNextStartElement();
        YImageSet::TColorSets mapColorSets;
        auto po = YImageSet::poFromXml(oReader, mapColorSets);
        ASSERT_TRUE(po);
        m_pxRoot->RegisterImageSet(po);
    }
    QTemporaryDir m_oDir;
};

} // namespace

TEST_F(NaturalSizes, EveryWidgetClass)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    RegisterFrame();
    const struct
    {
        const char* szXml;
        int iWidth, iHeight;
    } aCases[] = {
        {"<Panel background='Frame'/>", 20, 10},
        {"<Panel/>", 0, 0},
        {"<Button background='Frame'/>", 20, 10},
        {"<Button/>", 0, 0},
        {"<Toggle background='Frame'/>", 20, 10},
        {"<TextBox padding='1,2,3,4'/>", 4, 6},
        {"<ScrollBar/>", 1, 0},
        {"<ScrollBar background='Frame'/>", 20, 0},
        {"<ScrollBar horizontal='true'/>", 0, 1},
        {"<ScrollBar horizontal='TRUE' background='Frame'/>", 0, 10},
        {"<ProgressBar/>", 0, 1},
        {"<ProgressBar empty='Frame'/>", 0, 10},
        {"<ProgressBar full='Frame' empty='#ffffff'/>", 0, 10},
        {"<BusySpinner animation='Frame'/>", 10, 10},
        {"<BusySpinner/>", 0, 0},
        {"<Arrow/>", 0, 0},
        {"<InfoTooltip/>", 0, 0},
        {"<Grid/>", 0, 0},
    };
    for (const auto& c : aCases)
    {
        const std::shared_ptr<YElement> po = YElement::CFactory::poCreateFromXml(QString::fromLatin1(c.szXml), &oRoot);
        ASSERT_TRUE(po) << c.szXml;
        EXPECT_EQ(po->iNaturalWidth(), c.iWidth) << c.szXml;
        EXPECT_EQ(po->iNaturalHeight(oRoot.oRect()), c.iHeight) << c.szXml;
    }
}

TEST_F(NaturalSizes, ContainerRects)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    const TYElementRect rectBox = oYRect(0, 0, 100, 100);
    const struct
    {
        const char* szName;
        const char* szXml;
        TYElementRect rect;
    } aCases[] = {
        {"panel between fixed edges keeps its width", "<Panel left='0' right='0' top='0' height='20'>"
                                                      "<Panel left='0' top='0' width='150' height='10'/></Panel>",
         oYRect(0, 0, 100, 20)},
        // autoExpand sizes both dimensions by the content even where the edges fix them; the
        // far edge stays.
        {"panel between fixed edges with autoExpand takes its content's size",
         "<Panel left='0' right='0' top='0' height='20' autoExpand='true'>"
         "<Panel left='0' top='0' width='150' height='10'/></Panel>",
         oYRect(-50, 0, 100, 10)},
        {"panel with only left grows to its content, paddings counted again",
         "<Panel left='5' top='0' height='20' padding='2'><Panel left='0' top='0' width='30' height='10'/></Panel>",
         oYRect(5, 0, 5 + 2 + 2 + (30 + 2 + 2 + 2), 20)},
        {"a child anchored right does not widen the panel",
         "<Panel left='5' top='0' height='20'><Panel right='0' top='0' width='300' height='10'/></Panel>",
         oYRect(5, 0, 100, 20)},
        {"grid whose columns fit keeps its rect",
         "<Grid left='0' top='0' height='20' columns='2'><Panel left='0' top='0' width='30' height='10'/>"
         "<Panel left='0' top='0' width='30' height='10'/></Grid>",
         oYRect(0, 0, 100, 20)},
        {"grid wider than its box grows by the excess and its paddings",
         "<Grid left='0' top='0' height='20' columns='2' padding='3' cellSpacing='4'>"
         "<Panel left='0' top='0' width='80' height='10'/><Panel left='0' top='0' width='80' height='10'/></Grid>",
         oYRect(0, 0, 3 + 80 + 4 + 80 + 3, 20)},
        {"grid anchored right grows to the left",
         "<Grid right='0' top='0' height='20' columns='2'><Panel left='0' top='0' width='80' height='10'/>"
         "<Panel left='0' top='0' width='80' height='10'/></Grid>",
         oYRect(100 - 160, 0, 100, 20)},
        {"grid of fixed width does not grow",
         "<Grid left='0' width='50' top='0' height='20' columns='2'><Panel left='0' top='0' width='80' height='10'/>"
         "<Panel left='0' top='0' width='80' height='10'/></Grid>",
         oYRect(0, 0, 50, 20)},
        {"grid grows downwards to its rows",
         "<Grid left='0' right='0' top='10' rows='2' columns='1'><Panel left='0' top='0' width='10' height='70'/>"
         "<Panel left='0' top='0' width='10' height='70'/></Grid>",
         oYRect(0, 10, 100, 150)},
    };
    for (const auto& c : aCases)
    {
        const std::shared_ptr<YElement> po = YElement::CFactory::poCreateFromXml(QString::fromLatin1(c.szXml), &oRoot);
        ASSERT_TRUE(po) << c.szName;
        EXPECT_EQ(po->oComputeRect(rectBox), c.rect) << c.szName;
    }

    // The floating copy of a bar lies at its shift, as long as its page.
    const auto poSource = std::dynamic_pointer_cast<YScrollBar>(YElement::CFactory::poCreateFromXml(
        QStringLiteral("<ScrollBar left='0' top='0' bottom='0' width='8'/>"), &oRoot));
    ASSERT_TRUE(poSource);
    YFloatingScrollBar oFloating(&oRoot, *poSource);
    oFloating.m_nShift = 10;
    oFloating.m_nPage = 50;
    EXPECT_EQ(oFloating.oComputeRect(rectBox), oYRect(0, 10, 8, 60));
    oFloating.m_bHorizontal = true;
    EXPECT_EQ(oFloating.oComputeRect(rectBox), oYRect(10, 0, 18, 100));
}
