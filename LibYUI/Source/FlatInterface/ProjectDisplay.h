#pragma once

// The flat interface's project display family: the element that renders the project (its
// handles come from ProjectDisplay_ProjectDisplay, empty unless the path names a project
// display), its view modes, display attributes, selection flags, splitting plane and image
// plane, and the camera of the project it shows. Bodies run on the main thread while the
// caller waits; ProjectDisplay_fCameraRotationX, _fCameraRotationZ and _fGetCameraDistance
// take no handle and read the global project's camera in the calling thread.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

KV_API void* ProjectDisplay_ProjectDisplay(const char* szPath);
KV_API void* ProjectDisplay_oImageWidget(void* pDisplay);
KV_API void ProjectDisplay_SetAttribute(void* pDisplay, const char* szName, const char* szValue);
KV_API void ProjectDisplay_SetAllowDragObjects(void* pDisplay, bool bAllow);
KV_API bool ProjectDisplay_bAllowDragObjects(void* pDisplay);
KV_API void ProjectDisplay_SetAllowObjectSelection(void* pDisplay, bool bAllow);
KV_API bool ProjectDisplay_bAllowObjectSelection(void* pDisplay);
KV_API void ProjectDisplay_SetAutoRecenterCamera(void* pDisplay, bool bAuto);
// Whether the project's preview object of that index is selected; false outside the list.
KV_API bool ProjectDisplay_bIsObjectSelected(void* pDisplay, int iIndex);
KV_API void ProjectDisplay_SetMeshMode(void* pDisplay);
KV_API void ProjectDisplay_SetVoxelMode(void* pDisplay);
KV_API void ProjectDisplay_SetPerspective(void* pDisplay, bool bPerspective);
KV_API bool ProjectDisplay_bIsPerspective(void* pDisplay);
// Half a degree per pixel; nothing while the rotation is locked.
KV_API void ProjectDisplay_Orbit(void* pDisplay, int iDx, int iDy);
KV_API void ProjectDisplay_Pan(void* pDisplay, int iDx, int iDy);
// The distance divided by the factor; a factor that is not a positive number is refused.
KV_API void ProjectDisplay_Zoom(void* pDisplay, double dFactor);
KV_API void ProjectDisplay_SetCameraDistance(void* pDisplay, float fDistance);
KV_API void ProjectDisplay_ResetCameraDistance(void* pDisplay);
KV_API void ProjectDisplay_SetCameraRotation(void* pDisplay, float fRotationX, float fRotationZ);
KV_API void ProjectDisplay_ResetCameraRotation(void* pDisplay);
KV_API void ProjectDisplay_LockCameraRotation(void* pDisplay);
KV_API void ProjectDisplay_UnlockCameraRotation(void* pDisplay);
KV_API bool ProjectDisplay_bIsCameraRotationLocked(void* pDisplay);
KV_API void ProjectDisplay_SetCameraTarget(void* pDisplay, TY3Vector<float> vecTarget);
KV_API TY3Vector<float> ProjectDisplay_vecCameraTarget(void* pDisplay);
KV_API void ProjectDisplay_RecenterCamera(void* pDisplay);
KV_API void ProjectDisplay_SetViewingPlane(void* pDisplay, TY3Vector<float> vecDirection);
KV_API float ProjectDisplay_fCameraRotationX();
KV_API float ProjectDisplay_fCameraRotationZ();
KV_API float ProjectDisplay_fGetCameraDistance();
KV_API TY3Vector<float> ProjectDisplay_vecCursorOrigin(void* pDisplay);
KV_API TY3Vector<float> ProjectDisplay_vecCursorDirection(void* pDisplay);
KV_API void ProjectDisplay_SetSplittingPlaneDirection(void* pDisplay, int iDirection);
KV_API void ProjectDisplay_SetSplittingPlanePosition(void* pDisplay, float fPosition);
// Stores the mode, waits 100 ms in the calling thread, then asks for a redraw.
KV_API void ProjectDisplay_ToggleSplittingPlaneMode(void* pDisplay, bool bOn);
KV_API void ProjectDisplay_ToggleSplittingPlaneRectangle(void* pDisplay, bool bShow);
// True only when every volume texture of the display took the three factors.
KV_API bool ProjectDisplay_bSetRenderingProperties(void* pDisplay, float fNormal, float fFast, float fThird);
// Renders the view off-screen at that size and saves it at the path (format by the suffix),
// written beside it and renamed over it: a failed save keeps an existing file. Runs in the
// calling thread, which waits for the main thread's paint (with a time limit); false when
// rendering or saving fails, and always on the main thread itself, which cannot wait for its
// own paint.
KV_API bool ProjectDisplay_SaveScreenshot(void* pDisplay, const char* szPath, int iWidth, int iHeight);
