// Labels, text boxes and captions: line breaks, variable binding, the "SetText" command,
// layout requests, shortening, natural sizes and where text and captions are drawn.

#include "AssetManager.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Style/FontSet.h"
#include "UIHarness.h"
#include "Widgets/Label.h"
#include "Widgets/LabelledElement.h"

using namespace UITest;

namespace
{

// A root with the test font registered as "Body" (DejaVu Sans, 20).
class Labels : public CRootTest
{
protected:
    void SetUp() override { YAssetManager::oGetInstance().SetAssetFolder(QStringLiteral(PLEXA_TEST_DATA_DIR)); }
    void TearDown() override
    {
        CRootTest::TearDown();
        YAssetManager::oGetInstance().SetAssetFolder(QString());
    }
    YRootElement& oMakeTextRoot(int iWidth, int iHeight)
    {
        YRootElement& oRoot = oMakeRoot(iWidth, iHeight);
        m_poFont = YFontSet::poFromXml(oAttributes({{"file", "DejaVuSans.ttf"}, {"size", "20"}}));
        oRoot.RegisterFontSet(m_poFont, QStringLiteral("Body"));
        return oRoot;
    }
    std::shared_ptr<YFontSet> m_poFont;
};

void RunCommand(YElement& o, const char* szCommand, const QStringList& astrArguments)
{
    o.ExecuteCommand(YCommand(QStringLiteral("$This"), QString::fromLatin1(szCommand), astrArguments), nullptr);
}

std::shared_ptr<YVariable> poFreshLabelVariable(const char* szName)
{
    YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true)->SetValues(QString(), false);
    return YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), false);
}

} // namespace

// Backslash-n in the XML text is a line break: the label's ink spans two lines below its
// point; the same characters through SetText stay as they are, on one line.
TEST_F(Labels, LineBreaksFromXmlOnly)
{
    YRootElement& oRoot = oMakeTextRoot(300, 200);
    auto poLabel = poAdd<YLabel>(oRoot, oAttributes({{"left", "20"},
                                                     {"top", "40"},
                                                     {"text", "Ab\\nCd"},
                                                     {"font", "Body"},
                                                     {"textColor", "#ffffff"},
                                                     {"alignV", "top"}}));
    EXPECT_EQ(poLabel->strLabelText(), QStringLiteral("Ab\nCd"));
    EXPECT_EQ(poLabel->strClassName(), QStringLiteral("Label"));
    // A label is a point: its natural size is 1 by 1.
    const QImage oTwo = oFrame(QStringLiteral("label-two-lines"));
    EXPECT_EQ(iYRectWidth(poLabel->oRect()), 1);
    EXPECT_EQ(iYRectHeight(poLabel->oRect()), 1);
    const QRect oInkTwo = TestSupport::oBoundingBoxNot(oTwo, Qt::black, 60);
    ASSERT_FALSE(oInkTwo.isNull());
    EXPECT_GE(oInkTwo.left(), 20);
    EXPECT_GE(oInkTwo.top(), 40);
    EXPECT_GT(oInkTwo.height(), 30);

    poLabel->SetText(QStringLiteral("Ab\\nCd"));
    EXPECT_EQ(poLabel->strLabelText(), QStringLiteral("Ab\\nCd"));
    const QImage oOne = oFrame(QStringLiteral("label-one-line"));
    const QRect oInkOne = TestSupport::oBoundingBoxNot(oOne, Qt::black, 60);
    EXPECT_LT(oInkOne.height(), 25);
    EXPECT_GT(oInkOne.width(), oInkTwo.width());
}

// Right and bottom alignment put the ink left of and above the label's point.
TEST_F(Labels, AlignmentChoosesTheSideOfThePoint)
{
    YRootElement& oRoot = oMakeTextRoot(300, 200);
    poAdd<YLabel>(oRoot, oAttributes({{"left", "150"},
                                      {"top", "100"},
                                      {"text", "Right"},
                                      {"font", "Body"},
                                      {"textColor", "#ffffff"},
                                      {"alignh", " RIGHT "},
                                      {"alignV", "bottom"}}));
    const QRect oInk = TestSupport::oBoundingBoxNot(oFrame(QStringLiteral("label-right-bottom")), Qt::black, 60);
    ASSERT_FALSE(oInk.isNull());
    EXPECT_LE(oInk.right(), 151);
    EXPECT_LE(oInk.bottom(), 101);
    EXPECT_GT(oInk.width(), 30);
}

// A bound label seeds its variable and the variable's initial value with its text; a change
// of the variable changes the label; PushInitialValue writes the text as written, backslash-n
// and all.
TEST_F(Labels, BoundVariable)
{
    YRootElement& oRoot = oMakeTextRoot(300, 200);
    const auto poVariable = poFreshLabelVariable("uiLabelText");
    auto poLabel = poAdd<YLabel>(oRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"text", "One\\nTwo"},
                                                     {"variable", "uiLabelText"}}));
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("One\nTwo"));
    ASSERT_FALSE(poVariable->vecInitialValues().empty());
    EXPECT_EQ(poVariable->vecInitialValues()[0].strText, QStringLiteral("One\nTwo"));
    EXPECT_FALSE(poVariable->vecInitialValues()[0].bNumeric);

    poVariable->SetValue(QStringLiteral("Three"));
    EXPECT_EQ(poLabel->strLabelText(), QStringLiteral("Three"));
    poLabel->PushInitialValue();
    EXPECT_EQ(poVariable->strValue(0), QStringLiteral("One\\nTwo"));
    EXPECT_EQ(poLabel->strLabelText(), QStringLiteral("One\\nTwo"));

    // A text box seeds a number as text, number and flag.
    const auto poNumber = poFreshLabelVariable("uiTextBoxNumber");
    poAdd<YTextBox>(oRoot, oAttributes({{"left", "0"}, {"top", "0"}, {"text", "2.5"}, {"variable", "uiTextBoxNumber"}}));
    ASSERT_FALSE(poNumber->vecInitialValues().empty());
    EXPECT_TRUE(poNumber->vecInitialValues()[0].bNumeric);
    EXPECT_DOUBLE_EQ(poNumber->vecInitialValues()[0].dNumber, 2.5);
}

// "SetText" in any case with one argument sets the text; other counts do nothing.
TEST_F(Labels, SetTextCommand)
{
    YRootElement& oRoot = oMakeTextRoot(300, 200);
    for (const bool bBox : {false, true})
    {
        const QXmlStreamAttributes o = oAttributes({{"left", "0"}, {"top", "0"}, {"text", "Start"}});
        std::shared_ptr<YLabel> po = bBox ? std::shared_ptr<YLabel>(poAdd<YTextBox>(oRoot, o)) : poAdd<YLabel>(oRoot, o);
        RunCommand(*po, "SetText", {QStringLiteral("a"), QStringLiteral("b")});
        EXPECT_EQ(po->strLabelText(), QStringLiteral("Start"));
        RunCommand(*po, "SetText", {});
        EXPECT_EQ(po->strLabelText(), QStringLiteral("Start"));
        RunCommand(*po, "settext", {QStringLiteral("Next")});
        EXPECT_EQ(po->strLabelText(), QStringLiteral("Next"));
    }
}

// A text box sized by its text is its text's size plus the padding, and asks for a layout
// when the text changes; one with a fixed size only repaints.
TEST_F(Labels, TextBoxSizeFollowsItsText)
{
    YRootElement& oRoot = oMakeTextRoot(400, 200);
    auto poSized = poAdd<YTextBox>(oRoot, oAttributes({{"left", "10"},
                                                       {"top", "10"},
                                                       {"text", "Measured"},
                                                       {"font", "Body"},
                                                       {"padding", "3,4,5,6"}}));
    auto poFixed = poAdd<YTextBox>(
        oRoot, oAttributes({{"left", "10"}, {"top", "100"}, {"width", "50"}, {"height", "20"}, {"text", "Fixed"}}));
    oFrame(QStringLiteral("textbox-sized"));
    const QSize oText = m_poFont->oTextSize(QStringLiteral("Measured"), 1.0f);
    ASSERT_GT(oText.width(), 0);
    EXPECT_EQ(iYRectWidth(poSized->oRect()), oText.width() + 3 + 5);
    EXPECT_EQ(iYRectHeight(poSized->oRect()), oText.height() + 4 + 6);
    EXPECT_EQ(poSized->strClassName(), QStringLiteral("TextBox"));

    ASSERT_FALSE(oRoot.bLayoutRequested());
    poFixed->SetText(QStringLiteral("Other"));
    EXPECT_FALSE(oRoot.bLayoutRequested());
    poSized->SetText(QStringLiteral("Measured and longer"));
    EXPECT_TRUE(oRoot.bLayoutRequested());
    oFrame(QStringLiteral("textbox-sized-longer"));
    EXPECT_GT(iYRectWidth(poSized->oRect()), oText.width() + 8);
}

// Shortening: file-name mode keeps the beginning, "..." and the whole suffix; normal mode the
// beginning and "..."; a list without "shortenToFit" switches it off; a text box draws its
// text inside its box only.
TEST_F(Labels, TextBoxShortening)
{
    YRootElement& oRoot = oMakeTextRoot(400, 200);
    const char* szName = "averyveryverylongname.tar.gz";
    auto poFile = poAdd<YTextBox>(oRoot, oAttributes({{"left", "10"},
                                                      {"top", "10"},
                                                      {"width", "200"},
                                                      {"height", "30"},
                                                      {"text", szName},
                                                      {"font", "Body"},
                                                      {"textColor", "#ffffff"},
                                                      {"shortenToFit", "FileName"}}));
    auto poNormal = poAdd<YTextBox>(oRoot, oAttributes({{"left", "10"},
                                                        {"top", "60"},
                                                        {"width", "200"},
                                                        {"height", "30"},
                                                        {"text", szName},
                                                        {"font", "Body"},
                                                        {"textColor", "#ffffff"},
                                                        {"shortenToFit", "true"}}));
    EXPECT_EQ(poFile->iShortenMode(), YTextBox::eShortenFileName);
    EXPECT_EQ(poNormal->iShortenMode(), YTextBox::eShortenNormal);
    const QString strFile = poFile->strShownText(200);
    EXPECT_TRUE(strFile.startsWith(QLatin1Char('a'))) << strFile.toStdString();
    EXPECT_TRUE(strFile.endsWith(QLatin1String("....tar.gz")) || strFile.endsWith(QLatin1String("...tar.gz")))
        << strFile.toStdString();
    const QString strNormal = poNormal->strShownText(200);
    EXPECT_TRUE(strNormal.startsWith(QLatin1Char('a'))) << strNormal.toStdString();
    EXPECT_TRUE(strNormal.endsWith(QLatin1String("..."))) << strNormal.toStdString();
    EXPECT_LE(m_poFont->oTextSize(strNormal, 1.0f).width(), 200);

    const QImage o = oFrame(QStringLiteral("textbox-shortened"));
    const QRect oInk = TestSupport::oBoundingBoxNot(o, Qt::black, 60);
    EXPECT_GE(oInk.left(), 10);
    EXPECT_LE(oInk.right(), 210);

    poFile->ParseCommonAttributes(oAttributes({{"font", "Body"}}));
    EXPECT_EQ(poFile->iShortenMode(), YTextBox::eShortenOff);
    EXPECT_EQ(poFile->strShownText(200), QString::fromLatin1(szName));
}

// A caption above its rect with offset 4 ends 4 above the rect's top and is centred over it;
// the other sides as their rules say.
TEST_F(Labels, CaptionPlacement)
{
    YRootElement& oRoot = oMakeTextRoot(300, 200);
    struct SCase
    {
        const char* szPosition;
        TYElementPoint vecAnchor;
    };
    // Rect (100, 50)-(200, 80), caption 30 x 10, offset 4.
    for (const SCase& o : {SCase{"top", {135, 36}}, SCase{"LEFT", {66, 60}}, SCase{"right", {204, 60}},
                           SCase{"bottom", {135, 84}}, SCase{"topLeft", {100, 36}}})
    {
        auto po = poAdd<IYLabelledElement>(
            oRoot, oAttributes({{"labelPosition", o.szPosition}, {"labelOffset", "4"}, {"label", "Caption"}}));
        EXPECT_EQ(po->vecCaptionAnchor(oYRect(100, 50, 200, 80), 30, 10), o.vecAnchor) << o.szPosition;
    }

    auto poTop = poAdd<IYLabelledElement>(oRoot, oAttributes({{"left", "100"},
                                                              {"top", "100"},
                                                              {"width", "100"},
                                                              {"height", "30"},
                                                              {"labelPosition", "top"},
                                                              {"labelOffset", "4"},
                                                              {"label", "Name"},
                                                              {"labelFont", "Body"},
                                                              {"labelColor", "#ffffff"}}));
    const QRect oInk = TestSupport::oBoundingBoxNot(oFrame(QStringLiteral("caption-top")), Qt::black, 60);
    ASSERT_FALSE(oInk.isNull());
    EXPECT_LE(oInk.bottom(), 100 - 4);
    EXPECT_NEAR(oInk.center().x(), 150, 3);
    EXPECT_EQ(poTop->strLabel(), QStringLiteral("Name"));
}
