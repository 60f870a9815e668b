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

// Changes the project's camera and has the display draw with it.
template <class FChange> void ChangeCamera(CProjectDisplay& oDisplay, FChange&& fnChange)
{
    CProject& oProject = CProject::oGlobal();
    CCamera oCamera = oProject.oCamera();
    fnChange(oCamera);
    oProject.SetCamera(oCamera);
    oDisplay.Invalidate();
}

template <class FChange> void CameraCall(const char* szExport, void* pDisplay, FChange&& fnChange)
{
    UICallOn<CProjectDisplay>(szExport, pDisplay, [&](CProjectDisplay& o) { ChangeCamera(o, fnChange); });
}

float fDegrees(float fRadians)
{
    return fRadians * 180.0f / std::numbers::pi_v<float>;
}

// The world ray under the pointer through the project's camera (as the last paint set it up).
TYRay<float> oCursorRay(CProjectDisplay& o)
{
    TYElementPoint p = YElement::m_vecPointer;
    if (o.poParent())
        p = o.poParent()->AbsoluteToLocal(p);
    return CProject::oGlobal().oCamera().oScreenRay(float(p.x - o.oRect().vecMin.x),
                                                    float(p.y - o.oRect().vecMin.y));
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
                                      [&](CProjectDisplay&)
                                      {
                                          const CProject::CReadAccessPreviewGeometry oAccess(
                                              &CProject::oGlobal());
                                          const CProject::TPreviewList& a = oAccess.aPreviewGeometry();
                                          return iIndex >= 0 && size_t(iIndex) < a.size() &&
                                                 a[size_t(iIndex)] && a[size_t(iIndex)]->bSelected();
                                      });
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
    UICallOn<CProjectDisplay>("ProjectDisplay_SetPerspective", pDisplay,
                              [&](CProjectDisplay& o)
                              {
                                  o.m_bPerspective = bPerspective;
                                  ChangeCamera(o, [&](CCamera& c) { c.SetPerspective(bPerspective, false); });
                              });
}

bool ProjectDisplay_bIsPerspective(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_bIsPerspective", pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bPerspective; });
}

void ProjectDisplay_Orbit(void* pDisplay, int iDx, int iDy)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_Orbit", pDisplay,
                              [&](CProjectDisplay& o)
                              {
                                  if (!o.m_bCameraRotationLocked)
                                      ChangeCamera(o, [&](CCamera& c) { c.Orbit(iDx, iDy); });
                              });
}

void ProjectDisplay_Pan(void* pDisplay, int iDx, int iDy)
{
    CameraCall("ProjectDisplay_Pan", pDisplay, [&](CCamera& c) { c.Pan(iDx, iDy); });
}

void ProjectDisplay_Zoom(void* pDisplay, double dFactor)
{
    if (!(std::isfinite(dFactor) && dFactor > 0))
    {
        Call("ProjectDisplay_Zoom",
             [&] {
                 YSetError(
                     QStringLiteral("ProjectDisplay_Zoom: the factor %1 is no positive number").arg(dFactor));
             });
        return;
    }
    CameraCall("ProjectDisplay_Zoom", pDisplay,
               [&](CCamera& c) { c.SetDistance(float(double(c.m_oGoal.distance) / dFactor), true); });
}

void ProjectDisplay_SetCameraDistance(void* pDisplay, float fDistance)
{
    CameraCall("ProjectDisplay_SetCameraDistance", pDisplay,
               [&](CCamera& c) { c.SetDistance(fDistance, true); });
}

void ProjectDisplay_ResetCameraDistance(void* pDisplay)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_ResetCameraDistance", pDisplay,
                              [](CProjectDisplay& o)
                              {
                                  CProject::oGlobal().ResetCameraDistance();
                                  o.Invalidate();
                              });
}

void ProjectDisplay_SetCameraRotation(void* pDisplay, float fRotationX, float fRotationZ)
{
    CameraCall("ProjectDisplay_SetCameraRotation", pDisplay,
               [&](CCamera& c) { c.SetRotation(fRotationX, fRotationZ, true); });
}

void ProjectDisplay_ResetCameraRotation(void* pDisplay)
{
    CameraCall("ProjectDisplay_ResetCameraRotation", pDisplay, [](CCamera& c) { c.ResetRotation(true); });
}

void ProjectDisplay_LockCameraRotation(void* pDisplay)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_LockCameraRotation", pDisplay,
                              [](CProjectDisplay& o)
                              {
                                  o.m_bCameraRotationLocked = true;
                                  YLogFile::poGlobal()->LogText("Info",
                                                                QStringLiteral("Camera rotation locked"));
                              });
}

void ProjectDisplay_UnlockCameraRotation(void* pDisplay)
{
    UICallOn<CProjectDisplay>("ProjectDisplay_UnlockCameraRotation", pDisplay,
                              [](CProjectDisplay& o)
                              {
                                  o.m_bCameraRotationLocked = false;
                                  YLogFile::poGlobal()->LogText("Info",
                                                                QStringLiteral("Camera rotation unlocked"));
                              });
}

bool ProjectDisplay_bIsCameraRotationLocked(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_bIsCameraRotationLocked", pDisplay, false,
                                      [](CProjectDisplay& o) { return o.m_bCameraRotationLocked; });
}

void ProjectDisplay_SetCameraTarget(void* pDisplay, TY3Vector<float> vecTarget)
{
    CameraCall("ProjectDisplay_SetCameraTarget", pDisplay,
               [&](CCamera& c) { c.SetTarget(vecTarget, false); });
}

TY3Vector<float> ProjectDisplay_vecCameraTarget(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>("ProjectDisplay_vecCameraTarget", pDisplay, TY3Vector<float>(0, 0, 0),
                                      [](CProjectDisplay&)
                                      { return CProject::oGlobal().oCamera().m_oGoal.target; });
}

void ProjectDisplay_RecenterCamera(void* pDisplay)
{
    // The printer volume: its centre and the distance that shows it whole.
    UICallOn<CProjectDisplay>("ProjectDisplay_RecenterCamera", pDisplay,
                              [](CProjectDisplay& o)
                              {
                                  CProject::oGlobal().ResetCameraDistance();
                                  o.Invalidate();
                              });
}

void ProjectDisplay_SetViewingPlane(void* pDisplay, TY3Vector<float> vecDirection)
{
    const float fLength = vecDirection.rLength();
    if (!(std::isfinite(fLength) && fLength > 0))
    {
        Call("ProjectDisplay_SetViewingPlane",
             [] { YSetError(QStringLiteral("ProjectDisplay_SetViewingPlane: the direction is no vector")); });
        return;
    }
    const TY3Vector<float> d = vecDirection * (1.0f / fLength);
    CameraCall("ProjectDisplay_SetViewingPlane", pDisplay,
               [&](CCamera& c)
               {
                   // The eye lies against the direction from the target: tilt from the Z axis,
                   // turn about it (kept when looking straight up or down).
                   const float fRotationX = -fDegrees(std::acos(std::clamp(-d.z, -1.0f, 1.0f)));
                   const bool bVertical = std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f;
                   const float fRotationZ = bVertical ? c.m_oGoal.rotationZ : fDegrees(std::atan2(d.x, d.y));
                   c.SetRotation(fRotationX, fRotationZ, false);
               });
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
                                      [](CProjectDisplay& o) { return oCursorRay(o).vecOrigin; });
}

TY3Vector<float> ProjectDisplay_vecCursorDirection(void* pDisplay)
{
    return tUICallOn<CProjectDisplay>(
        "ProjectDisplay_vecCursorDirection", pDisplay, TY3Vector<float>(0, 0, 0),
        [](CProjectDisplay& o) { return oCursorRay(o).vecDirection.vecNormalized(); });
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
