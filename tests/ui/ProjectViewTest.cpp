// The elements of a tree reach the project through the view handed to the tree's root; a
// tree given none reaches the process's project.

#include "Project/ProjectView.h"
#include "Element.h"

#include <QXmlStreamAttributes>

#include <gtest/gtest.h>

#include <memory>

using Kv::IProjectView;

namespace
{

// Forwards to the process's view; only its camera is its own.
class CCameraOfItsOwn final : public IProjectView
{
public:
    // Bound once at construction. Const methods can still call non-const ones through it, since
    // constness does not pass through a reference member.
    IProjectView& o = IProjectView::oProcess();
    Kv::CCamera m_oCamera;

    YBroadcaster& oBroadcaster() override { return o.oBroadcaster(); }
    IYCommandExecutor& oCommandExecutor() override { return o.oCommandExecutor(); }
    // Returned by value: changing the result leaves this view as it was until the copy goes back
    // through SetCamera.
    Kv::CCamera oCamera() const override { return m_oCamera; }
    void SetCamera(const Kv::CCamera& oCamera) override { m_oCamera = oCamera; }
    // The empty overrides here and below drop the request, so it does not reach the process's
    // project. The references to the recipe, command executor and action stack are the process's
    // own, and changes made through those do reach it.
    void ResetCameraDistance() override {}
    std::shared_ptr<Kv::CPrinter> poPrinter() const override { return o.poPrinter(); }
    std::shared_ptr<Kv::CMaterial> poMaterial() const override { return o.poMaterial(); }
    QString strPrintingProfile() const override { return o.strPrintingProfile(); }
    double dLayerThickness() const override { return o.dLayerThickness(); }
    Kv::EAlignmentHeuristic eAlignmentHeuristic() const override { return o.eAlignmentHeuristic(); }
    QString strProjectFile() const override { return o.strProjectFile(); }
    void Reset() override {}
    void ProfilesChanged() override {}
    Kv::CRecipe& oRecipe() override { return o.oRecipe(); }
    void StartRecipeThread() override {}
    void StopRecipeThread() override {}
    void RestartRecipeThread() override {}
    void RequestAbort() override {}
    std::shared_ptr<const IMainResult> poAccessMainResult() const override { return o.poAccessMainResult(); }
    bool bHasPreviewedDensity() const override { return false; }
    void AddPreviewGeometry(const std::shared_ptr<Kv::CGeometryInstance>&) override {}
    std::shared_ptr<const IPreviews> poReadPreviews(const char* pszFile, int iLine) const override
    {
        return o.poReadPreviews(pszFile, iLine);
    }
    // Emptied rather than left alone, so a list the caller reuses keeps no former entries.
    void FindSelectedAndClones(TPreviewList& aOut) const override { aOut.clear(); }
    YActionStack& oActionStack() override { return o.oActionStack(); }
    void Undo(unsigned) override {}
    void Redo(unsigned) override {}
    void SetIdleSuspended(bool) override {}
    void ResumeIdle() override {}
    float fIdleSeconds() override { return 0; }
};

} // namespace

TEST(ProjectView, AnElementReachesTheViewOfItsTree)
{
    // Declared before the elements, so it is destroyed after them and the pointer stored in the
    // root stays valid throughout.
    CCameraOfItsOwn oView;
    Kv::CCamera oCamera = oView.oCamera();
    // A marker value: reading 123 back through the grandchild shows that its calls end in this
    // view's camera.
    oCamera.m_oGoal.distance = 123.0f;
    oView.SetCamera(oCamera);

    YElement oRoot(nullptr, QXmlStreamAttributes());
    // Only the root is given the view; the descendants are linked to it by nothing but their
    // parent pointers.
    oRoot.oInput().poProjectView = &oView;
    const auto poChild = std::make_shared<YElement>(&oRoot, QXmlStreamAttributes());
    const auto poGrandChild = std::make_shared<YElement>(poChild.get(), QXmlStreamAttributes());
    YElement oOtherTree(nullptr, QXmlStreamAttributes());

    EXPECT_EQ(&oRoot.oProjectView(), &oView);
    EXPECT_EQ(&poGrandChild->oProjectView(), &oView);
    EXPECT_EQ(poGrandChild->oProjectView().oCamera().m_oGoal.distance, 123.0f);
    // Also shows that setting the view on one root leaves other trees unaffected.
    EXPECT_EQ(&oOtherTree.oProjectView(), &IProjectView::oProcess());
}
