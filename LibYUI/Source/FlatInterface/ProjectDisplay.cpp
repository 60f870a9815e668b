#include "FlatInterface/ProjectDisplay.h"

#include "FlatInterface/UIHandle.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Project/Project.h"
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
using Kv::CProject;
using Kv::CProjectDisplay;

namespace
{

// The display's operation on the main thread (the caller waits).
template <class FCall> void DisplayCall(const char* szExport, void* pDisplay, FCall&& fnCall)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay, std::forward<FCall>(fnCall));
}

} // namespace

void* ProjectDisplay_ProjectDisplay(const char* szPath)
{
    return pLookup<CProjectDisplay>("ProjectDisplay_ProjectDisplay", szPath);
}

void* ProjectDisplay_oImageWidget(void* pDisplay)
{
    return pUICallHandleOn<CProjectDisplay>("ProjectDisplay_oImageWidget", pDisplay,
                                            [](CProjectDisplay& o) { return o.m_pxImageWidget; });
}

void ProjectDisplay_SetAttribute(void* pDisplay, const char* szName, const char* szValue)
{
    Call("ProjectDisplay_SetAttribute",
         [&]
         {
             const QXmlStreamAttribute oAttribute(strFromApi(szName), strFromApi(szValue));
             UICallOn<CProjectDisplay>("ProjectDisplay_SetAttribute", pDisplay,
                                       [&](CProjectDisplay& o)
                                       {
                                           o.SetDisplayAttribute(oAttribute);
                                           o.Invalidate();
                                       });
         });
}

void ProjectDisplay_SetAllowDragObjects(void* pDisplay, bool bAllow)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_SetAllowDragObjects", pDisplay,
                              [&](CProjectDisplay& o) { o.m_bAllowDragObjects = bAllow; });
}

bool ProjectDisplay_bAllowDragObjects(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_bAllowDragObjects", pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bAllowDragObjects; });
}

void ProjectDisplay_SetAllowObjectSelection(void* pDisplay, bool bAllow)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_SetAllowObjectSelection", pDisplay,
                              [&](CProjectDisplay& o) { o.m_bAllowObjectSelection = bAllow; });
}

bool ProjectDisplay_bAllowObjectSelection(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_bAllowObjectSelection", pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bAllowObjectSelection; });
}

void ProjectDisplay_SetAutoRecenterCamera(void* pDisplay, bool bAuto)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_SetAutoRecenterCamera", pDisplay,
                              [&](CProjectDisplay& o) { o.m_bAutoRecenterCamera = bAuto; });
}

bool ProjectDisplay_bIsObjectSelected(void* pDisplay, int iIndex)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_bIsObjectSelected", pDisplay, false,
                                      [&](CProjectDisplay& o)
                                      { return iIndex >= 0 && o.bIsObjectSelected((unsigned int)iIndex); });
}

void ProjectDisplay_SetMeshMode(void* pDisplay)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_SetMeshMode", pDisplay,
                              [](CProjectDisplay& o) { o.SetDisplayMode(0); });
}

void ProjectDisplay_SetVoxelMode(void* pDisplay)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_SetVoxelMode", pDisplay,
                              [](CProjectDisplay& o) { o.SetDisplayMode(2); });
}

void ProjectDisplay_SetPerspective(void* pDisplay, bool bPerspective)
{
    DisplayCall("ProjectDisplay_SetPerspective", pDisplay,
                [&](CProjectDisplay& o) { o.SetPerspective(bPerspective); });
}

bool ProjectDisplay_bIsPerspective(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_bIsPerspective", pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bPerspective; });
}

void ProjectDisplay_Orbit(void* pDisplay, int iDx, int iDy)
{
    DisplayCall("ProjectDisplay_Orbit", pDisplay, [&](CProjectDisplay& o) { o.Orbit(iDx, iDy); });
}

void ProjectDisplay_Pan(void* pDisplay, int iDx, int iDy)
{
    DisplayCall("ProjectDisplay_Pan", pDisplay, [&](CProjectDisplay& o) { o.Pan(iDx, iDy); });
}

void ProjectDisplay_Zoom(void* pDisplay, double dPower)
{
    // The distance becomes distance x 0.9^power: negative powers zoom out, 0 changes nothing.
    if (!std::isfinite(dPower))
    {
        Call("ProjectDisplay_Zoom",
             [&] { YSetError(QStringLiteral("ProjectDisplay_Zoom: the factor %1 is no finite number").arg(dPower)); });
        return;
    }
    DisplayCall("ProjectDisplay_Zoom", pDisplay, [&](CProjectDisplay& o) { o.Zoom(float(dPower)); });
}

void ProjectDisplay_SetCameraDistance(void* pDisplay, float fDistance)
{
    DisplayCall("ProjectDisplay_SetCameraDistance", pDisplay,
                [&](CProjectDisplay& o) { o.SetCameraDistance(fDistance); });
}

void ProjectDisplay_ResetCameraDistance(void* pDisplay)
{
    DisplayCall("ProjectDisplay_ResetCameraDistance", pDisplay,
                [](CProjectDisplay& o) { o.ResetCameraDistance(); });
}

void ProjectDisplay_SetCameraRotation(void* pDisplay, float fRotationX, float fRotationZ)
{
    DisplayCall("ProjectDisplay_SetCameraRotation", pDisplay,
                [&](CProjectDisplay& o) { o.SetCameraRotation(fRotationX, fRotationZ); });
}

void ProjectDisplay_ResetCameraRotation(void* pDisplay)
{
    DisplayCall("ProjectDisplay_ResetCameraRotation", pDisplay,
                [](CProjectDisplay& o) { o.ResetCameraRotation(); });
}

void ProjectDisplay_LockCameraRotation(void* pDisplay)
{
    DisplayCall("ProjectDisplay_LockCameraRotation", pDisplay,
                [](CProjectDisplay& o) { o.LockCameraRotation(); });
}

void ProjectDisplay_UnlockCameraRotation(void* pDisplay)
{
    DisplayCall("ProjectDisplay_UnlockCameraRotation", pDisplay,
                [](CProjectDisplay& o) { o.UnlockCameraRotation(); });
}

bool ProjectDisplay_bIsCameraRotationLocked(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_bIsCameraRotationLocked", pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bCameraRotationLocked; });
}

void ProjectDisplay_SetCameraTarget(void* pDisplay, TY3Vector<float> vecTarget)
{
    DisplayCall("ProjectDisplay_SetCameraTarget", pDisplay,
                [&](CProjectDisplay& o) { o.SetCameraTarget(vecTarget); });
}

TY3Vector<float> ProjectDisplay_vecCameraTarget(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_vecCameraTarget", pDisplay, TY3Vector<float>(0, 0, 0),
                                      [](CProjectDisplay& o) { return o.vecCameraTarget(); });
}

void ProjectDisplay_RecenterCamera(void* pDisplay)
{
    DisplayCall("ProjectDisplay_RecenterCamera", pDisplay, [](CProjectDisplay& o) { o.RecenterCamera(); });
}

void ProjectDisplay_SetViewingPlane(void* pDisplay, TY3Vector<float> vecDirection)
{
    // A zero direction looks straight down; a direction with no finite components is refused.
    if (!(std::isfinite(vecDirection.x) && std::isfinite(vecDirection.y) && std::isfinite(vecDirection.z)))
    {
        Call("ProjectDisplay_SetViewingPlane",
             [] { YSetError(QStringLiteral("ProjectDisplay_SetViewingPlane: the direction is no finite vector")); });
        return;
    }
    DisplayCall("ProjectDisplay_SetViewingPlane", pDisplay,
                [&](CProjectDisplay& o) { o.SetViewingPlane(vecDirection); });
}

float ProjectDisplay_fCameraRotationX()
{
    return tCall("ProjectDisplay_fCameraRotationX", 0.0f,
                 [] { return CProject::oGlobal().oCamera().m_oGoal.rotationX; });
}

float ProjectDisplay_fCameraRotationZ()
{
    return tCall("ProjectDisplay_fCameraRotationZ", 0.0f,
                 [] { return CProject::oGlobal().oCamera().m_oGoal.rotationZ; });
}

float ProjectDisplay_fGetCameraDistance()
{
    return tCall("ProjectDisplay_fGetCameraDistance", 0.0f,
                 [] { return CProject::oGlobal().oCamera().m_oGoal.distance; });
}

TY3Vector<float> ProjectDisplay_vecCursorOrigin(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_vecCursorOrigin", pDisplay, TY3Vector<float>(0, 0, 0),
                                      [](CProjectDisplay& o) { return o.vecCursorOrigin(); });
}

TY3Vector<float> ProjectDisplay_vecCursorDirection(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>(
        "ProjectDisplay_vecCursorDirection", pDisplay, TY3Vector<float>(0, 0, 0),
        [](CProjectDisplay& o) { return o.vecCursorDirection(); });
}

void ProjectDisplay_SetSplittingPlaneDirection(void* pDisplay, int iDirection)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_SetSplittingPlaneDirection", pDisplay,
                              [&](CProjectDisplay& o)
                              {
                                  o.m_eSplittingPlaneDirection = iDirection;
                                  o.Invalidate();
                              });
}

void ProjectDisplay_SetSplittingPlanePosition(void* pDisplay, float fPosition)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_SetSplittingPlanePosition", pDisplay,
                              [&](CProjectDisplay& o)
                              {
                                  o.m_fSplittingPlanePosition = fPosition;
                                  o.Invalidate();
                              });
}

void ProjectDisplay_ToggleSplittingPlaneMode(void* pDisplay, bool bOn)
{
    Call("ProjectDisplay_ToggleSplittingPlaneMode",
         [&]
         {
             const auto poDisplay =
                 poObjectOf<CProjectDisplay>("ProjectDisplay_ToggleSplittingPlaneMode", pDisplay);
             if (!poDisplay)
                 return;
             OnMainThread([&] { poDisplay->m_bSplittingPlaneEnabled = bOn; });
             // The wait happens here, never on the main thread, which keeps painting.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             OnMainThread([&] { poDisplay->Invalidate(); });
         });
}

void ProjectDisplay_ToggleSplittingPlaneRectangle(void* pDisplay, bool bShow)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_ToggleSplittingPlaneRectangle", pDisplay,
                              [&](CProjectDisplay& o) { o.m_bShowSplittingPlane = bShow; });
}

bool ProjectDisplay_bSetRenderingProperties(void* pDisplay, float fNormal, float fFast, float fThird)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_bSetRenderingProperties", pDisplay, false,
                                      [&](CProjectDisplay& o)
                                      {
                                          bool bAll = true;
                                          for (const std::unique_ptr<Kv::C3DTexture>& po :
                                               o.m_aVolumeTextures)
                                              if (po && !po->bSetRenderingProperties(fNormal, fFast, fThird))
                                                  bAll = false;
                                          return bAll;
                                      });
}

bool ProjectDisplay_SaveScreenshot(void* pDisplay, const char* szPath, int iWidth, int iHeight)
{
    return tCall("ProjectDisplay_SaveScreenshot", false,
                 [&]
                 {
                     const auto poDisplay =
                         poObjectOf<CProjectDisplay>("ProjectDisplay_SaveScreenshot", pDisplay);
                     return poDisplay && poDisplay->bSaveScreenshot(szPath, iWidth, iHeight);
                 });
}
