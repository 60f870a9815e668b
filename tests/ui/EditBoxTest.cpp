// Edit boxes from a UI XML file under real keys and pointer events: typing and Enter, the
// numeric commit with its range, step clicks and value drags, Escape, the clipboard keys
// through the display's clipboard, focus loss, and the caret and selection on screen.

#include "Widgets/EditBox.h"
#include "WidgetCallbacks.h"
#include "WidgetFileTest.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace UITest;

namespace
{

const QColor s_clrEditHighlight(0x30, 0x60, 0xff);
const QColor s_clrEditCaret(255, 0, 255);

class EditBoxes : public CWidgetFileTest
{
protected:
    EditBoxes() : CWidgetFileTest({"EditNumber", "EditName", "EditEvents", "Warning"}) {}
    YRootElement& oLoadBoxes()
    {
        YRootElement& oRoot = oLoadWidgetFile("ui/widgets/EditBox.xml");
        oFrame(QStringLiteral("editbox-start"));
        return oRoot;
    }
    YEditBox& oBox(YRootElement& oRoot, const char* szName) { return oWidget<YEditBox>(oRoot, szName); }
    static QString strVariable(const char* szName) { return strGlobal(szName); }
    static double dVariable(const char* szName) { return dGlobal(szName); }
    void Click(const QPoint& o)
    {
        QTest::mouseMove(poWindow(), o);
        QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, o);
    }
    void Key(Qt::Key eKey, Qt::KeyboardModifiers eModifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_pxRoot.get(), eKey, eModifiers);
    }
    // The centre of a step button's rect (root coordinates).
    static QPoint oCentre(const TYElementRect& r)
    {
        return QPoint((r.vecMin.x + r.vecMax.x) / 2, (r.vecMin.y + r.vecMax.y) / 2);
    }
};

// Counts the messages a variable sends.
class CEditVariableMessages : public IYReceiver
{
public:
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        m_nTemp += eMessage == YBroadcaster::eTempValueChanged;
        m_nValue += eMessage == YBroadcaster::eValueChanged;
    }
    int m_nTemp = 0;
    int m_nValue = 0;
};

} // namespace

// The first click selects everything, typing replaces it (letters are refused in a numeric
// box), Enter commits: the variable holds the number and the end-by-Enter script ran.
TEST_F(EditBoxes, TypingAndEnterCommit)
{
    YRootElement& oRoot = oLoadBoxes();
    YEditBox& o = oBox(oRoot, "Number");
    Click(QPoint(60, 35));
    EXPECT_EQ(m_pxRoot->oInput().poFocused, &o);
    EXPECT_EQ(o.iSelectionStart(), 0);
    // The bound number is shown at the precision from the start.
    EXPECT_EQ(o.strText(), QStringLiteral("1.00"));
    EXPECT_EQ(o.iSelectionEnd(), 4);
    QTest::keyClicks(m_pxRoot.get(), QStringLiteral("1x2.5"));
    EXPECT_EQ(o.strText(), QStringLiteral("12.5"));
    EXPECT_EQ(o.iCursor(), 4);
    EXPECT_EQ(strVariable("EditNumber"), QStringLiteral("1"));
    Key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), 12.5);
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
    EXPECT_FALSE(o.bCursorVisible());
    EXPECT_EQ(m_oExecutor.m_astrCommands, (std::vector<QString>{"Application.Start", "Application.Enter"}));
}

// The commit rules: clamped with the "Warning" text, error feedback for a text that is no
// number and cleared by the next number, "-0" only replaced exactly.
TEST_F(EditBoxes, NumericCommit)
{
    YRootElement& oRoot = oLoadBoxes();
    YEditBox& o = oBox(oRoot, "Number");
    o.CommitNumericText(QStringLiteral("250"));
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), 100.0);
    EXPECT_EQ(strVariable("Warning"),
              QStringLiteral("EditBox numeric input 250 is greater than the maximum allowed input 100"));
    EXPECT_EQ(o.strText(), QStringLiteral("100.00"));
    o.CommitNumericText(QStringLiteral("-7"));
    EXPECT_EQ(strVariable("Warning"),
              QStringLiteral("EditBox numeric input -7 is less than the minimum allowed input -5"));
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), -5.0);
    o.CommitNumericText(QStringLiteral("abc"));
    EXPECT_EQ(o.iFeedback(), YElement::eFeedbackError);
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), -5.0);
    o.CommitNumericText(QStringLiteral("3"));
    EXPECT_EQ(o.iFeedback(), YElement::eFeedbackNone);
    EXPECT_EQ(o.strFormat(-0.001), QStringLiteral("-0.00"));

    // Precision warnings of a box that is not numeric.
    const struct
    {
        std::initializer_list<std::pair<const char*, const char*>> aAttributes;
        const char* szWarning;
    } aCases[] = {
        {{{"precision", "1"}, {"numeric", "false"}}, "A non-numeric EditBox should not have a precision."},
        {{{"precision", "1"}}, "An EditBox with precision is missing its numeric attribute."},
    };
    for (const auto& c : aCases)
    {
        auto po = poAdd<YEditBox>(oRoot, oAttributes(c.aAttributes));
        EXPECT_EQ(strVariable("Warning"), QString::fromLatin1(c.szWarning));
        EXPECT_EQ(po->iPrecision(), 1);
    }
    auto poZero = poAdd<YEditBox>(oRoot, oAttributes({{"precision", "0"}, {"numeric", "TRUE"}}));
    EXPECT_EQ(poZero->strFormat(-0.3), QStringLiteral("0"));
}

// A step click gives the next number at the precision; a drag over a step button changes the
// number by the drag step per pixel from the press, within the range.
TEST_F(EditBoxes, StepClickAndValueDrag)
{
    YRootElement& oRoot = oLoadBoxes();
    YEditBox& o = oBox(oRoot, "Number");
    const QPoint oUp = oCentre(o.oStepUpRect());
    Click(oUp);
    EXPECT_EQ(o.strText(), QStringLiteral("2.00"));
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), 2.0);
    m_oExecutor.m_astrCommands.clear();

    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, oUp);
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(poWindow(), oUp - QPoint(0, 10 * i));
    EXPECT_EQ(o.strText(), QStringLiteral("5.00"));
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), 2.0);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, oUp - QPoint(0, 30));
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), 5.0);

    // Downwards 150 pixels would give -10: the drag stops at the minimum.
    const QPoint oDown = oCentre(o.oStepDownRect());
    QTest::mouseMove(poWindow(), oDown);
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, oDown);
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(poWindow(), oDown + QPoint(0, 50 * i));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, oDown + QPoint(0, 150));
    EXPECT_EQ(o.strText(), QStringLiteral("-5.00"));
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), -5.0);
}

// Escape restores the text from the start of the edit and raises no end event; focus loss
// commits a changed text and raises the end event.
TEST_F(EditBoxes, EscapeAndFocusLoss)
{
    YRootElement& oRoot = oLoadBoxes();
    YEditBox& o = oBox(oRoot, "Name");
    Click(QPoint(60, 95));
    QTest::keyClicks(m_pxRoot.get(), QStringLiteral("world"));
    EXPECT_EQ(o.strText(), QStringLiteral("world"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(o.strText(), QStringLiteral("hello"));
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
    EXPECT_TRUE(m_oExecutor.m_astrCommands.empty());

    Click(QPoint(60, 95));
    Key(Qt::Key_End);
    QTest::keyClicks(m_pxRoot.get(), QStringLiteral("!"));
    Key(Qt::Key_Left);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(o.strText(), QStringLiteral("hell!"));
    // A composed text of two characters moves the caret behind both.
    o.bOnKeyEvent(true, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("xy"));
    EXPECT_EQ(o.strText(), QStringLiteral("hellxy!"));
    EXPECT_EQ(o.iCursor(), 6);
    EXPECT_EQ(strVariable("EditName"), QStringLiteral("hello"));
    // A press on empty ground takes the focus away.
    Click(QPoint(350, 280));
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
    EXPECT_EQ(strVariable("EditName"), QStringLiteral("hellxy!"));
    EXPECT_EQ(m_oExecutor.m_astrCommands, (std::vector<QString>{"Application.End"}));
}

// Ctrl+C copies the selection, Ctrl+V pastes only the first line of a two-line text, a masked
// box leaves the clipboard alone.
TEST_F(EditBoxes, ClipboardKeys)
{
    YRootElement& oRoot = oLoadBoxes();
    QClipboard* poClipboard = QGuiApplication::clipboard();
    YEditBox& o = oBox(oRoot, "Name");
    Click(QPoint(60, 95));
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(poClipboard->text(), QStringLiteral("hello"));
    poClipboard->setText(QStringLiteral("one\ntwo"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(o.strText(), QStringLiteral("one"));
    EXPECT_EQ(o.iCursor(), 3);

    poClipboard->setText(QStringLiteral("keep"));
    Click(QPoint(60, 155));
    EXPECT_EQ(m_pxRoot->oInput().poFocused, &oBox(oRoot, "Secret"));
    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(poClipboard->text(), QStringLiteral("keep"));
}

// The selection highlight lies under the glyphs drawn in the selected text colour; after a
// caret move the caret shows and the highlight is gone.
TEST_F(EditBoxes, CaretAndSelectionOnScreen)
{
    YRootElement& oRoot = oLoadBoxes();
    Click(QPoint(60, 95));
    const QRect oBoxRect(20, 80, 200, 30);
    const QImage oSelected = oFrame(QStringLiteral("editbox-selection"));
    EXPECT_GT(TestSupport::nCountPixels(oSelected, oBoxRect, s_clrEditHighlight), 100);
    // Glyph pixels in the selected text colour, blended at their edges with the highlight.
    int nInk = 0;
    for (int y = oBoxRect.top(); y <= oBoxRect.bottom(); ++y)
        for (int x = oBoxRect.left(); x <= oBoxRect.right(); ++x)
        {
            const QColor c = oSelected.pixelColor(x, y);
            nInk += c.red() > 200 && c.green() > 200 && c.blue() < 120;
        }
    EXPECT_GT(nInk, 40);
    Key(Qt::Key_Right);
    const QImage oCaret = oFrame(QStringLiteral("editbox-caret"));
    EXPECT_EQ(TestSupport::nCountPixels(oCaret, oBoxRect, s_clrEditHighlight), 0);
    EXPECT_GT(TestSupport::nCountPixels(oCaret, oBoxRect, s_clrEditCaret), 10);
    (void)oRoot;
}

// "SetText" sent to an edit box is recognised and does nothing, in any letter case: the text,
// the variable and the scripts stay as they were.
TEST_F(EditBoxes, SetTextCommandDoesNothing)
{
    YRootElement& oRoot = oLoadBoxes();
    YEditBox& o = oBox(oRoot, "Events");
    for (const char* sz : {"SetText", "settext"})
    {
        RunWidgetCommand(o, sz, {QStringLiteral("changed")});
        EXPECT_EQ(o.strText(), QStringLiteral("start")) << sz;
        EXPECT_EQ(strVariable("EditEvents"), QStringLiteral("start")) << sz;
    }
    EXPECT_TRUE(m_oExecutor.m_astrCommands.empty());
}

// The kinds of change of bSetText on a focused, bound text box: 1 while editing (the temporary
// value, "onChange"; nothing for an equal text), 2 the end of an edit and 3 its end by Enter
// (the value, the end event of each; caret hidden, selection gone); other kinds do nothing. A
// numeric box commits the text as a number, clamped or refused.
TEST_F(EditBoxes, SetTextKindsOfChange)
{
    YRootElement& oRoot = oLoadBoxes();
    YEditBox& o = oBox(oRoot, "Events");
    Click(QPoint(60, 215));
    ASSERT_EQ(m_pxRoot->oInput().poFocused, &o);
    ASSERT_TRUE(o.bCursorVisible());
    CEditVariableMessages oMessages;
    poGlobal("EditEvents")->AddReceiver(&oMessages);
    m_oExecutor.m_astrCommands.clear();
    const struct
    {
        const char* szText;
        int iMode;
        bool bResult;
        const char* szShown;
        const char* szValue;
        int nTempMessages, nValueMessages;
        const char* szScript;
    } aCases[] = {
        {"start", 1, true, "start", "start", 0, 0, nullptr},
        {"typed", 1, true, "typed", "start", 1, 0, "Application.Change"},
        {"other", 0, false, "typed", "start", 0, 0, nullptr},
        {"other", 4, false, "typed", "start", 0, 0, nullptr},
        {"done", 2, true, "done", "done", 0, 1, "Application.End"},
        {"entered", 3, true, "entered", "entered", 0, 1, "Application.Enter"},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(std::string(c.szText) + " mode " + std::to_string(c.iMode));
        o.SetSelection(1, 3);
        oMessages.m_nTemp = oMessages.m_nValue = 0;
        m_oExecutor.m_astrCommands.clear();
        EXPECT_EQ(o.bSetText(QString::fromLatin1(c.szText), c.iMode), c.bResult);
        EXPECT_EQ(o.strText(), QString::fromLatin1(c.szShown));
        EXPECT_EQ(strVariable("EditEvents"), QString::fromLatin1(c.szValue));
        EXPECT_EQ(oMessages.m_nTemp, c.nTempMessages);
        EXPECT_EQ(oMessages.m_nValue, c.nValueMessages);
        if (c.nTempMessages > 0) {
            EXPECT_EQ(poGlobal("EditEvents")->vecTempValues().at(0).strText, QString::fromLatin1(c.szShown));
        }
        EXPECT_EQ(m_oExecutor.m_astrCommands, c.szScript
                                                  ? std::vector<QString>{QString::fromLatin1(c.szScript)}
                                                  : std::vector<QString>{});
        const bool bEnds = c.iMode == 2 || c.iMode == 3;
        EXPECT_EQ(o.iSelectionStart(), bEnds ? 0 : 1);
        EXPECT_EQ(o.iSelectionEnd(), bEnds ? 0 : 3);
        if (bEnds) {
            EXPECT_FALSE(o.bCursorVisible());
        }
    }
    poGlobal("EditEvents")->RemoveReceiver(&oMessages);

    YEditBox& oNumber = oBox(oRoot, "Number");
    m_oExecutor.m_astrCommands.clear();
    EXPECT_TRUE(oNumber.bSetText(QStringLiteral("250"), 2));
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), 100.0);
    EXPECT_EQ(oNumber.strText(), QStringLiteral("100.00"));
    EXPECT_EQ(strVariable("Warning"),
              QStringLiteral("EditBox numeric input 250 is greater than the maximum allowed input 100"));
    EXPECT_TRUE(oNumber.bSetText(QStringLiteral("abc"), 3));
    EXPECT_EQ(oNumber.iFeedback(), YElement::eFeedbackError);
    EXPECT_DOUBLE_EQ(dVariable("EditNumber"), 100.0);
    EXPECT_EQ(m_oExecutor.m_astrCommands, (std::vector<QString>{"Application.End", "Application.Enter"}));
}

// Each event's callback slot stands in for its script, on the GUI thread, through an edit by
// real input that raises every event: a click (start), a typed letter (change), Return (end by
// Enter); a click, a letter and a click on empty ground (end).
TEST_F(EditBoxes, CallbackSlotsReplaceScripts)
{
    YRootElement& oRoot = oLoadBoxes();
    YEditBox& o = oBox(oRoot, "Events");
    const QPoint oInside(60, 215);
    auto fnEdit = [&]
    {
        Click(oInside);
        QTest::keyClicks(m_pxRoot.get(), QStringLiteral("x"));
        Key(Qt::Key_Return);
        Click(oInside);
        QTest::keyClicks(m_pxRoot.get(), QStringLiteral("y"));
        Click(QPoint(350, 280));
        EXPECT_EQ(strVariable("EditEvents"), QStringLiteral("y"));
    };
    const struct
    {
        void (YEditBox::*pfnSet)(FYWidgetCallback);
        const char* szScript;
    } aSlots[] = {
        {&YEditBox::SetOnStartChangingCallback, "Application.Start"},
        {&YEditBox::SetOnChangeCallback, "Application.Change"},
        {&YEditBox::SetOnEndChangingCallback, "Application.End"},
        {&YEditBox::SetOnEndChangingEnterCallback, "Application.Enter"},
    };
    for (const auto& c : aSlots)
        ExpectCallbackInPlaceOfScript([&](FYWidgetCallback pfn) { (o.*c.pfnSet)(pfn); }, fnEdit,
                                      m_oExecutor.m_astrCommands, QString::fromLatin1(c.szScript));
}
