// Natural sizes of every widget class, from UI XML through the factories, and the rects that
// containers take from their content: a panel that expands between fixed edges, a grid that
// grows to its table, a floating scroll bar at its shift.

#include "AssetManager.h"
#include "ElementFactory.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "UIHarness.h"
#include "Widgets/ScrollBar.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>

#include <cmath>

using namespace UITest;

namespace
{

// The vertical metrics of a TrueType file, read from its own tables: units per em ("head"),
// ascender and descender ("hhea").
struct SFontFileMetrics
{
    int iUnitsPerEM = 0;
    int iAscender = 0;
    int iDescender = 0;
};

SFontFileMetrics oReadFontFileMetrics(const QString& strPath)
{
    QFile oFile(strPath);
    if (!oFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray arr = oFile.readAll();
    const auto* p = reinterpret_cast<const uchar*>(arr.constData());
    auto fnU16 = [&](qsizetype i) { return i + 2 <= arr.size() ? int(qFromBigEndian<quint16>(p + i)) : 0; };
    auto fnS16 = [&](qsizetype i) { return i + 2 <= arr.size() ? int(qFromBigEndian<qint16>(p + i)) : 0; };
    SFontFileMetrics o;
    const int nTables = fnU16(4);
    for (int i = 0; i < nTables && 12 + 16 * (i + 1) <= arr.size(); ++i)
    {
        const qsizetype iRecord = 12 + 16 * i;
        const QByteArray arrTag = arr.mid(iRecord, 4);
        const qsizetype iOffset = qFromBigEndian<quint32>(p + iRecord + 8);
        if (arrTag == "head")
            o.iUnitsPerEM = fnU16(iOffset + 18);
        else if (arrTag == "hhea")
        {
            o.iAscender = fnS16(iOffset + 4);
            o.iDescender = fnS16(iOffset + 6);
        }
    }
    return o;
}

// Height of one line of text in a font of the given size at a UI scale, in logical pixels: the
// font's box (ascender to descender) at the device size, rounded up to whole device pixels,
// then taken back to logical pixels to the nearest.
int iLineHeightAt(const SFontFileMetrics& o, double dSize, double dScale)
{
    const double dDevice = std::ceil((o.iAscender - o.iDescender) * dSize * dScale / o.iUnitsPerEM);
    return int(std::floor(dDevice / dScale + 0.5));
}

class NaturalSizes : public CRootTest
{
protected:
    void SetUp() override
    {
        YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR));
    }
    void TearDown() override
    {
        CRootTest::TearDown();
        YAssetManager::oGetInstance().SetAssetFolder(QString());
    }
    // An image set of one gray image of the size.
    void RegisterImage(const char* szName, int iWidth, int iHeight)
    {
        QImage oImage(iWidth, iHeight, QImage::Format_ARGB32);
        oImage.fill(Qt::gray);
        const QString strPath = m_oDir.filePath(QLatin1String(szName) + QStringLiteral(".png"));
        ASSERT_TRUE(oImage.save(strPath, "PNG"));
        QXmlStreamReader oReader(QStringLiteral("<ImageSet name='%1'><Default file='%2'/></ImageSet>")
                                     .arg(QLatin1String(szName), strPath));
        oReader.readNextStartElement();
        YImageSet::TColorSets mapColorSets;
        auto po = YImageSet::poFromXml(oReader, mapColorSets);
        ASSERT_TRUE(po);
        m_pxRoot->RegisterImageSet(po);
    }
    QTemporaryDir m_oDir;
};

} // namespace

// At two UI scales: sizes from images do not change with the scale; the slider's text line is
// measured at the scale (13 px of the test font is 16 logical pixels high at scale 1 and 15 at
// scale 1.5).
TEST_F(NaturalSizes, EveryWidgetClass)
{
    const SFontFileMetrics oMetrics =
        oReadFontFileMetrics(QStringLiteral(PLEXA_TEST_DATA_DIR "/Fonts/DejaVuSans.ttf"));
    ASSERT_GT(oMetrics.iUnitsPerEM, 0);
    for (const auto& [szScale, dScale] : {std::pair{"1", 1.0}, std::pair{"1.5", 1.5}})
    {
        SCOPED_TRACE(szScale);
        m_pxRoot.reset();
        YRootElement& oRoot = oMakeRoot(200, 100, szScale);
        RegisterImage("Frame", 20, 10);
        RegisterImage("Tall", 6, 16);
        oRoot.RegisterFontSet(YFontSet::poFromXml(oAttributes({{"file", "DejaVuSans.ttf"}, {"size", "13"}})),
                              QStringLiteral("Body"));
        const int iDigit = iLineHeightAt(oMetrics, 13, dScale);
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
            // A label is a point whatever its text; its alignments place the text around it.
            {"<Label/>", 1, 1},
            {"<Label text='A wide label' font='Body'/>", 1, 1},
            {"<TextBox padding='1,2,3,4'/>", 4, 6},
            // Edit and combo boxes take their background's frame; the other looks do not count.
            {"<EditBox background='Frame' stepUp='Tall' stepDown='Tall' font='Body' text='Wide text'/>", 20,
             10},
            {"<EditBox font='Body' text='Wide text'/>", 0, 0},
            {"<ComboBox background='Frame' arrow='Tall' dropdownBackground='Tall' font='Body' text='Wide'/>",
             20, 10},
            {"<ComboBox arrow='Tall'/>", 0, 0},
            // A slider has no width of its own; its height is the tallest track or knob image (at
            // least 1), plus the marker, plus a line of its font.
            {"<Slider/>", 0, 1},
            {"<Slider empty='Frame'/>", 0, 10},
            {"<Slider empty='Frame' full='Tall'/>", 0, 16},
            {"<Slider knobForeground='Frame' knobBackground='Tall'/>", 0, 10},
            {"<Slider marker='Frame'/>", 0, 1 + 10},
            {"<Slider font='Body'/>", 0, 1 + iDigit},
            {"<Slider empty='Frame' knobForeground='Tall' marker='Frame' font='Body'/>", 0, 16 + 10 + iDigit},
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
            const std::shared_ptr<YElement> po =
                YElement::CFactory::poCreateFromXml(QString::fromLatin1(c.szXml), &oRoot);
            ASSERT_TRUE(po) << c.szXml;
            EXPECT_EQ(po->iNaturalWidth(), c.iWidth) << c.szXml;
            EXPECT_EQ(po->iNaturalHeight(oRoot.oRect()), c.iHeight) << c.szXml;
        }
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
