// What reaches the display from the project (contents changed, recipe thread started and
// finished, previews changed) and from its display and selection variables.
//
// Messages arrive on the thread that broadcasts: the GUI thread, an app's thread, the action
// stack's or the recipe thread. Whatever touches the display's state, the element tree or GL
// objects runs on the GUI thread: from other threads it is posted there without waiting.
// Callbacks to the app are queued in order on the main window's queue of app commands.

#include "DensityField/DensityField.h"
#include "GeometryInstance/GeometryInstance.h"
#include "GeometryInstance/OperandQueries.h"
#include "Math/Axis.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "RootElement.h"
#include "Runtime/Environment.h"
#include "Runtime/Translation.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"
#include "VolumeTexture/3DTexture.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <chrono>
#include <cmath>
#include <thread>

namespace Kv
{

namespace
{

// Sorts incoming messages by sender and by variable name and turns each into a change of the
// display's state on the GUI thread. ReceiveMessage is the entry: project messages go to
// ReceiveProjectMessage, known variables are handled by name, and the rest go to YElement. A
// change of the project restarts the recipe thread through ProjectChanged, and when that thread
// reports its end, UpdateLoadedObjects takes over the new previews, field and camera. Values are
// read on the sending thread and captured by copy, except for selection edits, which hold the
// variable itself.
bool bNamed(const QString& strName, const char* szName)
{
    return strName.compare(QLatin1String(szName), Qt::CaseInsensitive) == 0;
}

// Without a printer the volume is zero, so the camera code below still gets numbers it can use: a
// target at the origin and a distance of 0.
TY3Vector<float> vecPrintVolumeOrZero(const IProjectView& oProject)
{
    const std::shared_ptr<CPrinter> poPrinter = oProject.poPrinter();
    return poPrinter ? poPrinter->m_vecPrintVolume : TY3Vector<float>(0, 0, 0);
}

} // namespace

// On the GUI thread the function has run by the time this returns; from another thread it may run
// later, so callers must not count on its effect. The display arrives as an argument, which spares
// the lambdas from capturing this.
void CProjectDisplay::PostToGUIThread(std::function<void(CProjectDisplay&)> fn)
{
    if (bOnGUIThread())
        fn(*this);
    else
        bPostToGUIThread(std::move(fn));
}

void CProjectDisplay::ReleaseVolumes()
{
    PostToGUIThread(
        [](CProjectDisplay& o)
        {
            // With nothing to delete, the change of GL context is spared.
            if (o.m_aVolumeTextures.empty() && o.m_nVolumeCount == 0)
                return;
            // The textures belong to the root's context; a paint has it current already.
            auto* poRoot = dynamic_cast<YRootElement*>(o.poRoot());
            // The context is given up afterwards only if it was taken here. Calling doneCurrent
            // during a paint would leave the rest of that paint without a context.
            const bool bMakeCurrent = poRoot && QOpenGLContext::currentContext() != poRoot->context();
            if (bMakeCurrent)
                poRoot->makeCurrent();
            o.DeleteVolumes();
            if (bMakeCurrent)
                poRoot->doneCurrent();
        });
}

void CProjectDisplay::ReceiveProjectMessage(YBroadcaster::EMessage eMessage)
{
    if (eMessage == IProjectView::eProjectChanged)
    {
        ProjectChanged(false);
        PostInvalidate();
    }
    else if (eMessage == IProjectView::eRecipeThreadStarted)
    {
        PostToGUIThread(
            [](CProjectDisplay& o)
            {
                // The menu bar stays off while the recipe thread works; the branch for its end
                // turns it on again, so the two messages must come in pairs.
                if (auto* poRoot = dynamic_cast<YRootElement*>(o.poRoot()))
                    poRoot->EnableMenuBar(false);
            });
        DisplayCallbacks::Send(QStringLiteral("HidePrintingInformation"));
        DisplayCallbacks::Send(QStringLiteral("BeginBackgroundTask"), {YTr("Processing...")});
    }
    else if (eMessage == IProjectView::ePreviewAdded)
    {
        PostToGUIThread([](CProjectDisplay& o) { o.UpdateSelectionSummary(); });
        PostInvalidate();
    }
    else if (eMessage == IProjectView::eRecipeThreadFinished)
    {
        // The recipe thread must not touch the view's state or its textures: the whole
        // reaction runs on the GUI thread, in order.
        PostToGUIThread(
            [](CProjectDisplay& o)
            {
                if (auto* poRoot = dynamic_cast<YRootElement*>(o.poRoot()))
                    poRoot->EnableMenuBar(true);
                // The new results are taken over before the app hears that the task has ended, so
                // its reaction finds the display up to date.
                o.UpdateLoadedObjects();
                DisplayCallbacks::Send(QStringLiteral("EndBackgroundTask"));
                o.Invalidate();
            });
    }
}

void CProjectDisplay::ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender)
{
    IProjectView& oProject = oProjectView();
    // The project is known by the address of its broadcaster, and this comes before the filter for
    // the display's own writes, so project messages are not dropped by it.
    if (poSender == &oProject.oBroadcaster())
    {
        ReceiveProjectMessage(eMessage);
        return;
    }
    // The display's own variable writes echo back on the GUI thread while it makes them.
    if (eMessage != YBroadcaster::eBroadcasterDestroyed && m_iOwnVariableWrites > 0 && bOnGUIThread())
        return;
    auto* poVariable = dynamic_cast<YVariable*>(poSender);
    if (!poVariable ||
        (eMessage != YBroadcaster::eValueChanged && eMessage != YBroadcaster::eTempValueChanged))
    {
        // Anything that is not a changed value goes to the base class, including the notice that a
        // variable is being destroyed.
        YElement::ReceiveMessage(eMessage, poSender);
        return;
    }
    // The exact names must be tested before the general "ProjectDisplay." prefix further down,
    // which would otherwise take the plane's settings for rendering switches.
    const QString strName = poVariable->strName();
    if (eMessage == YBroadcaster::eValueChanged && bNamed(strName, "ProjectDisplay.EnableSplittingPlane"))
    {
        // The value is read before the wait, so a change made during it does not alter what this
        // message posts.
        const bool bEnabled = bYBoolFromString(poVariable->strValue(), false);
        // The setting thread waits, as the exported switch of the plane does.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PostToGUIThread(
            [bEnabled](CProjectDisplay& o)
            {
                o.m_bSplittingPlaneEnabled = bEnabled;
                o.Invalidate();
            });
        return;
    }
    if (eMessage == YBroadcaster::eValueChanged && bNamed(strName, "ProjectDisplay.SplittingPlanePosition"))
    {
        const float fPosition = float(poVariable->oValue(0).dNumber);
        PostToGUIThread(
            [fPosition](CProjectDisplay& o)
            {
                o.m_fSplittingPlanePosition = fPosition;
                o.Invalidate();
            });
        return;
    }
    if (eMessage == YBroadcaster::eValueChanged && bNamed(strName, "ProjectDisplay.SplittingPlaneDirection"))
    {
        const int eDirection = int(eYAxisFromString(poVariable->strValue(), nullptr, eYSignedAxisPosZ));
        PostToGUIThread(
            [eDirection](CProjectDisplay& o)
            {
                o.m_eSplittingPlaneDirection = eDirection;
                o.Invalidate();
            });
        return;
    }
    if (eMessage == YBroadcaster::eValueChanged && bNamed(strName, "ProjectDisplay.ShowSplittingPlane"))
    {
        const bool bShow = bYBoolFromString(poVariable->strValue(), false);
        PostToGUIThread([bShow](CProjectDisplay& o) { o.m_bShowSplittingPlane = bShow; });
        return;
    }
    // Temporary values are accepted here too, unlike in the branches around it, and the kind of
    // message is passed on so that the edit can tell them apart.
    if (strName.startsWith(QLatin1String("Selection."), Qt::CaseInsensitive))
    {
        // Held while posted: the edit reads the variable on the GUI thread.
        const std::shared_ptr<YVariable> pxVariable = YEnvironment::oGlobal().poVariable(strName, false);
        // The name may by now lead to another variable than the sender. The edit is posted only if
        // both are the same object, and the shared pointer then keeps it alive until the GUI
        // thread has run it.
        if (pxVariable.get() == poVariable)
            PostToGUIThread([pxVariable, eMessage](CProjectDisplay& o)
                            { o.bReceiveSelectionEdit(eMessage, *pxVariable); });
        return;
    }
    if (eMessage == YBroadcaster::eValueChanged &&
        strName.startsWith(QLatin1String("ProjectDisplay."), Qt::CaseInsensitive))
    {
        // The rendering switches: the lit frame is drawn again.
        PostToGUIThread(
            [](CProjectDisplay& o)
            {
                // Clearing the flag makes LightThroughFXAA light the frame again; the geometry
                // buffer is not marked here.
                if (o.m_pxLitBuffer)
                    o.m_pxLitBuffer->m_bValid = false;
                o.RequestRepaint();
            });
        return;
    }
    if (eMessage == YBroadcaster::eValueChanged)
        return;
    // What gets here are temporary changes of variables outside "Selection.".
    YElement::ReceiveMessage(eMessage, poSender);
}

void CProjectDisplay::ProjectChanged(bool bActiveProjectChanged)
{
    // Volumes of another project must not stay in view. After a mere change of contents the old
    // ones remain until the recipe thread ends and ShowDensityField replaces them.
    if (bActiveProjectChanged)
        ReleaseVolumes();
    oProjectView().RestartRecipeThread();
    DisplayCallbacks::Send(bActiveProjectChanged ? QStringLiteral("ActiveProjectChanged")
                                                 : QStringLiteral("ProjectContentsChanged"));
}

// Runs on the GUI thread when the recipe thread has ended. It scans the previews, shows the first
// density field of the main result and then, if automatic centring is on, aims the camera.
void CProjectDisplay::UpdateLoadedObjects()
{
    IProjectView& oProject = oProjectView();
    int nScanned = 0;
    bool bFocusFound = false;
    TYAxisAlignedBox<float> oUnion;
    {
        const auto poPreviews = oProject.poReadPreviews(__FILE__, __LINE__);
        for (const std::shared_ptr<CGeometryInstance>& po : poPreviews->aPreviewGeometry())
        {
            ++nScanned;
            if (po && po == m_pxFocusInstance)
            {
                // The camera moves only when the focus is new since the last run, so a view the
                // user has shifted survives a recalculation with the same focus.
                if (po != m_pxPreviousFocusInstance && m_bAutoRecenterCamera)
                    SetCameraTarget(po->oPostBiasedBBox().vecCenter());
                bFocusFound = true;
                // Stopping early leaves oUnion incomplete, which does no harm because it is used
                // only when no focus was found.
                break;
            }
            if (po)
            {
                // An empty instance has no valid box and must not stretch the union.
                const TYAxisAlignedBox<float> o = po->oPostBiasedBBox();
                if (o.bIsValid())
                    oUnion.Include(o);
            }
        }
    }
    if (const std::shared_ptr<YVariable> po =
            YEnvironment::oGlobal().poVariable(QStringLiteral("Project.LoadedObjectCount"), true))
        po->SetValue(double(nScanned), true);

    std::shared_ptr<CDensityField> poField;
    {
        // Access to the result ends with this block, while the shared pointer keeps the field.
        // Without a result it stays null, and ShowDensityField then empties its boxes.
        const std::shared_ptr<const IProjectView::IMainResult> poAccess = oProject.poAccessMainResult();
        if (poAccess && poAccess->poMainResult())
            poField = poNthDensityField(*poAccess->poMainResult(), 0);
    }
    ShowDensityField(poField);

    if (m_bAutoRecenterCamera)
    {
        const TY3Vector<float> V = vecPrintVolumeOrZero(oProjectView());
        // The focused instance is no longer among the previews, so the pointer is dropped. The
        // target then lies on the axis x = 0, y = 0: at z 50 for an empty scene in a volume 100
        // high, or at z 15 for objects from z 0 to 30. With objects present, a visible gizmo with
        // a move delay holds the target where it is.
        if (!bFocusFound)
        {
            m_pxFocusInstance.reset();
            if (!oUnion.bIsValid())
                SetCameraTarget(TY3Vector<float>(0, 0, V.z / 2));
            else if (!m_oRotationGizmo.bVisible() || std::fabs(m_oRotationGizmo.m_fMoveDelay) <= 1e-6f)
                SetCameraTarget(TY3Vector<float>(0, 0, oUnion.vecCenter().z));
        }
        CCamera oCamera = oProject.oCamera();
        // The distance is the root of twice the squared diagonal: a volume of 100 in each
        // direction gives about 245. FitProjection derives its depth range from the same formula
        // and starts from the project's camera, so the camera is stored first.
        oCamera.SetDistance(std::sqrt(2.0f * (V.x * V.x + V.y * V.y + V.z * V.z)), false);
        oProject.SetCamera(oCamera);
        FitProjection();
    }
    m_pxPreviousFocusInstance = m_pxFocusInstance;
}

} // namespace Kv
