// The display's class commands and the selection-wide operations they share with the
// selection edits and the pointer input: the view modes, the lighting environments, the
// gizmo and image plane switches, turning and fitting the selection, selecting objects.

#include "Framework/Recipe.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ImageWidget.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"

#include <algorithm>

namespace Kv
{

namespace
{

bool bIs(const QString& strName, const char* szCommand)
{
    return strName.compare(QLatin1String(szCommand), Qt::CaseInsensitive) == 0;
}

// The union of the post final boxes of the objects whose selected flag is set.
TYAxisAlignedBox<float> oSelectedBox(const IProjectView::TPreviewList& aObjects)
{
    // Unselected objects and invalid boxes do not count; callers test bIsValid() for the case that
    // nothing is left.
    TYAxisAlignedBox<float> oBox;
    for (const std::shared_ptr<CGeometryInstance>& po : aObjects)
        if (po && po->bSelected())
        {
            const TYAxisAlignedBox<float> o = po->oPostFinalBBox();
            if (o.bIsValid())
                oBox.Include(o);
        }
    return oBox;
}

} // namespace

void CProjectDisplay::ExecuteClassCommand(const YCommand& oCommand)
{
    const QString& strName = oCommand.strCommand();
    if (bIs(strName, "ToggleVoxelMode") || bIs(strName, "ToggleIsoVoxelMode"))
    {
        // Mode 2 belongs to ToggleVoxelMode and 1 to ToggleIsoVoxelMode; 0 is the mesh view. In
        // mode 1, ToggleIsoVoxelMode goes back to 0 while ToggleVoxelMode changes nothing.
        const int eTarget = bIs(strName, "ToggleVoxelMode") ? 2 : 1;
        if (m_eDisplayMode == 0)
        {
            if (bHasContent())
                SetDisplayMode(eTarget);
            return;
        }
        // Between the two voxel views the way goes through the mesh view.
        if (m_eDisplayMode != eTarget)
            return;
        m_bVolumeRenderingFailed = false;
        m_eDisplayMode = 0;
        Invalidate();
    }
    else if (bIs(strName, "CycleEnvironments"))
    {
        // end() stands for no environment and must not be incremented. The cube maps follow in the
        // next paint, when EnsureGLResources sees the new file names.
        if (m_itCurrentEnvironment != m_aEnvironments.end())
        {
            if (++m_itCurrentEnvironment == m_aEnvironments.end())
                m_itCurrentEnvironment = m_aEnvironments.begin();
            if (const std::shared_ptr<YVariable> po =
                    YEnvironment::oGlobal().poVariable(QStringLiteral("ProjectDisplay.CurrentEnvironment"), true))
                po->SetValue((*m_itCurrentEnvironment)->m_strName, true);
        }
        // The lit buffer may still hold an image made with the previous environment, so it is
        // marked as not valid before the repaint.
        if (m_pxLitBuffer)
            m_pxLitBuffer->m_bValid = false;
        RequestRepaint();
    }
    else if (bIs(strName, "ShowRotationWidget") || bIs(strName, "HideRotationWidget"))
        m_oRotationGizmo.SetVisible(bIs(strName, "ShowRotationWidget"));
    else if (bIs(strName, "ShowImageWidget") || bIs(strName, "HideImageWidget"))
        m_pxImageWidget->SetActive(bIs(strName, "ShowImageWidget"));
    else if (bIs(strName, "RotateZ"))
    {
        // A missing or unreadable angle turns by 0; the app still hears of every object.
        const QStringList& astr = oCommand.astrArguments();
        const float fAngle = astr.isEmpty() ? 0.0f : astr.front().toFloat();
        IProjectView::TPreviewList aObjects;
        oProjectView().FindSelectedAndClones(aObjects);
        // The selected flag is tested again here, while ScaleSelection scales every object of the
        // same list. Each turned object is reported by itself, then OnObjectsChanged once for the
        // whole command.
        for (const std::shared_ptr<CGeometryInstance>& po : aObjects)
            if (po && po->bSelected())
            {
                po->SetPostZRotation(po->fPostZRotation() + fAngle, 0);
                DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("1"));
            }
        DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
    }
    else if (bIs(strName, "ScaleToFit"))
    {
        IProjectView::TPreviewList aObjects;
        oProjectView().FindSelectedAndClones(aObjects);
        const TYAxisAlignedBox<float> oBox = oSelectedBox(aObjects);
        const std::shared_ptr<CPrinter> poPrinter = oProjectView().poPrinter();
        if (!oBox.bIsValid() || !poPrinter)
            return;
        const TY3Vector<float> vecExtent = oBox.vecSize();
        const TY3Vector<float>& V = poPrinter->m_vecPrintVolume;
        // Guards the divisions below: a selection that is flat along one axis is not fitted.
        if (vecExtent.x <= 1e-6f || vecExtent.y <= 1e-6f || vecExtent.z <= 1e-6f)
            return;
        // A printer without a volume gives no fit (a factor of 0 would shrink to nothing).
        if (V.x <= 0 || V.y <= 0 || V.z <= 0)
            return;
        // The tightest axis decides: 300 x 100 x 50 in a volume of 200 x 200 x 200 gives min(0.67,
        // 2, 4) = 0.67. A selection that already fits gives 1 or more and keeps its size, as this
        // command only shrinks.
        const float fFactor = std::min({V.x / vecExtent.x, V.y / vecExtent.y, V.z / vecExtent.z});
        if (fFactor < 1.0f)
            ScaleSelection(fFactor, true, 0.3f);
    }
}

void CProjectDisplay::SetDisplayMode(int eMode)
{
    if (eMode == m_eDisplayMode)
        return;
    m_eDisplayMode = eMode;
    m_bVolumeRenderingFailed = false;
    if (eMode == 1 || eMode == 2)
    {
        IProjectView& oProject = oProjectView();
        bool bNoResult = false;
        {
            // A run is started only if there is no result yet and the recipe has copy steps; a
            // missing access counts as no result.
            const std::shared_ptr<const IProjectView::IMainResult> poAccess = oProject.poAccessMainResult();
            bNoResult = !poAccess || !poAccess->poMainResult();
        }
        // The densities to show are computed by a run of the recipe (started with the main
        // result released: the thread start takes the project's locks of its own).
        if (bNoResult && !oProject.oRecipe().aCopySteps().empty())
            oProject.StartRecipeThread();
    }
    Invalidate();
}

// Scales the objects as one group about the centre of the selected ones' common box and its lower
// z, so that their distances shrink or grow along with them. Each object gets its new scale first
// and then an offset that makes up for where the scaling alone would have left it.
void CProjectDisplay::ScaleSelection(float fFactor, bool bCentreOnPlate, float fDuration)
{
    IProjectView::TPreviewList aObjects;
    oProjectView().FindSelectedAndClones(aObjects);
    const TYAxisAlignedBox<float> oGroup = oSelectedBox(aObjects);
    // Without a valid box the group is scaled about the origin.
    const TY3Vector<float> vecCentre = oGroup.bIsValid() ? oGroup.vecCenter() : TY3Vector<float>(0, 0, 0);
    const float cX = vecCentre.x, cY = vecCentre.y;
    const float zMin = oGroup.bIsValid() ? oGroup.vecMin.z : 0.0f;
    for (const std::shared_ptr<CGeometryInstance>& po : aObjects)
    {
        if (!po)
            continue;
        // Must be taken before SetScale. B1 below relies on the box answering for the new scale at
        // once, whatever fDuration is.
        const TYAxisAlignedBox<float> B0 = po->oPostFinalBBox();
        const TY3Vector<float> vecScale = po->vecScale();
        po->SetScale(TY3Vector<float>(vecScale.x * fFactor, vecScale.y * fFactor, vecScale.z * fFactor), fDuration);
        const TYAxisAlignedBox<float> B1 = po->oPostFinalBBox();
        TY3Vector<float> vecOffset = po->vecPostOffset();
        if (B0.bIsValid() && B1.bIsValid())
        {
            // Wanted distance from the group's centre minus the present one. With cX = 100, a
            // centre that stays at 120 and a factor of 0.5, x changes by 20 * 0.5 - 20 = -10, so
            // the object ends at 110. In z the lower faces are used, so an object standing at zMin
            // stays there.
            vecOffset.x += (B0.vecCenter().x - cX) * fFactor - (B1.vecCenter().x - cX);
            vecOffset.y += (B0.vecCenter().y - cY) * fFactor - (B1.vecCenter().y - cY);
            vecOffset.z += (B0.vecMin.z - zMin) * fFactor - (B1.vecMin.z - zMin);
        }
        if (bCentreOnPlate)
        {
            // Moves the group's centre to x = y = 0; z is left alone.
            vecOffset.x -= cX;
            vecOffset.y -= cY;
        }
        po->SetPostOffset(vecOffset, fDuration);
        DisplayCallbacks::SendScaleChanged(*po);
        DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("0"));
    }
    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
    RequestRepaint();
}

// Changes flags only where they differ and sends OnObjectSelected for each change. A null poObject
// matches no object, so with bDeselectOthers it clears the selection.
void CProjectDisplay::SelectObject(const std::shared_ptr<CGeometryInstance>& poObject, bool bSelect,
                                   bool bDeselectOthers)
{
    bool bChanged = false;
    {
        const auto poPreviews = oProjectView().poReadPreviews(__FILE__, __LINE__);
        for (const std::shared_ptr<CGeometryInstance>& po : poPreviews->aPreviewGeometry())
        {
            // Objects that are not selectable keep their flag, even when the others are
            // deselected.
            if (!po || !po->bSelectable())
                continue;
            if (po == poObject)
            {
                if (po->bSelected() == bSelect)
                    continue;
                po->SetSelected(bSelect);
                DisplayCallbacks::Send(QStringLiteral("OnObjectSelected"),
                                       {DisplayCallbacks::strIndex(*po), bSelect ? QStringLiteral("1") : QStringLiteral("0")});
                bChanged = true;
            }
            else if (bDeselectOthers && po->bSelected())
            {
                po->SetSelected(false);
                DisplayCallbacks::Send(QStringLiteral("OnObjectSelected"),
                                       {DisplayCallbacks::strIndex(*po), QStringLiteral("0")});
                bChanged = true;
            }
        }
    }
    // Runs after the block above has given back its access to the previews, and only if a flag
    // changed.
    if (bChanged)
        UpdateSelectionSummary();
}

} // namespace Kv
