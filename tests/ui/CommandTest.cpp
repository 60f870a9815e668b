// Commands: the root's routing of receivers, the commands every element executes, the
// element's own commands, conditionals and element paths.

#include "UIHarness.h"

#include "Runtime/Environment.h"
#include "Runtime/Script.h"
#include "Runtime/Variable.h"
#include "UITimer.h"

#include <QSignalSpy>

using namespace UITest;

namespace
{

// Gives the tests a shortcut for running script text against the root. A command's destination is
// then read from its traces: m_oExecutor lists what reached the executor, m_astrClassCommands on
// an element lists what that element was handed as a class command, and opacity, feedback or timer
// state show what was carried out.
class ElementCommands : public CRootTest
{
protected:
    // Parses the whole text as one script and runs it on the root, so oMakeRoot must come first.
    // poContext is the element that "$This" stands for. The tests check results straight after the
    // call, so they count on the commands having run by the time it returns.
    void Run(const QString& strScript, YElement* poContext = nullptr)
    {
        const std::shared_ptr<YScript> po = YScript::poFromText(strScript, QString());
        m_pxRoot->RunScript(*po, poContext, nullptr);
    }
};

// Counts value changes only and ignores other broadcaster messages, so a test can tell a silent
// write from an announced one.
class CCountingReceiver : public IYReceiver
{
public:
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        if (eMessage == YBroadcaster::eValueChanged)
            ++m_nChanges;
    }
    int m_nChanges = 0;
};

} // namespace

// Application receivers go to the executor even when an element has their name; a timer gets
// only what no element takes; a command for the root runs on the root without recursion.
TEST_F(ElementCommands, RoutingOfReceivers)
{
    oMakeRoot(200, 200);
    // These names are chosen to collide or nearly collide: "project" is also an application
    // receiver, "xCSharp" contains CSharp but does not start with it, and "Tick" is also the name
    // of a timer.
    auto poProject = poAdd(*m_pxRoot, oAttributes({{"name", "project"}}));
    auto poAfter = poAdd(*m_pxRoot, oAttributes({{"name", "xCSharp"}}));
    auto poTick = poAdd(*m_pxRoot, oAttributes({{"name", "Tick"}}));
    auto poTimer = std::make_shared<YUITimer>(m_pxRoot.get(), QStringLiteral("Tick"), 1000, false, QString(),
                                              QString(), 0.0, 0.0);
    auto poAlarm = std::make_shared<YUITimer>(m_pxRoot.get(), QStringLiteral("Alarm"), 1000, false, QString(),
                                              QString(), 0.0, 0.0);
    m_pxRoot->AddTimer(poTimer);
    m_pxRoot->AddTimer(poAlarm);

    // Of the nine commands, five reach the executor in script order. CSharpX and csharp both go
    // there, so a name starting with CSharp in either case counts, while xCSharp.Go stays with its
    // element. Nobody.Go matches nothing and leaves no entry in the executor's list.
    Run(QStringLiteral("project.Hide(); CSharpX.Go(); csharp.Go(); Application.Exit(); PRINTER.Reset(); "
                       "xCSharp.Go(); Tick.Start(); Alarm.Start(); Nobody.Go()"));
    EXPECT_EQ(m_oExecutor.m_astrCommands,
              (std::vector<QString>{"project.Hide", "CSharpX.Go", "csharp.Go", "Application.Exit", "PRINTER.Reset"}));
    // Still fully opaque, so project.Hide went to the executor alone and was not also run on the
    // element of that name.
    EXPECT_FLOAT_EQ(poProject->fOpacity(), 1.0f);
    EXPECT_EQ(poAfter->m_astrClassCommands, std::vector<QString>{"Go"});
    EXPECT_EQ(poTick->m_astrClassCommands, std::vector<QString>{"Start"});
    // The element named Tick took the command, so the timer of the same name was not started;
    // Alarm has no such rival and runs.
    EXPECT_FALSE(poTimer->isActive());
    EXPECT_TRUE(poAlarm->isActive());
    // An interval that is negative or not a number is ignored, so the 250 set first is still there
    // after -3 and x.
    Run(QStringLiteral("Alarm.SetInterval(250); Alarm.SetInterval(-3); Alarm.SetInterval(x); Alarm.Stop()"));
    EXPECT_EQ(poAlarm->interval(), 250);
    EXPECT_FALSE(poAlarm->isActive());

    // The root's own commands: "$Root" from anywhere, "$This" in the root's context.
    Run(QStringLiteral("$Root.SetFeedback(error)"));
    EXPECT_EQ(m_pxRoot->iFeedback(), YElement::eFeedbackError);
    Run(QStringLiteral("$This.SetFeedback(OK)"), m_pxRoot.get());
    EXPECT_EQ(m_pxRoot->iFeedback(), YElement::eFeedbackOK);
    // Calls the root directly instead of through a script, with "$Root" still as the receiver.
    // This is the case where handing the command on to its receiver would lead back to the same
    // call.
    m_pxRoot->ExecuteCommand(YCommand(QStringLiteral("$Root"), QStringLiteral("SetFeedback"), {"warning"}), nullptr);
    EXPECT_EQ(m_pxRoot->iFeedback(), YElement::eFeedbackWarning);
    // From an element's context, "$This" is the element.
    Run(QStringLiteral("$This.Hide()"), poAfter.get());
    EXPECT_FLOAT_EQ(poAfter->fOpacity(), 0.0f);
}

// Uses opacity as the visible result of most commands: 0 is hidden, 1 is shown.
TEST_F(ElementCommands, CommonCommands)
{
    oMakeRoot(200, 200);
    auto poBox = poAdd(*m_pxRoot, oAttributes({{"name", "Box"}}));
    auto poOther = poAdd(*m_pxRoot, oAttributes({{"name", "Other"}}));
    // A user command on Box whose script acts on Other: Box.Apply(0.75) puts 0.75 in place of $1
    // and so sets Other's opacity, leaving Box as it was.
    poBox->AddCommand(QStringLiteral("Apply"), YScript::poFromText(QStringLiteral("Other.SetOpacity($1)"),
                                                                   QStringLiteral("$This")));
    struct SCase
    {
        const char* szScript;
        float fBoxOpacity;
        float fOtherOpacity;
    };
    // The rows run in order on the same two elements, so each expectation builds on the row
    // before; moving or inserting a row can change later ones. For example "00" counts as true and
    // hides Box, then IfNot with an empty condition shows it again. Arguments after the command
    // name are passed on, as 0.25 is to Other.SetOpacity. ToggleVisible takes Other from 0.4 to 1,
    // so a partly visible element is shown, not hidden.
    const std::vector<SCase> aCases = {
        {"Box.SetOpacity(1); Other.SetOpacity(1)", 1.0f, 1.0f},
        // Only empty text, "false" in any case and "0" are false.
        {"Box.If(False, Hide)", 1.0f, 1.0f},
        {"Box.If(00, Hide)", 0.0f, 1.0f},
        {"Box.IfNot(, Show)", 1.0f, 1.0f},
        {"Box.If(1, Other.SetOpacity, 0.25)", 1.0f, 0.25f},
        {"Box.IfNot(0, Other.Show)", 1.0f, 1.0f},
        {"Box.If(FALSE, Other.Hide)", 1.0f, 1.0f},
        // Built-in names ignore case; arguments that do not fit do nothing.
        {"Box.hide()", 0.0f, 1.0f},
        {"Box.SHOW(1, 2)", 0.0f, 1.0f},
        {"Box.Show(soon)", 0.0f, 1.0f},
        {"Box.show()", 1.0f, 1.0f},
        {"Box.ToggleVisible(); Other.SetOpacity(0.4); Other.ToggleVisible()", 0.0f, 1.0f},
        {"Box.SetOpacity(0.5, 1)", 0.0f, 1.0f},
        // User commands are case-sensitive and get their arguments as $1, $2, ...
        {"Box.Apply(0.75)", 0.0f, 0.75f},
        {"Box.apply(0.1)", 0.0f, 0.75f},
    };
    for (const SCase& o : aCases)
    {
        Run(QString::fromLatin1(o.szScript));
        EXPECT_FLOAT_EQ(poBox->fOpacity(), o.fBoxOpacity) << o.szScript;
        EXPECT_FLOAT_EQ(poOther->fOpacity(), o.fOtherOpacity) << o.szScript;
    }
    // Only "apply" got this far: it differs in case from the user command and is no built-in.
    // Built-in names with unfitting arguments, such as SHOW(1, 2), are dropped without being
    // passed on as class commands.
    EXPECT_EQ(poBox->m_astrClassCommands, std::vector<QString>{"apply"});

    // Fades: a speed, stepped by the animation.
    Run(QStringLiteral("Box.Show(0.5)"));
    // The argument is a duration and the speed its inverse: 1 / 0.5 = 2 for showing, and -1 / 0.25
    // = -4 for hiding below. Other stands at 0.75 when its fade starts and still gets -4, so the
    // speed does not depend on the current opacity.
    EXPECT_FLOAT_EQ(poBox->fFadeSpeed(), 2.0f);
    Run(QStringLiteral("Other.Hide(0.25)"));
    EXPECT_FLOAT_EQ(poOther->fFadeSpeed(), -4.0f);
    // Hide without a duration ends the running fade as well: the speed returns to 0 and the
    // opacity drops to 0 at once, so no later animation step moves it.
    Run(QStringLiteral("Other.Hide()"));
    EXPECT_FLOAT_EQ(poOther->fFadeSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(poOther->fOpacity(), 0.0f);

    // Enabled flags of the element and its children.
    auto poChildA = poAdd(*poBox, {});
    // The children start with opposite flags, so the first toggle shows that each is flipped by
    // itself and not set to one common value.
    auto poChildB = poAdd(*poBox, oAttributes({{"enabled", "false"}}));
    Run(QStringLiteral("Box.ToggleEnabledChildren()"));
    EXPECT_FALSE(poChildA->bEnabled());
    EXPECT_TRUE(poChildB->bEnabled());
    // The second child was already enabled here, yet it ends enabled instead of being flipped off:
    // with Box disabled, the toggle leaves both children on.
    Run(QStringLiteral("Box.Disable(); Box.ToggleEnabledChildren()"));
    EXPECT_TRUE(poChildA->bEnabled());
    EXPECT_TRUE(poChildB->bEnabled());
    Run(QStringLiteral("Box.ToggleEnabled()"));
    EXPECT_TRUE(poBox->bEnabled());
}

TEST_F(ElementCommands, SetVariableAndFeedback)
{
    oMakeRoot(200, 200);
    auto poBox = poAdd(*m_pxRoot, oAttributes({{"name", "Box"}}));
    std::shared_ptr<YVariable> poVariable = YEnvironment::oGlobal().poVariable(QStringLiteral("uiTestCount"), true);
    CCountingReceiver oReceiver;
    poVariable->AddReceiver(&oReceiver);
    // The third argument says whether receivers are told. With false the value changes but the
    // count stays 0; TRUE in capitals and a missing argument both notify, which gives the 2 below.
    Run(QStringLiteral("Box.SetVariable(uiTestCount, 5, false)"));
    EXPECT_EQ(poVariable->strValue(), QStringLiteral("5"));
    EXPECT_EQ(oReceiver.m_nChanges, 0);
    Run(QStringLiteral("Box.SetVariable(uiTestCount, 6, TRUE); Box.SetVariable(uiTestCount, 7)"));
    EXPECT_EQ(poVariable->strValue(), QStringLiteral("7"));
    EXPECT_EQ(oReceiver.m_nChanges, 2);
    // "$" arguments are resolved first.
    Run(QStringLiteral("Box.SetVariable(uiTestCopy, $uiTestCount)"));
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable(QStringLiteral("uiTestCopy"), QString()), QStringLiteral("7"));
    // The receiver is a local object registered by address, while the variable belongs to the
    // global environment, so it is taken off before the test ends.
    poVariable->RemoveReceiver(&oReceiver);

    // Counts repaint requests, which should come only from a real change: the first Warning gives
    // 1, and repeating it or passing an unknown name adds none and keeps the old feedback.
    QSignalSpy oRepaints(m_pxRoot.get(), &YRootElement::ThreadSafeRequestRefresh);
    Run(QStringLiteral("Box.SetFeedback(Warning)"));
    EXPECT_EQ(poBox->iFeedback(), YElement::eFeedbackWarning);
    EXPECT_EQ(oRepaints.count(), 1);
    Run(QStringLiteral("Box.SetFeedback(warning); Box.SetFeedback(unknown)"));
    EXPECT_EQ(oRepaints.count(), 1);
    EXPECT_EQ(poBox->iFeedback(), YElement::eFeedbackWarning);
}

// Builds three elements named Box at different depths, one of them inside an unnamed container, so
// each lookup shows which one wins. Names in a path are case-sensitive, whereas poFindElement at
// the end finds "Box" by "box".
TEST_F(ElementCommands, PathsResolveThroughUnnamedContainers)
{
    oMakeRoot(200, 200);
    auto poMain = poAdd(*m_pxRoot, oAttributes({{"name", "Main"}}));
    auto poTools = poAdd(*poMain, oAttributes({{"name", "Tools"}}));
    auto poOk = poAdd(*poTools, oAttributes({{"name", "Ok"}}));
    auto poBoxOfMain = poAdd(*poMain, oAttributes({{"name", "Box"}}));
    auto poUnnamed = poAdd(*poTools, {});
    auto poInner = poAdd(*poUnnamed, oAttributes({{"name", "Box"}}));
    auto poBox2 = poAdd(*poTools, oAttributes({{"name", "Box2"}}));
    auto poRootBox = poAdd(*m_pxRoot, oAttributes({{"name", "Box"}}));
    struct SCase
    {
        YElement* poFrom;
        const char* szPath;
        YElement* poExpected;
    };
    // From Tools, "Box" passes through the unnamed child to the inner Box, and "Box2" needs the
    // full name. "$This" is accepted in lower case, but "tools" does not find Tools. Asked of the
    // root, a bare "$Root" gives null although "$Root.Box" resolves, and "$Parent" gives null
    // because nothing lies above.
    const std::vector<SCase> aCases = {
        {poOk.get(), "$This", poOk.get()},
        {poOk.get(), "$this", poOk.get()},
        {poOk.get(), "$Parent", poTools.get()},
        {poOk.get(), "$Parent.$Parent.Box", poBoxOfMain.get()},
        {poOk.get(), "$Root.Main.Tools.Ok", poOk.get()},
        {poTools.get(), "Box", poInner.get()},
        {poTools.get(), "Box2", poBox2.get()},
        {poMain.get(), "Tools.Box", poInner.get()},
        {poMain.get(), "tools", nullptr},
        {m_pxRoot.get(), "$Root", nullptr},
        {m_pxRoot.get(), "$Root.Box", poRootBox.get()},
        {m_pxRoot.get(), "$Parent", nullptr},
        {m_pxRoot.get(), "Main.Nothing", nullptr},
    };
    for (const SCase& o : aCases)
        EXPECT_EQ(o.poFrom->poFindByPath(QString::fromLatin1(o.szPath)), o.poExpected) << o.szPath;
    // Paths leave out the root and unnamed containers, so the inner Box reads as a direct child of
    // Tools, in the same form that the lookup accepts.
    EXPECT_EQ(poOk->strPath(), QStringLiteral("Main.Tools.Ok"));
    EXPECT_EQ(poInner->strPath(), QStringLiteral("Main.Tools.Box"));
    EXPECT_EQ(poUnnamed->strPath(), QString());
    // Depth first, in child order: the Box inside Tools comes before Main's own.
    EXPECT_EQ(m_pxRoot->poFindElement(QStringLiteral("box")), poInner.get());
}

// The name index keeps the first of two children of one name; removing the second leaves
// that entry; removing the first erases it.
TEST_F(ElementCommands, NameIndexOfSameNamedChildren)
{
    oMakeRoot(200, 200);
    auto poFirst = poAdd(*m_pxRoot, oAttributes({{"name", "Twin"}}));
    auto poSecond = poAdd(*m_pxRoot, oAttributes({{"name", "Twin"}}));
    EXPECT_EQ(m_pxRoot->poFindByPath(QStringLiteral("Twin")), poFirst.get());
    // The second twin goes first on purpose: erasing the index entry by name alone, without
    // checking which child it points to, would make the remaining first twin unreachable.
    m_pxRoot->RemoveChild(poSecond);
    EXPECT_EQ(m_pxRoot->poFindByPath(QStringLiteral("Twin")), poFirst.get());
    m_pxRoot->RemoveChild(poFirst);
    EXPECT_EQ(m_pxRoot->poFindByPath(QStringLiteral("Twin")), nullptr);
    EXPECT_TRUE(m_pxRoot->apoChildren().empty());

    auto poThird = poAdd(*m_pxRoot, oAttributes({{"name", "Gone"}}));
    m_pxRoot->RemoveChildByPath(QStringLiteral("Gone"));
    EXPECT_TRUE(m_pxRoot->apoChildren().empty());
    // The test's own pointer keeps the element alive after removal, which lets it check that the
    // link to the parent was cleared.
    EXPECT_EQ(poThird->poParent(), nullptr);
}

TEST(ElementAttributes, ParseIntList)
{
    struct SCase
    {
        const char* szText;
        bool bSingle;
        bool bResult;
        std::array<int, 4> aiExpected;
    };
    // Numbers are stored as they are read, so a false result can leave the array partly changed.
    // "1, x, 3, 4" writes 1, then 0 for the x, and stops; five numbers fill all four places and
    // still fail. A lone "7" is copied to all four only when bSingle is set, and otherwise nothing
    // is written.
    const std::vector<SCase> aCases = {
        {"7", true, true, {7, 7, 7, 7}},
        {"7", false, false, {9, 9, 9, 9}},
        {"1,2", true, false, {1, 2, 9, 9}},
        {"1, x, 3, 4", true, false, {1, 0, 9, 9}},
        {" 1, 2 ,3,4 ", false, true, {1, 2, 3, 4}},
        {"1,2,3,4,5", true, false, {1, 2, 3, 4}},
        {"", true, false, {9, 9, 9, 9}},
    };
    for (const SCase& o : aCases)
    {
        // The 9s mark places that the parser did not touch; no input contains a 9.
        int ai[4] = {9, 9, 9, 9};
        EXPECT_EQ(YElement::ParseIntList(ai, QString::fromLatin1(o.szText), o.bSingle), o.bResult) << o.szText;
        EXPECT_EQ((std::array<int, 4>{ai[0], ai[1], ai[2], ai[3]}), o.aiExpected) << o.szText;
    }
}

// Sets by name: colour and image sets warn when asked for what is not registered, font sets
// never; an empty name is no set and no warning.
TEST_F(ElementCommands, SetLookupsWarnAsAsked)
{
    oMakeRoot(100, 100);
    auto poBox = poAdd(*m_pxRoot, {});
    std::shared_ptr<YVariable> poWarning = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true);
    // Reads the variable afresh on each call, since lookups report a missing set by writing their
    // message into "Warning".
    auto fnWarning = [&] { return poWarning->strValue(); };
    // Sets a known text first, so that the four lookups below can be shown to leave it alone. It
    // also clears whatever an earlier test left in this global variable.
    poWarning->SetValue(QStringLiteral("none"), false, 0);
    EXPECT_FALSE(poBox->poColorSet(QString()));
    EXPECT_FALSE(poBox->poImageSet(QString(), true));
    EXPECT_FALSE(poBox->poFontSet(QStringLiteral("Body")));
    EXPECT_FALSE(poBox->poImageSet(QStringLiteral("Icons"), false));
    EXPECT_EQ(fnWarning(), QStringLiteral("none"));
    // The same missing name as two lines up, now with the flag set: only the flag decides whether
    // an image set lookup warns. Colour sets take no flag here and warn for a missing name.
    EXPECT_FALSE(poBox->poImageSet(QStringLiteral("Icons"), true));
    EXPECT_EQ(fnWarning(), QStringLiteral("UI: Undefined image set: Icons"));
    EXPECT_FALSE(poBox->poColorSet(QStringLiteral("Accent")));
    EXPECT_EQ(fnWarning(), QStringLiteral("UI: Undefined color set: Accent"));
    // No text was registered on this root, and the result is an empty string, not the name that
    // was asked for.
    EXPECT_EQ(poBox->strText(QStringLiteral("any")), QString());
}
