// Hotkeys as a person presses them: real key events into the root, descriptions to keys
// and modifiers, the press / auto-repeat / release sequences of the five kinds, a focused
// element that uses the key first, and presses while an action runs.

#include "UIHarness.h"

#include "HotkeyList.h"
#include "Undo/Action.h"
#include "Undo/ActionStack.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace UITest;

namespace
{

class Hotkeys : public CRootTest
{
protected:
    // The root's bindings become those of the Hotkey elements in the text.
    void Bind(const QString& strHotkeys, bool bClear = true)
    {
        if (bClear)
            m_pxRoot->oHotkeys().Clear();
        QXmlStreamReader oReader(QStringLiteral("<UI>") + strHotkeys + QStringLiteral("</UI>"));
        ASSERT_TRUE(oReader.readNextStartElement());
        while (oReader.readNextStartElement())
            ASSERT_TRUE(m_pxRoot->bHandleSpecialElement(oReader, m_pxRoot.get()));
        m_oExecutor.m_astrCommands.clear();
    }
    // "p" a first press, "r" an auto-repeat (release and press, both marked), "u" the release.
    void Play(const char* szEvents, Qt::Key eKey, Qt::KeyboardModifiers eModifiers = Qt::NoModifier)
    {
        for (const char* p = szEvents; *p; ++p)
        {
            if (*p == 'r')
                QTest::simulateEvent(m_pxRoot.get(), false, eKey, eModifiers, QString(), true);
            QTest::simulateEvent(m_pxRoot.get(), *p != 'u', eKey, eModifiers, QString(), *p == 'r');
        }
    }
    std::vector<QString>& astrRun() { return m_oExecutor.m_astrCommands; }
};

// Stands in the project's action stack while a test runs.
class CHotkeyTestStack : public YActionStack
{
public:
    CHotkeyTestStack() : m_poWas(poPrimary()) { SetPrimary(this); }
    ~CHotkeyTestStack() override
    {
        WaitUntilIdle();
        UnregisterFromBudget();
        SetPrimary(m_poWas);
    }

protected:
    void DisplayProgress(const QString&, float, std::atomic<bool>*) override {}
    void HideProgress() override {}

private:
    YActionStack* m_poWas;
};

// Keeps the stack busy until opened.
class CBlockingAction : public YAction
{
public:
    CBlockingAction() : YAction(QStringLiteral("Blocking")) {}
    bool bUndoable() const override { return false; }
    void Perform(IYActionProgress*) override
    {
        std::unique_lock o(m_oLock);
        m_oCondition.wait(o, [this] { return m_bOpen; });
    }
    void Open()
    {
        std::lock_guard o(m_oLock);
        m_bOpen = true;
        m_oCondition.notify_all();
    }

private:
    std::mutex m_oLock;
    std::condition_variable m_oCondition;
    bool m_bOpen = false;
};

} // namespace

TEST_F(Hotkeys, DescriptionsToKeysAndModifiers)
{
    struct SCase
    {
        const char* szKey;
        int iKey;
        int iModifiers;
    };
    const SCase aCases[] = {
        {"Ctrl|S", Qt::Key_S, Qt::ControlModifier},
        {" ctrl | s ", Qt::Key_S, Qt::ControlModifier},
        {"Cmd|Command|Control|Alt|Shift|x", Qt::Key_X,
         Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier},
        {"Num|5", Qt::Key_5, Qt::KeypadModifier},
        {"numpad|keypad|0", Qt::Key_0, Qt::KeypadModifier},
        {"F1", Qt::Key_F1, 0},
        {"f9", Qt::Key_F9, 0},
        {"F0", 0x0100002F, 0},
        {"F10", 0, 0},
        {"Shift|F12", 0, Qt::ShiftModifier},
        {"Enter", Qt::Key_Enter, 0},
        {"return", Qt::Key_Enter, 0},
        {"Esc|Tab|PgDn", Qt::Key_PageDown, 0},
        {"Space", Qt::Key_Space, 0},
        {"a|B", Qt::Key_B, 0},
        {"!", Qt::Key_Exclam, 0},
        {"`", Qt::Key_QuoteLeft, 0},
        {"~", Qt::Key_AsciiTilde, 0},
        {"{", Qt::Key_BraceLeft, 0},
        {"Ctrl|", 0, Qt::ControlModifier},
        {"Nope|ab", 0, 0},
    };
    for (const SCase& o : aCases)
    {
        int iKey = -1, iModifiers = -1;
        YHotkeyList::ParseKeyDescription(QString::fromUtf8(o.szKey), iKey, iModifiers);
        EXPECT_EQ(iKey, o.iKey) << o.szKey;
        EXPECT_EQ(iModifiers, o.iModifiers) << o.szKey;
    }
    EXPECT_EQ(YHotkeyList::nBindingKey(Qt::Key_F1, 4, Qt::ControlModifier),
              uint64_t(0x01000030) | uint64_t(4) << 28 | uint64_t(0x04000000) << 32);
}

// What reaches the root as key events fires exactly the binding of its key and modifiers.
TEST_F(Hotkeys, RealKeysFireTheirBindings)
{
    oMakeRoot(200, 100);
    auto poBox = poAdd(*m_pxRoot, oBoxAt("0", "0", "50", "50"));
    struct SCase
    {
        const char* szKey;
        Qt::Key eKey;
        Qt::KeyboardModifiers eModifiers;
        bool bFires;
    };
    const SCase aCases[] = {
        {"Ctrl|S", Qt::Key_S, Qt::ControlModifier, true},
        {"Ctrl|S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"Ctrl|S", Qt::Key_S, Qt::NoModifier, false},
        {"ctrl | s", Qt::Key_S, Qt::ControlModifier, true},
        {"a", Qt::Key_A, Qt::NoModifier, true},
        {"a", Qt::Key_A, Qt::ShiftModifier, false},
        {"Shift|A", Qt::Key_A, Qt::ShiftModifier, true},
        // Keypad keys come with the keypad modifier.
        {"Num|5", Qt::Key_5, Qt::KeypadModifier, true},
        {"5", Qt::Key_5, Qt::KeypadModifier, false},
        {"F1", Qt::Key_F1, Qt::NoModifier, true},
        {"F10", Qt::Key_F10, Qt::NoModifier, false},
        // Both names bind the Enter key; the main Return key fires neither.
        {"Enter", Qt::Key_Enter, Qt::NoModifier, true},
        {"Return", Qt::Key_Enter, Qt::NoModifier, true},
        {"Enter", Qt::Key_Return, Qt::NoModifier, false},
        {"Return", Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const SCase& o : aCases)
    {
        Bind(QStringLiteral("<Hotkey key=\"%1\" onPress=\"Application.Hit()\"/>")
                 .arg(QString::fromUtf8(o.szKey)));
        poBox->m_aiKeys.clear();
        QTest::keyClick(m_pxRoot.get(), o.eKey, o.eModifiers);
        const std::vector<QString> astrExpected =
            o.bFires ? std::vector<QString>{QStringLiteral("Application.Hit")} : std::vector<QString>{};
        EXPECT_EQ(astrRun(), astrExpected) << o.szKey << " with " << std::hex << int(o.eModifiers);
        // A key the hotkeys used does not reach the elements (its modifier keys do).
        EXPECT_EQ(std::count(poBox->m_aiKeys.begin(), poBox->m_aiKeys.end(), int(o.eKey)), o.bFires ? 0 : 1)
            << o.szKey;
    }
    // F10 names no key: nothing was bound.
    Bind(QStringLiteral("<Hotkey key=\"F10\" onPress=\"Application.Hit()\"/>"));
    EXPECT_TRUE(m_pxRoot->oHotkeys().bIsEmpty());
}

TEST_F(Hotkeys, PressRepeatAndReleaseSequences)
{
    oMakeRoot(200, 100);
    auto poBox = poAdd(*m_pxRoot, oBoxAt("0", "0", "50", "50"));
    struct SCase
    {
        const char* szAttributes;
        const char* szEvents;
        std::vector<QString> astrRun;
        size_t nElementPresses; // presses that went on to the elements
    };
    const QString P = QStringLiteral("Application.Press"), R = QStringLiteral("Application.Release"),
                  A = QStringLiteral("Application.Repeat"), H = QStringLiteral("Application.Hold"),
                  RH = QStringLiteral("Application.ReleaseHold");
    const SCase aCases[] = {
        {"onPress='Application.Press()' onRelease='Application.Release()'", "pu", {P, R}, 0},
        {"onPress='Application.Press()' onRelease='Application.Release()'", "prru", {P, R}, 2},
        {"onRelease='Application.Release()'", "pu", {R}, 1},
        {"onPressAutoRepeat='Application.Repeat()' onRelease='Application.Release()'",
         "prru",
         {A, A, A, R},
         0},
        // A short tap fires nothing of a hold and goes on to the elements.
        {"onHold='Application.Hold()' onReleaseHold='Application.ReleaseHold()'", "pu", {}, 1},
        {"onHold='Application.Hold()' onReleaseHold='Application.ReleaseHold()'", "prrru", {H, RH}, 1},
        {"onReleaseHold='Application.ReleaseHold()'", "prru", {RH}, 3},
        {"onPress='Application.Press()' onHold='Application.Hold()'", "prru", {P, H}, 0},
        // A release without a press before it fires nothing.
        {"onRelease='Application.Release()' onReleaseHold='Application.ReleaseHold()'", "u", {}, 0},
    };
    for (const SCase& o : aCases)
    {
        Bind(QStringLiteral("<Hotkey key='H' %1/>").arg(QString::fromUtf8(o.szAttributes)));
        poBox->m_aiKeys.clear();
        Play(o.szEvents, Qt::Key_H);
        EXPECT_EQ(astrRun(), o.astrRun) << o.szAttributes << " / " << o.szEvents;
        EXPECT_EQ(poBox->m_aiKeys.size(), o.nElementPresses) << o.szAttributes << " / " << o.szEvents;
    }

    // Releasing the modifier first does not matter: the release matches by key alone.
    Bind(QStringLiteral(
        "<Hotkey key='Ctrl|H' onPress='Application.Press()' onRelease='Application.Release()'/>"));
    Play("p", Qt::Key_H, Qt::ControlModifier);
    Play("u", Qt::Key_H);
    EXPECT_EQ(astrRun(), (std::vector<QString>{P, R}));

    // A later Hotkey of the same key replaces the kinds it sets and keeps the others.
    Bind(QStringLiteral("<Hotkey key='H' onPress='Application.Press()' onRelease='Application.Release()'/>"
                        "<Hotkey key='h' onPress='Application.Hold()'/>"));
    Play("pu", Qt::Key_H);
    EXPECT_EQ(astrRun(), (std::vector<QString>{H, R}));
}

TEST_F(Hotkeys, FocusedElementUsesTheKeyFirst)
{
    oMakeRoot(200, 100);
    auto poBox = poAdd(*m_pxRoot, oBoxAt("0", "0", "50", "50"));
    poBox->m_bFocusable = true;
    poBox->m_bTakesKeys = true;
    Bind(QStringLiteral("<Hotkey key='Ctrl|S' onPress='Application.Save()'/>"));
    m_pxRoot->oInput().poFocused = poBox.get();
    QTest::keyClick(m_pxRoot.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(astrRun().empty());
    EXPECT_EQ(poBox->m_aiKeys.back(), int(Qt::Key_S));
    // A focused element that lets the key go leaves it to the hotkey.
    poBox->m_bTakesKeys = false;
    QTest::keyClick(m_pxRoot.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(astrRun(), (std::vector<QString>{QStringLiteral("Application.Save")}));
    m_pxRoot->oInput().poFocused = nullptr;
}

TEST_F(Hotkeys, NothingFiresWhileAnActionRuns)
{
    oMakeRoot(200, 100);
    auto poBox = poAdd(*m_pxRoot, oBoxAt("0", "0", "50", "50"));
    Bind(QStringLiteral("<Hotkey key='H' onPress='Application.Press()' onRelease='Application.Release()'/>"));
    CHotkeyTestStack oStack;
    // Idle: the press is used.
    Play("p", Qt::Key_H);
    EXPECT_EQ(astrRun(), (std::vector<QString>{QStringLiteral("Application.Press")}));
    const auto poAction = std::make_shared<CBlockingAction>();
    oStack.DoAction(poAction, 0, false);
    ASSERT_TRUE(oStack.bBusy());
    // The binding armed before still fires its release; a press now goes to the elements.
    Play("u", Qt::Key_H);
    Play("p", Qt::Key_H);
    EXPECT_EQ(astrRun(), (std::vector<QString>{QStringLiteral("Application.Press"),
                                               QStringLiteral("Application.Release")}));
    EXPECT_EQ(poBox->m_aiKeys, (std::vector<int>{Qt::Key_H}));
    poAction->Open();
    oStack.WaitUntilIdle();
    Play("u", Qt::Key_H);
    EXPECT_EQ(astrRun().size(), 2u);
}
