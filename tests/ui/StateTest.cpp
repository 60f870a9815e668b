// Element states and their priority, visibility hooks, the attributes every element reads,
// styles and variable binding.

#include "UIHarness.h"

#include "Runtime/Environment.h"
#include "Runtime/Script.h"
#include "Runtime/Variable.h"
#include "ScreenScale.h"

using namespace UITest;

namespace
{

// These cases check what an element reports after its inputs change. State cases write the root's
// input pointers directly instead of sending mouse events, then read the state back. The hook,
// style and binding cases also go through the one global environment, where scripts leave
// variables that the test reads as evidence that they ran. Attributes, styles and commands enter
// by the same parsing and command paths, so most checks compare a text input with the resulting
// field.
class ElementState : public CRootTest
{
};

// Restores the input pointers of the tree that a case sets by hand.
struct SPointerGuard
{
    SYInputState& oInput;
    // Clears the pointers to null and does not put back earlier values. It holds a reference into
    // the root, so the guard has to be destroyed before the root is.
    ~SPointerGuard()
    {
        oInput.poCaptured = nullptr;
        oInput.poPressed = nullptr;
        oInput.poFocused = nullptr;
    }
};

} // namespace

TEST(ElementStateNames, NamesBothWays)
{
    EXPECT_EQ(strElementStateName(eStateFeedbackWarning), QStringLiteral("feedbackWarning"));
    // The two directions are not symmetric: the default state is written as an empty name, yet the
    // word "default" is also read back as that state. Reading ignores case.
    EXPECT_EQ(strElementStateName(eStateDefault), QString());
    EXPECT_EQ(eElementStateFromName(QStringLiteral("HOVER")), eStateHover);
    EXPECT_EQ(eElementStateFromName(QStringLiteral("feedbackerror")), eStateFeedbackError);
    EXPECT_EQ(eElementStateFromName(QStringLiteral("default")), eStateDefault);
}

TEST(ScreenScale, DpiThresholds)
{
    // The rows sit on both sides of each step: 130 and 131, then 180 and 181. Rounding dpi / 96 to
    // the nearest half would fail here, since 130 / 96 is about 1.35 and would already give 1.5.
    for (const auto& o : std::vector<std::pair<double, float>>{
             {96, 1.0f}, {130, 1.0f}, {131, 1.5f}, {144, 1.5f}, {180, 1.5f}, {181, 2.0f}, {192, 2.0f}})
        EXPECT_FLOAT_EQ(fYScaleForDpi(o.first), o.second) << o.first;
}

// Disabled before feedback before focus before pressed and hover before normal.
TEST_F(ElementState, PriorityOfStates)
{
    oMakeRoot(200, 200);
    SPointerGuard oGuard{m_pxRoot->oInput()};
    auto poParent = poAdd(*m_pxRoot, {});
    auto poBox = poAdd(*poParent, {});
    struct SCase
    {
        // Set on the parent, not on the box, so the first row also proves that a disabled parent
        // disables its children.
        bool bParentEnabled;
        int iFeedback;
        bool bFocused;
        bool bCaptured;
        bool bHovered;
        bool bPressed;
        EYElementState eExpected;
    };
    // The upper rows keep lower-ranking inputs switched on, so the expected state has to win
    // against them. In the lower rows, capture alone counts as hover even though the pointer
    // target is the root, and capture with press gives pressed.
    const std::vector<SCase> aCases = {
        {false, 3, true, true, true, true, eStateDisabled},
        {true, 3, true, true, true, true, eStateFeedbackError},
        {true, 1, true, false, false, false, eStateFeedbackOK},
        {true, 0, true, true, true, true, eStateFocused},
        {true, 0, false, true, false, true, eStatePressed},
        {true, 0, false, true, false, false, eStateHover},
        {true, 0, false, false, true, false, eStateHover},
        {true, 0, false, false, true, true, eStatePressed},
        {true, 0, false, false, false, false, eStateNormal},
    };
    const char* const aszFeedback[] = {"none", "OK", "warning", "error"};
    for (const SCase& o : aCases)
    {
        poParent->SetEnabled(o.bParentEnabled);
        // All rows share one box, so each row sets every input again; "none" removes the feedback
        // left by the row before.
        poBox->ExecuteCommand(YCommand(QStringLiteral("$This"), QStringLiteral("SetFeedback"),
                                       {QString::fromLatin1(aszFeedback[o.iFeedback])}),
                              nullptr);
        m_pxRoot->oInput().poFocused = o.bFocused ? poBox.get() : nullptr;
        m_pxRoot->oInput().poCaptured = o.bCaptured ? poBox.get() : nullptr;
        // The root stands for a pointer that is somewhere else in the tree. The cast gives both
        // branches of the conditional a common pointer type.
        m_pxRoot->oInput().poHovered = o.bHovered ? static_cast<YElement*>(poBox.get()) : m_pxRoot.get();
        m_pxRoot->oInput().poPressed = o.bPressed ? poBox.get() : nullptr;
        // The message is the row's index, worked out from its address, so the loop variable must
        // stay a reference into the vector.
        EXPECT_EQ(poBox->eState(), o.eExpected) << &o - aCases.data();
    }
    // Another element holding the capture hides the hover of the pointer target.
    m_pxRoot->oInput().poCaptured = poParent.get();
    // The last row left the box enabled, without feedback or focus, so only the parent's capture
    // can suppress the hover here.
    m_pxRoot->oInput().poHovered = poBox.get();
    m_pxRoot->oInput().poPressed = nullptr;
    EXPECT_EQ(poBox->eState(), eStateNormal);
}

// Hooks and scripts of visibility changes run once per change.
TEST_F(ElementState, OpacityHooksFireOnce)
{
    oMakeRoot(200, 200);
    auto poBox = poAdd(*m_pxRoot, oAttributes({{"onHide", "SetVariable(uiHides, hidden)"},
                                               {"onShow", "SetVariable(uiShows, shown)"}}));
    oFrame(QStringLiteral("state-hooks"));
    poBox->SetOpacity(0.0f);
    // Repeating 0 is no change of visibility, so the count stays at 1.
    poBox->SetOpacity(0.0f);
    EXPECT_EQ(poBox->m_nHidden, 1);
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable(QStringLiteral("uiHides"), QString()), QStringLiteral("hidden"));
    poBox->SetOpacity(0.5f);
    // Only leaving 0 counts as showing: 0 to 0.5 runs the hook, while 0.5 to 1 changes the opacity
    // of an element that is already visible.
    poBox->SetOpacity(1.0f);
    EXPECT_EQ(poBox->m_nShown, 1);
    EXPECT_EQ(poBox->m_nHidden, 1);
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable(QStringLiteral("uiShows"), QString()), QStringLiteral("shown"));
}

TEST_F(ElementState, AttributesOfEveryElement)
{
    oMakeRoot(200, 200);
    struct SCase
    {
        std::vector<std::pair<const char*, const char*>> aAttributes;
        float fOpacity;
        bool bEnabled;
    };
    // Visibility is expressed as opacity: "visible" set to false alone gives 0, but a given
    // opacity of 0.5 wins over it. An unreadable number leaves the opacity at 1. A platform that
    // is not accepted, the empty one included, both hides and disables the element.
    const std::vector<SCase> aCases = {
        {{{"visible", "false"}, {"opacity", "0.5"}}, 0.5f, true},
        {{{"visible", "FALSE"}}, 0.0f, true},
        {{{"opacity", "half"}}, 1.0f, true},
        {{{"enabled", "False"}}, 1.0f, false},
        {{{"platform", "windows"}}, 1.0f, true},
        {{{"platform", "Linux"}}, 1.0f, true},
        {{{"platform", "mac"}}, 0.0f, false},
        {{{"platform", ""}}, 0.0f, false},
    };
    for (const SCase& o : aCases)
    {
        // This local hides the harness function of the same name inside the loop, so the pairs are
        // appended by hand.
        QXmlStreamAttributes oAttributes;
        for (const auto& oPair : o.aAttributes)
            oAttributes.append(QString::fromLatin1(oPair.first), QString::fromLatin1(oPair.second));
        auto po = poAdd(*m_pxRoot, oAttributes);
        EXPECT_FLOAT_EQ(po->fOpacity(), o.fOpacity) << o.aAttributes[0].first << "=" << o.aAttributes[0].second;
        EXPECT_EQ(po->bEnabled(), o.bEnabled) << o.aAttributes[0].first << "=" << o.aAttributes[0].second;
    }
    auto poZ = poAdd(*m_pxRoot, oAttributes({{"zOrder", "x"}, {"activeArea", "Full"}, {"tooltip", "T"}}));
    EXPECT_EQ(poZ->iZOrder(), 0);
    EXPECT_TRUE(poZ->bFullActiveArea());
    EXPECT_EQ(poZ->strTooltip(), QStringLiteral("T"));
    {
        auto poFocused = poAdd(*m_pxRoot, oAttributes({{"focused", "TRUE"}}));
        EXPECT_EQ(m_pxRoot->oInput().poFocused, poFocused.get());
        // The input state holds a plain pointer, so removing the focused element has to clear it,
        // or it would dangle once the element is gone.
        m_pxRoot->RemoveChild(poFocused);
    }
    EXPECT_EQ(m_pxRoot->oInput().poFocused, nullptr);
}

// Styles fill in what the element's own attributes leave, the rightmost style winning; a
// layout attribute keeps a style's margins but loses its scripts; parsing again does not
// add a second hover script.
TEST_F(ElementState, StylesAndLayoutAttributes)
{
    oMakeRoot(200, 200);
    m_pxRoot->RegisterStyle(QStringLiteral("Wide"), oAttributes({{"name", "Wide"}, {"margins", "4"}, {"tooltip", "w"}}));
    m_pxRoot->RegisterStyle(QStringLiteral("Tip"),
                            oAttributes({{"tooltip", "t"}, {"onShow", "SetVariable(uiStyleShow, 1)"}}));
    auto poBox = poAdd(*m_pxRoot, oAttributes({{"onHoverEnter", "$This.SetVariable(uiHovers, x)"}}));
    // Both styles have a tooltip, and "t" wins because Tip stands to the right of Wide; the
    // margins can only come from Wide. The unknown name leaves the others applied and is reported
    // through the Warning variable.
    poBox->SetStyle(QStringLiteral("Wide,Tip,Missing"));
    EXPECT_EQ(poBox->aiMargins()[0], 4);
    EXPECT_EQ(poBox->strTooltip(), QStringLiteral("t"));
    EXPECT_TRUE(poBox->poOnShow());
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable(QStringLiteral("Warning"), QString()),
              QStringLiteral("UI: Style not found: Missing"));
    // The stored attributes hold no style: an empty style text re-applies nothing.
    poBox->SetLayoutAttribute(QStringLiteral("padding"), QStringLiteral("2"));
    EXPECT_EQ(poBox->aiMargins()[0], 4);
    EXPECT_EQ(poBox->aiPadding()[0], 2);
    EXPECT_FALSE(poBox->poOnShow());

    std::shared_ptr<YVariable> poHovers = YEnvironment::oGlobal().poVariable(QStringLiteral("uiHovers"), true);
    poHovers->SetValue(QStringLiteral("0"), false, 0);
    int nCalls = 0;
    // Counts broadcasts because the value cannot tell one script from two: both would leave "x".
    // The counter is reached through a pointer since a local struct cannot use the function's own
    // variables.
    struct SCount : IYReceiver
    {
        int* pn;
        void ReceiveMessage(YBroadcaster::EMessage e, YBroadcaster*) override { *pn += e == YBroadcaster::eValueChanged; }
    } oCount;
    oCount.pn = &nCalls;
    poHovers->AddReceiver(&oCount);
    poBox->bDispatchPointerEvent(ePointerHoverEnter, {0, 0}, 0, Qt::NoModifier);
    EXPECT_EQ(nCalls, 1);
    // The receiver is registered by address and lives on the stack, so it must be removed before
    // the function returns.
    poHovers->RemoveReceiver(&oCount);
}

// Binding strips "$" and ignores a second binding of the same name in another case; value
// changes reach the element, temporary ones its other hook.
TEST_F(ElementState, VariableBinding)
{
    oMakeRoot(200, 200);
    auto poBox = poAdd(*m_pxRoot, {});
    poBox->AttachVariable(QStringLiteral("$uiWidth"));
    EXPECT_EQ(poBox->strVariableName(), QStringLiteral("uiWidth"));
    std::shared_ptr<YVariable> poVariable = poBox->poVariable();
    ASSERT_TRUE(poVariable);
    // The lookup ignores case and returns the same object, which is why the second binding below
    // counts as a repeat and the first spelling is kept.
    EXPECT_EQ(poVariable, YEnvironment::oGlobal().poFindVariable(QStringLiteral("uiwidth")));
    poBox->AttachVariable(QStringLiteral("uiwidth"));
    EXPECT_EQ(poBox->strVariableName(), QStringLiteral("uiWidth"));
    poVariable->SetValue(QStringLiteral("3"), true, 0);
    EXPECT_EQ(poBox->m_aidChanged.size(), 1u);
    // An empty name unbinds the element. The test still holds the variable, so the next change
    // does happen but must not add a second entry.
    poBox->AttachVariable(QString());
    poVariable->SetValue(QStringLiteral("4"), true, 0);
    EXPECT_EQ(poBox->m_aidChanged.size(), 1u);
}
