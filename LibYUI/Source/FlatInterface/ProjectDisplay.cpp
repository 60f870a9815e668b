/*
 * Carries out the flat interface's calls on a project display: each body takes the export's name
 * for error texts and, apart from the lookup and the three global camera readers, the display's
 * handle. New turns a path into such a handle, which the other bodies resolve again on every call.
 * Most of them hand a small lambda to the main thread and wait for it, so display state is read
 * and written there. ToggleSplittingPlaneMode and SaveScreenshot instead resolve the handle in the
 * calling thread and go on from there. The macros at the end connect these bodies with the export
 * list.
 */
#include "FlatInterface/ProjectDisplay.h"

#include "FlatInterface/UIHandle.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/ImageWidget.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "VolumeTexture/3DTexture.h"

#include <QXmlStreamAttribute>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

using namespace Kv::FlatInterface;
using Kv::CCamera;
using Kv::CProjectDisplay;
using Kv::IProjectView;

namespace ProjectDisplayBodies
{
namespace
{

// The display's operation on the main thread (the caller waits).
template <class FCall> void DisplayCall(const char* szExport, void* pDisplay, FCall&& fnCall)
{
    // The lambdas passed in capture their arguments by reference. This works only because the call
    // returns after the body has run; a queued call that did not wait would read dead stack
    // variables.
    UICallOn<CProjectDisplay>(szExport, pDisplay, std::forward<FCall>(fnCall));
}

void* New(const char* szExport, const char* szPath)
{
    return pLookup<CProjectDisplay>(szExport, szPath);
}

void* oImageWidget(const char* szExport, void* pDisplay)
{
    return pUICallHandleOn<CProjectDisplay>(szExport, pDisplay,
                                            [](CProjectDisplay& o) { return o.m_pxImageWidget; });
}

void SetAttribute(const char* szExport, void* pDisplay, const char* szName, const char* szValue)
{
    Call(szExport,
         [&]
         {
             // Both texts are converted in the calling thread, before the hop, so the main thread
             // never reads the caller's char pointers.
             const QXmlStreamAttribute oAttribute(strFromApi(szName), strFromApi(szValue));
             UICallOn<CProjectDisplay>(szExport, pDisplay,
                                       [&](CProjectDisplay& o)
                                       {
                                           o.SetDisplayAttribute(oAttribute);
                                           // Setting the attribute alone is not relied on to
                                           // redraw; the repaint is asked for in the same
                                           // main-thread body, after the new value is in place.
                                           o.Invalidate();
                                       });
         });
}

void SetAllowDragObjects(const char* szExport, void* pDisplay, bool bAllow)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay,
                              [&](CProjectDisplay& o) { o.m_bAllowDragObjects = bAllow; });
}

bool bAllowDragObjects(const char* szExport, void* pDisplay)
{
    // The third argument is the answer when the display cannot be asked. False can therefore mean
    // a flag that is off or a handle that did not resolve, and the same holds for the other
    // getters with a fallback.
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bAllowDragObjects; });
}

void SetAllowObjectSelection(const char* szExport, void* pDisplay, bool bAllow)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay,
                              [&](CProjectDisplay& o) { o.m_bAllowObjectSelection = bAllow; });
}

bool bAllowObjectSelection(const char* szExport, void* pDisplay)
{
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bAllowObjectSelection; });
}

void SetAutoRecenterCamera(const char* szExport, void* pDisplay, bool bAuto)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay,
                              [&](CProjectDisplay& o) { o.m_bAutoRecenterCamera = bAuto; });
}

bool bIsObjectSelected(const char* szExport, void* pDisplay, int iIndex)
{
    // The sign is tested before the cast, because -1 as an unsigned int would become 4294967295
    // and be passed on as a huge index. A negative index simply answers false, with no error set
    // here.
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, false,
                                      [&](CProjectDisplay& o)
                                      { return iIndex >= 0 && o.bIsObjectSelected((unsigned int)iIndex); });
}

void SetMeshMode(const char* szExport, void* pDisplay)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay, [](CProjectDisplay& o) { o.SetDisplayMode(0); });
}

void SetVoxelMode(const char* szExport, void* pDisplay)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay, [](CProjectDisplay& o) { o.SetDisplayMode(2); });
}

void SetPerspective(const char* szExport, void* pDisplay, bool bPerspective)
{
    DisplayCall(szExport, pDisplay, [&](CProjectDisplay& o) { o.SetPerspective(bPerspective); });
}

bool bIsPerspective(const char* szExport, void* pDisplay)
{
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bPerspective; });
}

void Orbit(const char* szExport, void* pDisplay, int iDx, int iDy)
{
    DisplayCall(szExport, pDisplay, [&](CProjectDisplay& o) { o.Orbit(iDx, iDy); });
}

void Pan(const char* szExport, void* pDisplay, int iDx, int iDy)
{
    DisplayCall(szExport, pDisplay, [&](CProjectDisplay& o) { o.Pan(iDx, iDy); });
}

void Zoom(const char* szExport, void* pDisplay, double dPower)
{
    // The distance becomes distance x 0.9^power: negative powers zoom out, 0 changes nothing.
    if (!std::isfinite(dPower))
    {
        // NaN and the infinities stop here with an error that starts with the export's name. The
        // camera is not touched, so one bad factor cannot spoil the distance that later zooms
        // multiply.
        Call(szExport,
             [&] {
                 YSetError(QLatin1String(szExport) +
                           QStringLiteral(": the factor %1 is no finite number").arg(dPower));
             });
        return;
    }
    // By the formula above, a distance of 100 becomes 81 with power 2 (100 x 0.9 x 0.9) and about
    // 111 with power -1 (100 / 0.9).
    DisplayCall(szExport, pDisplay, [&](CProjectDisplay& o) { o.Zoom(float(dPower)); });
}

void SetCameraDistance(const char* szExport, void* pDisplay, float fDistance)
{
    DisplayCall(szExport, pDisplay, [&](CProjectDisplay& o) { o.SetCameraDistance(fDistance); });
}

void ResetCameraDistance(const char* szExport, void* pDisplay)
{
    DisplayCall(szExport, pDisplay, [](CProjectDisplay& o) { o.ResetCameraDistance(); });
}

void SetCameraRotation(const char* szExport, void* pDisplay, float fRotationX, float fRotationZ)
{
    DisplayCall(szExport, pDisplay, [&](CProjectDisplay& o) { o.SetCameraRotation(fRotationX, fRotationZ); });
}

void ResetCameraRotation(const char* szExport, void* pDisplay)
{
    DisplayCall(szExport, pDisplay, [](CProjectDisplay& o) { o.ResetCameraRotation(); });
}

void LockCameraRotation(const char* szExport, void* pDisplay)
{
    DisplayCall(szExport, pDisplay, [](CProjectDisplay& o) { o.LockCameraRotation(); });
}

void UnlockCameraRotation(const char* szExport, void* pDisplay)
{
    DisplayCall(szExport, pDisplay, [](CProjectDisplay& o) { o.UnlockCameraRotation(); });
}

bool bIsCameraRotationLocked(const char* szExport, void* pDisplay)
{
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bCameraRotationLocked; });
}

void SetCameraTarget(const char* szExport, void* pDisplay, TY3Vector<float> vecTarget)
{
    DisplayCall(szExport, pDisplay, [&](CProjectDisplay& o) { o.SetCameraTarget(vecTarget); });
}

TY3Vector<float> vecCameraTarget(const char* szExport, void* pDisplay)
{
    // The zero vector is the fallback and also a valid target, so it does not prove that the
    // handle failed.
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, TY3Vector<float>(0, 0, 0),
                                      [](CProjectDisplay& o) { return o.vecCameraTarget(); });
}

void RecenterCamera(const char* szExport, void* pDisplay)
{
    DisplayCall(szExport, pDisplay, [](CProjectDisplay& o) { o.RecenterCamera(); });
}

void SetViewingPlane(const char* szExport, void* pDisplay, TY3Vector<float> vecDirection)
{
    // A zero direction looks straight down; a direction with no finite components is refused.
    if (!(std::isfinite(vecDirection.x) && std::isfinite(vecDirection.y) && std::isfinite(vecDirection.z)))
    {
        // One bad component is enough: (0, NaN, 1) is refused as a whole, and the display keeps
        // the plane it had. The test runs in the calling thread, before any hop.
        Call(szExport, [&]
             { YSetError(QLatin1String(szExport) + QStringLiteral(": the direction is no finite vector")); });
        return;
    }
    DisplayCall(szExport, pDisplay, [&](CProjectDisplay& o) { o.SetViewingPlane(vecDirection); });
}

float fCameraRotationX(const char* szExport)
{
    // No display is involved, so nothing is resolved and no hop is made. The value comes from
    // m_oGoal of the process-wide project's camera, as it does in the two readers below; 0 is the
    // fallback.
    return tCall(szExport, 0.0f, [] { return IProjectView::oProcess().oCamera().m_oGoal.rotationX; });
}

float fCameraRotationZ(const char* szExport)
{
    return tCall(szExport, 0.0f, [] { return IProjectView::oProcess().oCamera().m_oGoal.rotationZ; });
}

float fGetCameraDistance(const char* szExport)
{
    return tCall(szExport, 0.0f, [] { return IProjectView::oProcess().oCamera().m_oGoal.distance; });
}

TY3Vector<float> vecCursorOrigin(const char* szExport, void* pDisplay)
{
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, TY3Vector<float>(0, 0, 0),
                                      [](CProjectDisplay& o) { return o.vecCursorOrigin(); });
}

TY3Vector<float> vecCursorDirection(const char* szExport, void* pDisplay)
{
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, TY3Vector<float>(0, 0, 0),
                                      [](CProjectDisplay& o) { return o.vecCursorDirection(); });
}

void SetSplittingPlaneDirection(const char* szExport, void* pDisplay, int iDirection)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay,
                              [&](CProjectDisplay& o)
                              {
                                  o.m_eSplittingPlaneDirection = iDirection;
                                  // The plane's direction is plain data on the display, so writing
                                  // it draws nothing; the repaint has to be requested after the
                                  // write. SetSplittingPlanePosition follows the same order.
                                  o.Invalidate();
                              });
}

void SetSplittingPlanePosition(const char* szExport, void* pDisplay, float fPosition)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay,
                              [&](CProjectDisplay& o)
                              {
                                  o.m_fSplittingPlanePosition = fPosition;
                                  o.Invalidate();
                              });
}

void ToggleSplittingPlaneMode(const char* szExport, void* pDisplay, bool bOn)
{
    Call(szExport,
         [&]
         {
             // The handle is resolved once, in the calling thread, and the pointer is held to the
             // end of the body. Both main-thread steps thus work on the same display, which has to
             // outlive the pause between them.
             const auto poDisplay = poObjectOf<CProjectDisplay>(szExport, pDisplay);
             if (!poDisplay)
                 return;
             // The flag is switched in one hop and the repaint requested in a second one, 100 ms
             // later. The caller is held for at least that long, so this call is a poor fit for a
             // tight loop.
             OnMainThread([&] { poDisplay->m_bSplittingPlaneEnabled = bOn; });
             // The wait happens here, never on the main thread, which keeps painting.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             OnMainThread([&] { poDisplay->Invalidate(); });
         });
}

void ToggleSplittingPlaneRectangle(const char* szExport, void* pDisplay, bool bShow)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay,
                              [&](CProjectDisplay& o) { o.m_bShowSplittingPlane = bShow; });
}

bool bSetRenderingProperties(const char* szExport, void* pDisplay, float fNormal, float fFast, float fThird)
{
    return tUICallOn<CProjectDisplay>(szExport, pDisplay, false,
                                      [&](CProjectDisplay& o)
                                      {
                                          // Every texture gets the new values even after one has
                                          // refused them, since bAll only records the failure.
                                          // With the slots null, accepting, refusing, accepting,
                                          // the null is skipped, three are called and the answer
                                          // is false. A display with no textures answers true,
                                          // while an unresolved handle gives the fallback false.
                                          bool bAll = true;
                                          for (const std::unique_ptr<Kv::C3DTexture>& po :
                                               o.m_aVolumeTextures)
                                              if (po && !po->bSetRenderingProperties(fNormal, fFast, fThird))
                                                  bAll = false;
                                          return bAll;
                                      });
}

bool SaveScreenshot(const char* szExport, void* pDisplay, const char* szPath, int iWidth, int iHeight)
{
    return tCall(szExport, false,
                 [&]
                 {
                     const auto poDisplay = poObjectOf<CProjectDisplay>(szExport, pDisplay);
                     // bSaveScreenshot is called from the calling thread, not inside a main-thread
                     // body like most calls here, so it must do any hop it needs by itself. The
                     // path goes on as the raw char pointer, without strFromApi. An unresolved
                     // handle ends the expression early and answers false.
                     return poDisplay && poDisplay->bSaveScreenshot(szPath, iWidth, iHeight);
                 });
}

} // namespace
} // namespace ProjectDisplayBodies

// The header feeds this same list to FlatDeclare.inc, so declarations and definitions share one
// source, and a new export needs an entry there as well as a body above. The bodies sit in an
// unnamed namespace, which is why FlatDefine.inc must be included in this file, after both macros.
#define KV_FLAT_LIST "FlatInterface/ProjectDisplayExports.inc"
#define KV_FLAT_BODIES ProjectDisplayBodies
#include "Utilities/FlatDefine.inc"
