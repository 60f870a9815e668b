// The selection summary in the "Selection." variables and the edits made through them: one
// table of cases, each a selection of boxes, an edit (or none) and what the objects, the
// variables and the app's callbacks show afterwards.

#include "DisplayInteractionHarness.h"

#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

namespace
{

namespace DT = DisplayInteractionTest;
using Kv::CProject;

// Reads the summary the way the UI sees it, through named variables in the global environment. The
// tests change objects directly with setters, call UpdateSelectionSummary to bring the variables
// up to date, and then either read the variables or write one of them and look at the objects and
// the recorded app calls. That order matters: an edit is worked out against the summary, so the
// summary has to describe the current selection first.
class DisplaySelectionSummary : public DT::CDisplayTest
{
protected:
    static std::shared_ptr<YVariable> poVariable(const char* szName)
    {
        return YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true);
    }
    // A variable can hold several values; the summary's numbers are read from the first one.
    static double dValue(const char* szName) { return poVariable(szName)->oValue(0).dNumber; }
    static QString strValue(const char* szName) { return poVariable(szName)->strValue(); }
};

} // namespace

// With no selection, the variables take fixed neutral values instead of keeping those of an
// earlier selection.
TEST_F(DisplaySelectionSummary, NothingSelected)
{
    Kv::CProjectDisplay& o = oDisplay(QStringLiteral(R"(allowObjectSelection="true")"));
    Show({DT::poBox({0, 0, 0}, {10, 10, 10})});
    o.UpdateSelectionSummary();
    EXPECT_EQ(strValue("Selection.Name"), QStringLiteral("0 Models Selected"));
    EXPECT_EQ(dValue("Selection.Size.X"), 0);
    EXPECT_EQ(dValue("Selection.Rotation.Z"), 0);
    // Preset 1 is what the thickness shows when no object supplies a bias, while thickening itself
    // reads as off.
    EXPECT_EQ(dValue("Selection.Thickness"), 1);
    EXPECT_EQ(strValue("Selection.Thickening"), QStringLiteral("false"));
    EXPECT_EQ(dValue("Selection.Position.X"), 0);
    // The largest float marks "no elevation", since 0 is a real one: a selection standing on the
    // plate. Widening a float to double is exact, so the values can be compared for equality.
    EXPECT_EQ(dValue("Selection.Elevation"), double(std::numeric_limits<float>::max()));
    EXPECT_EQ(astrAppCalls().last(), QStringLiteral("OnSelectionChanged(0)"));
    EXPECT_FALSE(o.bIsObjectSelected(0));
    // Only one object is shown, so 7 lies past the end: an unknown index answers false.
    EXPECT_FALSE(o.bIsObjectSelected(7));
}

// Follows one pair of objects through several selections to show when the scale is an object's own
// and when it is measured against a reference size. A group has no scale of its own: its reference
// is its size when it was first summarised, and it is replaced when the selection changes.
TEST_F(DisplaySelectionSummary, SummaryOfOneAndOfGroups)
{
    Kv::CProjectDisplay& o = oDisplay();
    auto a = DT::poBox({0, 0, 0}, {10, 20, 40}, {0, 0, 5});
    auto b = DT::poBox({0, 0, 0}, {10, 10, 10}, {30, 0, 0});
    // 400 degrees is there to wrap to 40, and -30 to show that a negative angle is not turned into
    // 330.
    a->SetRotation({400, -30, 10}, 0);
    b->SetRotation({0, 0, 20}, 0);
    a->SetScale({2, 1, 1}, 0);
    Show({a, b});
    a->SetSelected(true);
    o.UpdateSelectionSummary();
    // One object: its own angles modulo 360 with their sign, its scale, the extents of its final box.
    EXPECT_FLOAT_EQ(dValue("Selection.Rotation.X"), 40);
    EXPECT_FLOAT_EQ(dValue("Selection.Rotation.Y"), -30);
    EXPECT_FLOAT_EQ(dValue("Selection.Scale.X"), 200);
    EXPECT_FLOAT_EQ(dValue("Selection.Scale.Y"), 100);
    // The box is turned about all three axes, so its extent is compared with the object's own
    // final box, not with a number worked out by hand.
    EXPECT_NEAR(dValue("Selection.Size.X"), a->oFinalBBox().vecSize().x, 1e-4);
    EXPECT_TRUE(o.bIsObjectSelected(0));

    // Two objects: no common angle, scale 100 %.
    a->SetRotation({0, 0, 10}, 0);
    a->SetScale({1, 1, 1}, 0);
    b->SetSelected(true);
    o.UpdateSelectionSummary();
    EXPECT_EQ(strValue("Selection.Name"), QStringLiteral("2 Models Selected"));
    EXPECT_EQ(dValue("Selection.Rotation.Z"), 0);
    EXPECT_EQ(dValue("Selection.Scale.X"), 100);
    EXPECT_EQ(dValue("Selection.Scale"), 100);
    // Unturned, as a new group.
    b->SetSelected(false);
    // This update with one object selected is needed: it ends the first group. Without it,
    // selecting b again would look like the same group, still measured against the boxes as they
    // were when turned.
    o.UpdateSelectionSummary();
    a->SetRotation({0, 0, 0}, 0);
    b->SetRotation({0, 0, 0}, 0);
    b->SetSelected(true);
    o.UpdateSelectionSummary();
    const TYAxisAlignedBox<float> oUnion = [&]
    {
        TYAxisAlignedBox<float> u = a->oPostFinalBBox();
        u.Include(b->oPostFinalBBox());
        return u;
    }();
    // The boxes cover x from 0 to 10 and from 30 to 40, so the group is 40 wide, gap included.
    // This width becomes the reference for the scale below.
    EXPECT_NEAR(dValue("Selection.Size.X"), 40, 1e-4);
    EXPECT_NEAR(dValue("Selection.Position.X"), oUnion.vecCenter().x, 1e-4);
    // The lowest bottom counts: a stands at 5, b at 0.
    EXPECT_NEAR(dValue("Selection.Elevation"), 0, 1e-4);
    // The same two, doubled along x only: the reference scale follows along x.
    a->SetScale({2, 1, 1}, 0);
    b->SetScale({2, 1, 1}, 0);
    b->SetPosition({30 + 30, 0, 0}, 0); // the group doubles about x = 0
    o.UpdateSelectionSummary();
    // The boxes now cover 0 to 20 and 60 to 80: 80 against the reference of 40 gives 200 %. The
    // uniform scale stays at 100, as only one axis has grown.
    EXPECT_NEAR(dValue("Selection.Scale.X"), 200, 1e-3);
    EXPECT_NEAR(dValue("Selection.Scale.Y"), 100, 1e-3);
    EXPECT_EQ(dValue("Selection.Scale"), 100);
    // Another selection starts again: one object at its own scale.
    b->SetSelected(false);
    o.UpdateSelectionSummary();
    EXPECT_NEAR(dValue("Selection.Scale.X"), 200, 1e-3);
    b->SetSelected(true);
    o.UpdateSelectionSummary();
    // The group is formed anew, so its present width of 80 is the reference and it starts at 100
    // %, although both objects still have a scale of 2 along x.
    EXPECT_EQ(dValue("Selection.Scale.X"), 100);
}

// A bias is shown as the nearest of the presets 0.25, 0.5 and 0.75, numbered 0 to 2. For example,
// 0.6 is 0.1 away from 0.5 but 0.15 away from 0.75, so it shows as preset 1.
TEST_F(DisplaySelectionSummary, ThicknessPresets)
{
    Kv::CProjectDisplay& o = oDisplay();
    auto a = DT::poBox({0, 0, 0}, {10, 10, 10});
    Show({a});
    a->SetSelected(true);
    const std::pair<float, int> aCases[] = {{0.6f, 1},  {0.7f, 2},  {0.3f, 0},
                                            {0.25f, 0}, {0.75f, 2}, {0.5f, 1}};
    for (const auto& c : aCases)
    {
        a->SetBias(c.first);
        o.UpdateSelectionSummary();
        EXPECT_EQ(dValue("Selection.Thickness"), c.second) << c.first;
        EXPECT_EQ(strValue("Selection.Thickening"), QStringLiteral("true"));
    }
}

// Each case builds fresh objects, writes one variable as text and checks the objects and the calls
// sent. The calls reach the checks without the selection reports, so an empty list means that the
// edit changed nothing the app has to know.
TEST_F(DisplaySelectionSummary, Edits)
{
    Kv::CProjectDisplay& o = oDisplay();
    // The first object's box before the edit.
    static TYAxisAlignedBox<float> s_oBefore;
    struct SCase
    {
        const char* szName;
        const char* szVariable;
        const char* szValue;
        // The selection: boxes (min, max, position); which are selected.
        std::function<void(std::vector<std::shared_ptr<Kv::CAssemblyInstance>>&)> fnSetUp;
        std::function<void(const std::vector<std::shared_ptr<Kv::CAssemblyInstance>>&, const QStringList&)>
            fnCheck;
    };
    // Together the two cover x from 0 to 30 and z from 5 to 45, so the centre in x is 15 and the
    // elevation 5. The expected offsets and factors below come from these numbers.
    const auto fnTwoCubes = [](std::vector<std::shared_ptr<Kv::CAssemblyInstance>>& a)
    {
        a = {DT::poBox({0, 0, 0}, {10, 10, 40}, {0, 0, 5}), DT::poBox({0, 0, 0}, {10, 10, 40}, {20, 0, 5})};
        // The original index is the first argument of the per-object callbacks, so it tells the
        // two objects apart in the checks.
        a[0]->nOriginalIndex = 0;
        a[1]->nOriginalIndex = 1;
        a[0]->SetSelected(true);
        a[1]->SetSelected(true);
    };
    const auto fnOneCube = [](std::vector<std::shared_ptr<Kv::CAssemblyInstance>>& a)
    {
        a = {DT::poBox({0, 0, 0}, {10, 10, 10}, {10, 0, 0})};
        a[0]->nOriginalIndex = 0;
        a[0]->SetSelected(true);
    };
    const SCase aCases[] = {
        {"elevation -3 moves the bottom to 0, by 5", "Selection.Elevation", "-3", fnTwoCubes,
         [](const auto& a, const QStringList& astr)
         {
             EXPECT_EQ(a[0]->vecPostOffset(), TY3Vector<float>(0, 0, -5));
             EXPECT_EQ(a[1]->vecPostOffset(), TY3Vector<float>(0, 0, -5));
             // Each object reports its own layout, but the edit as a whole is announced once.
             EXPECT_EQ(astr.count(QStringLiteral("OnObjectsChanged()")), 1);
             EXPECT_TRUE(
                 astr.contains(QStringLiteral("OnLayoutChanged(1, 0.0000000000, 0.0000000000, -5.0000000000, "
                                              "0.0000000000, 1)")));
         }},
        {"position x 0 centres the selection", "Selection.Position.X", "0", fnTwoCubes,
         [](const auto& a, const QStringList&)
         {
             // The centre goes from 15 to 0, and both objects get the same offset, so their
             // spacing is kept.
             EXPECT_EQ(a[0]->vecPostOffset(), TY3Vector<float>(-15, 0, 0));
             EXPECT_EQ(a[1]->vecPostOffset(), TY3Vector<float>(-15, 0, 0));
         }},
        {"size x equal to the size writes it back and sends nothing", "Selection.Size.X", "30", fnTwoCubes,
         [](const auto& a, const QStringList& astr)
         {
             EXPECT_EQ(a[0]->vecScale(), TY3Vector<float>(1, 1, 1));
             EXPECT_TRUE(astr.isEmpty()) << astr.join(QStringLiteral("; ")).toStdString();
             EXPECT_EQ(
                 YEnvironment::oGlobal().poVariable(QStringLiteral("Selection.Size.X"), false)->strValue(),
                 QStringLiteral("30"));
         }},
        {"size x 60 doubles x", "Selection.Size.X", "60", fnTwoCubes,
         [](const auto& a, const QStringList& astr)
         {
             // The factor is the wanted size over the present one, 60 / 30 = 2, and applies to x
             // alone.
             EXPECT_EQ(a[0]->vecScale(), TY3Vector<float>(2, 1, 1));
             EXPECT_EQ(a[1]->vecScale(), TY3Vector<float>(2, 1, 1));
             EXPECT_TRUE(astr.contains(
                 QStringLiteral("OnScaleChanged(1, 2.0000000000, 1.0000000000, 1.0000000000)")));
         }},
        {"scale 50 halves about the centre", "Selection.Scale", "50", fnTwoCubes,
         [](const auto& a, const QStringList&)
         {
             EXPECT_EQ(a[0]->vecScale(), TY3Vector<float>(0.5f, 0.5f, 0.5f));
             TYAxisAlignedBox<float> u = a[0]->oPostFinalBBox();
             u.Include(a[1]->oPostFinalBBox());
             // The centre is kept in x, but in z the bottom is held: scaling about the middle of
             // the height would lift it from 5 to 15.
             EXPECT_NEAR(u.vecCenter().x, 15, 1e-4);
             EXPECT_NEAR(u.vecMin.z, 5, 1e-4);
             EXPECT_NEAR(u.vecSize().x, 15, 1e-4);
         }},
        {"scale 5 stops at 1 unit", "Selection.Scale", "5", fnTwoCubes,
         [](const auto& a, const QStringList&) { EXPECT_NEAR(a[0]->vecScale().x, 0.1f, 1e-6); }},
        {"rotation z 370 is 10", "Selection.Rotation.Z", "370", fnOneCube,
         [](const auto& a, const QStringList& astr)
         {
             EXPECT_EQ(a[0]->vecRotation(), TY3Vector<float>(0, 0, 10));
             EXPECT_EQ(YEnvironment::oGlobal()
                           .poVariable(QStringLiteral("Selection.Rotation.Z"), false)
                           ->strValue(),
                       QStringLiteral("10"));
             EXPECT_EQ(astr.first(),
                       QStringLiteral("OnRotationChanged(0, 0.0000000000, 0.0000000000, 10.0000000000)"));
         }},
        {"rotation -30 stays -30", "Selection.Rotation.X", "-30", fnOneCube,
         [](const auto& a, const QStringList&)
         { EXPECT_EQ(a[0]->vecRotation(), TY3Vector<float>(-30, 0, 0)); }},
        {"rotation to the same value does nothing", "Selection.Rotation.Y", "360", fnOneCube,
         [](const auto& a, const QStringList& astr)
         {
             // 360 wraps to 0, the angle the object already has, so no call is sent.
             EXPECT_EQ(a[0]->vecRotation(), TY3Vector<float>(0, 0, 0));
             EXPECT_TRUE(astr.isEmpty());
         }},
        {"post rotation", "Selection.PostRecipeRotation", "45", fnOneCube,
         [](const auto& a, const QStringList& astr)
         {
             // This angle is kept apart from the object's own rotation and is reported with the
             // layout.
             EXPECT_EQ(a[0]->fPostZRotation(), 45);
             EXPECT_TRUE(astr.first().endsWith(QStringLiteral("45.0000000000, 1)")));
         }},
        {"thickening on, preset 2", "Selection.Thickening", "true", fnTwoCubes,
         [](const auto&, const QStringList& astr)
         {
             // The variable only switches thickening on; the amount comes from the thickness
             // preset, which the loop sets to 2, meaning 0.75.
             EXPECT_EQ(astr, (QStringList{QStringLiteral("OnBiasChanged(0, 0.7500000000)"),
                                          QStringLiteral("OnBiasChanged(1, 0.7500000000)"),
                                          QStringLiteral("OnObjectsChanged()")}));
         }},
        {"auto orientation keeps footprint centre and bottom", "Selection.Orientation", "auto",
         [](std::vector<std::shared_ptr<Kv::CAssemblyInstance>>& a)
         {
             a = {DT::poBox({0, 0, 0}, {10, 20, 40}, {10, 0, 3})};
             a[0]->SetRotation({30, 0, 0}, 0);
             a[0]->SetSelected(true);
         },
         [](const auto& a, const QStringList& astr)
         {
             const TYAxisAlignedBox<float> b = a[0]->oPostFinalBBox();
             EXPECT_EQ(a[0]->vecRotation(), TY3Vector<float>(0, 0, 0));
             EXPECT_NEAR(b.vecCenter().x, s_oBefore.vecCenter().x, 1e-3);
             EXPECT_NEAR(b.vecCenter().y, s_oBefore.vecCenter().y, 1e-3);
             EXPECT_NEAR(b.vecMin.z, s_oBefore.vecMin.z, 1e-3);
             // Makes sure the box really turned: tilted by 30 degrees it is 20 cos 30 + 40 sin 30,
             // about 37.3, deep in y, and upright it is 20.
             EXPECT_NE(b.vecSize().y, s_oBefore.vecSize().y);
             EXPECT_EQ(astr.last(), QStringLiteral("OnObjectsChanged()"));
         }},
    };
    for (const SCase& c : aCases)
    {
        std::vector<std::shared_ptr<Kv::CAssemblyInstance>> a;
        c.fnSetUp(a);
        std::vector<std::shared_ptr<Kv::CGeometryInstance>> apo(a.begin(), a.end());
        Show(apo);
        o.UpdateSelectionSummary();
        // Set after the update, because the summary writes this variable too and would replace the
        // preset.
        poVariable("Selection.Thickness")->SetValue(2.0, false);
        // The box is static so that the check functions, which capture nothing, can still read it.
        // It has to be taken before the edit below.
        s_oBefore = a[0]->oPostFinalBBox();
        ClearAppCalls();
        poVariable(c.szVariable)->SetValue(QString::fromLatin1(c.szValue), true);
        QStringList astr = astrAppCalls();
        astr.removeAll(QStringLiteral("OnSelectionChanged(2)"));
        astr.removeAll(QStringLiteral("OnSelectionChanged(1)"));
        SCOPED_TRACE(c.szName);
        c.fnCheck(a, astr);
    }
}

// The lower bound of a factor is 1 over the smallest extent along that axis, so the thinnest
// object decides. In y and z that is the rod: its 2 units allow 0.5, where the 4-unit cube alone
// would allow 0.25. There is also an upper limit of 1e6.
TEST_F(DisplaySelectionSummary, ClampKeepsEveryObjectAtOneUnit)
{
    Kv::CProjectDisplay& o = oDisplay();
    // A 4-unit cube, a 300-unit rod and a flat square (no extent in z).
    auto poFlat = std::make_shared<Kv::CAssemblyInstance>(DT::poBoxAssembly({0, 0, 0}, {20, 20, 0}));
    Show({DT::poBox({0, 0, 0}, {4, 4, 4}), DT::poBox({0, 0, 0}, {300, 2, 2}), poFlat});
    struct SCase
    {
        TY3Vector<float> f, vecExpected;
    };
    const SCase aCases[] = {
        // x: 1/4 from the cube, but never below 2 V / 300 for the rod: 0.25 then min(0.25, 0.667).
        {{0.1f, 0.1f, 0.1f}, {0.25f, 0.5f, 0.5f}},
        {{1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f}},
        {{2e6f, 1, 1}, {1e6f, 1, 1}},
    };
    for (const SCase& c : aCases)
    {
        // The clamp changes its argument in place, so it works on a copy of the constant case.
        TY3Vector<float> f = c.f;
        o.ClampScaleFactors(f);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(f[k], c.vecExpected[k]) << k;
    }
    // The flat square, selected alone, halves uniformly: its zero height sets no bound.
    poFlat->SetSelected(true);
    o.UpdateSelectionSummary();
    poVariable("Selection.Scale")->SetValue(50.0, true);
    EXPECT_EQ(poFlat->vecScale(), TY3Vector<float>(0.5f, 0.5f, 0.5f));
}

// A temporary value, as sent while a slider is dragged, changes only the transform used for
// display. The object's own scale stays as it was, so a preview leaves nothing to undo.
TEST_F(DisplaySelectionSummary, ScaleSliderPreviewsOnTheDisplayOnly)
{
    Kv::CProjectDisplay& o = oDisplay();
    auto a = DT::poBox({0, 0, 0}, {10, 10, 10}, {0, 0, 0});
    a->SetSelected(true);
    Show({a});
    o.UpdateSelectionSummary();
    ClearAppCalls();
    auto poScaleX = poVariable("Selection.Scale.X");
    poScaleX->SetTempValue(300.0, true);
    EXPECT_EQ(a->oDisplayTransform().vecScale, TY3Vector<float>(3, 1, 1));
    EXPECT_EQ(a->vecScale(), TY3Vector<float>(1, 1, 1));
    EXPECT_EQ(poScaleX->vecTempValues()[0].dNumber, 300);
    // The committed per-axis value is the app's to apply.
    poScaleX->SetValue(300.0, true);
    EXPECT_EQ(a->vecScale(), TY3Vector<float>(1, 1, 1));
    // Neither the preview nor the commit is reported, unlike edits of the size or the uniform
    // scale, which the display applies itself and announces.
    EXPECT_TRUE(astrAppCalls().isEmpty());
}
