// The project display's class commands and the selection-wide operations, with the exact
// callbacks the app receives, and the printing information it publishes.

#include "DisplayAppHarness.h"

#include "../innercore/DensityField/ShapeFields.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/DensityInstance.h"
#include "ProjectDisplay/ImageWidget.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"

using namespace DisplayAppTest;
using Kv::CProject;
using Kv::CProjectDisplay;

namespace
{

// Commands go straight to the display's ExecuteClassCommand, and the tests then compare the object
// state and the recorded callbacks. The recorder keeps collecting until ClearCalls(), so a test
// clears it after its setup and between cases; otherwise earlier calls would turn up in the next
// comparison.
class DisplayCommands : public CDisplayAppTest
{
protected:
    // Bypasses mouse and keyboard input: the command is built here and handed to the display in
    // the same call, so its effects can be checked as soon as Run returns.
    static void Run(CProjectDisplay& o, const char* szCommand, const QStringList& astr = {})
    {
        o.ExecuteClassCommand(YCommand(QStringLiteral("ProjectDisplay"), QString::fromLatin1(szCommand), astr));
    }
    // Makes the recipe non-empty, which is all the tests need from the step. The push happens
    // under the recipe's write lock; the lock_guard takes it through oWrite and releases it when
    // the function returns.
    static void AddStep()
    {
        Kv::CRecipe& oRecipe = CProject::oGlobal().oRecipe();
        YReadWriteMutex::CWriteLock oWrite(oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand(QString(), QStringLiteral("NoSuchShaper"))));
    }
    // Formats expected numbers with the same function as the callbacks' side, so the comparisons
    // pin the values and not the way a number is written.
    static QString F(double d) { return Kv::DisplayCallbacks::strNumber(d); }
};

// A box between the corners a and b with both flags set on the instance itself, without going
// through the display's SelectObject. It takes part in a test once Show has been given it.
std::shared_ptr<Kv::CAssemblyInstance> poSelectable(const TY3Vector<float>& a, const TY3Vector<float>& b, bool bSelected)
{
    auto po = poBox(a, b);
    po->SetSelectable(true);
    po->SetSelected(bSelected);
    return po;
}

} // namespace

TEST_F(DisplayCommands, ViewModesEnvironmentsAndWidgetSwitches)
{
    CProjectDisplay& o = oDisplay(
        120, 90, QString(),
        QStringLiteral(R"(<environment name="A"/><environment name="B"/><environment name="C"/>)"));
    // Nothing to show as voxels: the toggles stay in the mesh view.
    Run(o, "ToggleVoxelMode");
    EXPECT_EQ(o.m_eDisplayMode, 0);
    AddStep();
    // Command names match whatever their case. With a step in the recipe the same toggle now
    // leaves the mesh view (0) for the voxel view (2); the iso voxel view is 1.
    Run(o, "togglevoxelmode");
    EXPECT_EQ(o.m_eDisplayMode, 2);
    SettleRecipe();
    // From one voxel view to the other only through the mesh view.
    Run(o, "ToggleIsoVoxelMode");
    EXPECT_EQ(o.m_eDisplayMode, 2);
    // Set by hand to stand for a failed volume rendering. Toggling back to the mesh view has to
    // clear it, so that the failure does not outlast the view it belongs to.
    o.m_bVolumeRenderingFailed = true;
    Run(o, "ToggleVoxelMode");
    EXPECT_EQ(o.m_eDisplayMode, 0);
    EXPECT_FALSE(o.m_bVolumeRenderingFailed);
    Run(o, "ToggleIsoVoxelMode");
    EXPECT_EQ(o.m_eDisplayMode, 1);
    SettleRecipe();
    // The mode already set asks for no repaint.
    m_pxRoot->grabFramebuffer();
    // A precondition: if a request were still pending after the paint, the check after
    // SetDisplayMode could not tell an old request from a new one.
    ASSERT_FALSE(o.m_bRepaintRequested);
    o.SetDisplayMode(1);
    EXPECT_FALSE(o.m_bRepaintRequested);

    // The environments in XML order, wrapping after the last; the variable follows.
    const std::shared_ptr<YVariable> poCurrent =
        YEnvironment::oGlobal().poVariable(QStringLiteral("ProjectDisplay.CurrentEnvironment"), true);
    // The display starts at the first environment, A, so four steps give B, C, A, B; the fourth
    // shows that cycling goes on normally after the wrap. Each entry pairs the iterator's name
    // with the variable's text, so the two cannot drift apart unnoticed.
    QStringList astrVisited;
    for (int i = 0; i < 4; ++i)
    {
        Run(o, "CycleEnvironments");
        astrVisited << (*o.m_itCurrentEnvironment)->m_strName + '=' + poCurrent->strValue();
    }
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(astrVisited, (QStringList{"B=B", "C=C", "A=A", "B=B"}));

    EXPECT_FALSE(o.m_oRotationGizmo.bVisible());
    Run(o, "ShowRotationWidget");
    EXPECT_TRUE(o.m_oRotationGizmo.bVisible());
    Run(o, "HideRotationWidget");
    EXPECT_FALSE(o.m_oRotationGizmo.bVisible());
    Run(o, "ShowImageWidget");
    EXPECT_TRUE(o.m_pxImageWidget->bActive());
    Run(o, "HideImageWidget");
    EXPECT_FALSE(o.m_pxImageWidget->bActive());
    // An unknown command with an argument has no expectation after it; the call just has to
    // return.
    Run(o, "NoSuchCommand", {QStringLiteral("1")});
}

TEST_F(DisplayCommands, CyclingWithoutEnvironmentsOnlyRepaints)
{
    CProjectDisplay& o = oDisplay(80, 60, QString(), QString());
    // With no environments the iterator equals end() and must not be dereferenced or advanced, so
    // the command has to leave it where it is.
    ASSERT_TRUE(o.m_itCurrentEnvironment == o.m_aEnvironments.end());
    Run(o, "CycleEnvironments");
    EXPECT_TRUE(o.m_itCurrentEnvironment == o.m_aEnvironments.end());
}

TEST_F(DisplayCommands, RotateZTurnsTheSelectionAndReportsEveryObject)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    const auto po0 = poSelectable({0, 0, 0}, {10, 10, 10}, true);
    const auto po1 = poSelectable({20, 0, 0}, {30, 10, 10}, false);
    const auto po2 = poSelectable({40, 0, 0}, {50, 10, 10}, true);
    Show({po0, po1, po2});
    // A non-zero offset and rotation beforehand show that RotateZ adds to the existing angle and
    // leaves the offset alone.
    po2->SetPostOffset({1.5f, -2, 0.25f}, 0);
    po2->SetPostZRotation(10, 0);
    ClearCalls();
    struct SCase
    {
        QStringList astrArguments;
        float fTurn;
    };
    // The turns add up over the cases: 30, 30, 30, then 17.5 for the first object, and 10 more for
    // the third. Text that is no number and a missing argument both count as a turn of 0, and a
    // second argument is ignored.
    float fTotal0 = 0;
    for (const SCase& c : {SCase{{QStringLiteral("30")}, 30}, SCase{{QStringLiteral("abc")}, 0},
                           SCase{{}, 0}, SCase{{QStringLiteral("-12.5"), QStringLiteral("9")}, -12.5f}})
    {
        Run(o, "RotateZ", c.astrArguments);
        fTotal0 += c.fTurn;
        EXPECT_FLOAT_EQ(po0->fPostZRotation(), fTotal0);
        EXPECT_FLOAT_EQ(po1->fPostZRotation(), 0);
        EXPECT_FLOAT_EQ(po2->fPostZRotation(), 10 + fTotal0);
        // One report per selected object in index order, then one closing call for the batch.
        // Object 1 is not selected and is skipped, while a turn of 0 is still reported. The last
        // argument is 1 here but 0 after ScaleToFit.
        EXPECT_EQ(astrCalls(),
                  (QStringList{QStringLiteral("OnLayoutChanged(0, %1, %1, %1, %2, 1)").arg(F(0), F(fTotal0)),
                               QStringLiteral("OnLayoutChanged(2, %1, %2, %3, %4, 1)")
                                   .arg(F(1.5), F(-2), F(0.25), F(10 + fTotal0)),
                               QStringLiteral("OnObjectsChanged()")}))
            << c.astrArguments.join(',').toStdString();
        ClearCalls();
    }
    // Nothing selected: only the batch's end.
    po0->SetSelected(false);
    po2->SetSelected(false);
    Run(o, "RotateZ", {QStringLiteral("5")});
    EXPECT_EQ(astrCalls(), QStringList{QStringLiteral("OnObjectsChanged()")});
}

TEST_F(DisplayCommands, ScaleToFitShrinksIntoThePrintVolumeAndCentres)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    // 200 x 50 x 50 in two objects, resting at z = 3, off-centre.
    const auto poA = poSelectable({-40, 10, 3}, {60, 60, 53}, true);
    const auto poB = poSelectable({60, 10, 3}, {160, 60, 53}, true);
    Show({poA, poB});
    ClearCalls();
    Run(o, "ScaleToFit");
    for (const auto& po : {poA, poB})
        EXPECT_EQ(po->vecScale(), TY3Vector<float>(0.5f, 0.5f, 0.5f));
    // The group runs from -40 to 160 in X, so its centre is 60. Halved about that centre and moved
    // to the origin, the first box covers -50 to 0 and the second 0 to 50.
    TYAxisAlignedBox<float> oGroup = poA->oPostFinalBBox();
    oGroup.Include(poB->oPostFinalBBox());
    const TY3Vector<float> vecSize = oGroup.vecSize();
    EXPECT_NEAR(vecSize.x, 100, 1e-3);
    EXPECT_NEAR(vecSize.y, 25, 1e-3);
    EXPECT_NEAR(vecSize.z, 25, 1e-3);
    // Centred on the plate origin in X and Y; the bottom stays.
    EXPECT_NEAR(oGroup.vecCenter().x, 0, 1e-3);
    EXPECT_NEAR(oGroup.vecCenter().y, 0, 1e-3);
    EXPECT_NEAR(oGroup.vecMin.z, 3, 1e-3);
    // The two halves still touch at the group's middle.
    EXPECT_NEAR(poA->oPostFinalBBox().vecMax.x, 0, 1e-3);
    const QStringList astr = astrCalls();
    // Fatal, because the checks below index the list. Each object reports its scale and then its
    // layout, and one call closes the batch.
    ASSERT_EQ(astr.size(), 5);
    EXPECT_EQ(astr[0], QStringLiteral("OnScaleChanged(0, %1, %1, %1)").arg(F(0.5)));
    const TY3Vector<float> vecA = poA->vecPostOffset();
    EXPECT_EQ(astr[1], QStringLiteral("OnLayoutChanged(0, %1, %2, %3, %4, 0)")
                           .arg(F(vecA.x), F(vecA.y), F(vecA.z), F(0)));
    EXPECT_TRUE(astr[2].startsWith(QStringLiteral("OnScaleChanged(1, ")));
    EXPECT_TRUE(astr[3].startsWith(QStringLiteral("OnLayoutChanged(1, ")) && astr[3].endsWith(", 0)"));
    EXPECT_EQ(astr[4], QStringLiteral("OnObjectsChanged()"));

    // What fits already, and a flat selection, are left alone.
    ClearCalls();
    // The group is now 100 x 25 x 25 and is not enlarged again. Even the closing
    // OnObjectsChanged() is left out when nothing is scaled.
    Run(o, "ScaleToFit");
    const auto poFlat = poSelectable({0, 0, 0}, {300, 300, 0}, true);
    Show({poFlat});
    Run(o, "ScaleToFit");
    EXPECT_EQ(poA->vecScale(), TY3Vector<float>(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(poFlat->vecScale(), TY3Vector<float>(1, 1, 1));
    EXPECT_TRUE(astrCalls().isEmpty());
}

TEST_F(DisplayCommands, ScaleSelectionAboutTheGroupCentreAndBottom)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    const auto poA = poSelectable({-20, -5, 2}, {-10, 5, 12}, true);
    const auto poB = poSelectable({10, -5, 4}, {20, 5, 8}, true);
    Show({poA, poB});
    // Copied before the scaling because the expected centres derive from them: X goes from -15 to
    // -30 and from 15 to 30. Plain doubling is right here because the group's centre is 0 in X and
    // Y.
    const TY3Vector<float> cA = poA->oPostFinalBBox().vecCenter(), cB = poB->oPostFinalBBox().vecCenter();
    o.ScaleSelection(2, false, 0);
    // Sizes doubled, centres twice as far from the group centre (0, 0) in X and Y; the lowest
    // point stays where the group's was, each object's height above it doubled.
    const TYAxisAlignedBox<float> bA = poA->oPostFinalBBox(), bB = poB->oPostFinalBBox();
    EXPECT_NEAR(bA.vecSize().x, 20, 1e-3);
    EXPECT_NEAR(bB.vecSize().z, 8, 1e-3);
    EXPECT_NEAR(bA.vecCenter().x, 2 * cA.x, 1e-3);
    EXPECT_NEAR(bB.vecCenter().x, 2 * cB.x, 1e-3);
    EXPECT_NEAR(bA.vecCenter().y, 0, 1e-3);
    EXPECT_NEAR(bA.vecMin.z, 2, 1e-3);
    // The second box starts 2 above the group's bottom at 2, so it ends up 4 above it, at 6.
    EXPECT_NEAR(bB.vecMin.z, 2 + 2 * (4 - 2), 1e-3);
}

TEST_F(DisplayCommands, SelectObjectHonoursTheSelectableFlag)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    const auto po0 = poSelectable({0, 0, 0}, {1, 1, 1}, true);
    const auto po1 = poSelectable({2, 0, 0}, {3, 1, 1}, false);
    const auto po2 = poSelectable({4, 0, 0}, {5, 1, 1}, false);
    po2->SetSelectable(false);
    Show({po0, po1, po2});
    ClearCalls();
    struct SCase
    {
        std::shared_ptr<Kv::CAssemblyInstance> po;
        bool bSelect, bDeselectOthers;
        std::array<bool, 3> abAfter;
        QStringList astrCalls;
    };
    // The cases build on each other: each starts from the selection the one before left, so their
    // order matters. A callback comes for a changed state alone, which is why selecting the second
    // object again reports nothing, and why the fifth case reports just the object that loses its
    // selection.
    const SCase aCases[] = {
        // Not selectable: untouched, but the others still go.
        {po2, true, true, {false, false, false}, {"OnObjectSelected(0, 0)"}},
        {po1, true, false, {false, true, false}, {"OnObjectSelected(1, 1)"}},
        {po1, true, false, {false, true, false}, {}},
        {po0, true, false, {true, true, false}, {"OnObjectSelected(0, 1)"}},
        {po0, true, true, {true, false, false}, {"OnObjectSelected(1, 0)"}},
        {po0, false, false, {false, false, false}, {"OnObjectSelected(0, 0)"}},
    };
    int i = 0;
    for (const SCase& c : aCases)
    {
        o.SelectObject(c.po, c.bSelect, c.bDeselectOthers);
        EXPECT_EQ((std::array<bool, 3>{po0->bSelected(), po1->bSelected(), po2->bSelected()}), c.abAfter) << i;
        EXPECT_EQ(astrCalls(), c.astrCalls) << i;
        ClearCalls();
        ++i;
    }
}

TEST_F(DisplayCommands, PrintingInformation)
{
    CProjectDisplay& o = oDisplay(80, 60, QString());
    CProject& oProject = CProject::oGlobal();
    const auto strVariable = [](const char* sz)
    { return YEnvironment::oGlobal().poVariable(QString::fromLatin1(sz), true)->strValue(); };
    // No field: the panel is hidden; an empty recipe is what the app was told already.
    o.UpdatePrintingInformation();
    EXPECT_EQ(astrCalls(), QStringList{QStringLiteral("HidePrintingInformation()")});
    ClearCalls();

    struct SCase
    {
        // The extent per axis is maximum minus minimum. For 100 voxels at 2 per millimetre, 99.5 /
        // 2 = 49.75 gives 50; for 21 at 1 per millimetre, 20.5 rounds up to 21; for 3 at 0.1, 2.5
        // / 0.1 gives 25, not 30.
        TYIntegerBox<int> oIso;
        float fVoxelsPerUnit;
        // The volume comes from this count, not from the box: 8000 voxels of 0.5 mm are 1000 mm³,
        // or 1 cm³, although the box holds 80000.
        uint64_t nAboveHalf;
        const char* szBBox;
        const char* szVolume;
    };
    // A run of n voxels measures n - 0.5 voxel lengths, rounded; the volume in cm³.
    const SCase aCases[] = {
        {{{0, 0, 0}, {100, 40, 20}}, 2, 8000, "50x20x10mm", "1"},
        {{{-5, 3, 7}, {16, 4, 8}}, 1, 1, "21x1x1mm", "0.001"},
        {{{0, 0, 0}, {3, 3, 3}}, 0.1f, 27, "25x25x25mm", "27"},
    };
    for (const SCase& c : aCases)
    {
        auto poField = ShapeFields::poField({{0, 0, 0}, {4, 4, 4}});
        poField->SetVoxelSize(Kv::CVoxelSize(c.fVoxelsPerUnit));
        // Box and count are overwritten by hand, so the expected texts follow from the case's
        // numbers and not from the shape the field was made with.
        poField->m_oIsoBoundingBox = c.oIso;
        poField->m_nAboveHalfDensityVoxels = c.nAboveHalf;
        oProject.ClearDensityMainResult(oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
        oProject.UpdateDensityMainResult(std::make_shared<Kv::CDensityInstance>(poField, nullptr),
                                         oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
        o.UpdatePrintingInformation();
        EXPECT_EQ(strVariable("Project.PrintingInformation.BBox"), QString::fromLatin1(c.szBBox));
        EXPECT_EQ(strVariable("Project.PrintingInformation.Volume"), QString::fromLatin1(c.szVolume));
        EXPECT_EQ(strVariable("Project.PrintingInformation.Time"), QStringLiteral("0h 0m"));
        EXPECT_EQ(astrCalls(), QStringList{QStringLiteral("ShowPrintingInformation()")}) << c.szBBox;
        ClearCalls();
    }
    // A recipe step: told once, however often the information is updated.
    AddStep();
    o.UpdatePrintingInformation();
    o.UpdatePrintingInformation();
    // The last case's field is still the main result, so both updates show the panel. The change
    // from an empty to a filled recipe is reported first, and by the first update alone.
    EXPECT_EQ(astrCalls(), (QStringList{QStringLiteral("OnProjectEmpty(false)"), QStringLiteral("ShowPrintingInformation()"),
                                        QStringLiteral("ShowPrintingInformation()")}));
    EXPECT_TRUE(o.bHasContent());
}
