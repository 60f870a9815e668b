// The 3D view of the project: view modes, attributes, camera, splitting plane and image plane.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class ProjectDisplay : Handle
    {
        // Takes over a handle the engine gave.
        public ProjectDisplay(IntPtr pHandle) : base(pHandle)
        {
        }

        public ProjectDisplay(string strPath) : base(API.CallHandle(() => Flat.ProjectDisplay_ProjectDisplay(strPath)))
        {
        }
        public ImageWidget oImageWidget() => new ImageWidget(API.CallHandle(() => Flat.ProjectDisplay_oImageWidget(pHandle)));
        public void SetAttribute(string strName, string strValue) => API.Call(() => Flat.ProjectDisplay_SetAttribute(pHandle, strName, strValue));
        public void SetAllowDragObjects(bool bAllow) => API.Call(() => Flat.ProjectDisplay_SetAllowDragObjects(pHandle, bAllow));
        public bool bAllowDragObjects() => API.Call(() => Flat.ProjectDisplay_bAllowDragObjects(pHandle));
        public void SetAllowObjectSelection(bool bAllow) => API.Call(() => Flat.ProjectDisplay_SetAllowObjectSelection(pHandle, bAllow));
        public bool bAllowObjectSelection() => API.Call(() => Flat.ProjectDisplay_bAllowObjectSelection(pHandle));
        public void SetAutoRecenterCamera(bool bAuto) => API.Call(() => Flat.ProjectDisplay_SetAutoRecenterCamera(pHandle, bAuto));
        public bool bIsObjectSelected(int iIndex) => API.Call(() => Flat.ProjectDisplay_bIsObjectSelected(pHandle, iIndex));
        public void SetMeshMode() => API.Call(() => Flat.ProjectDisplay_SetMeshMode(pHandle));
        public void SetVoxelMode() => API.Call(() => Flat.ProjectDisplay_SetVoxelMode(pHandle));
        public void SetPerspective(bool bPerspective) => API.Call(() => Flat.ProjectDisplay_SetPerspective(pHandle, bPerspective));
        public bool bIsPerspective() => API.Call(() => Flat.ProjectDisplay_bIsPerspective(pHandle));
        public void Orbit(int iDx, int iDy) => API.Call(() => Flat.ProjectDisplay_Orbit(pHandle, iDx, iDy));
        public void Pan(int iDx, int iDy) => API.Call(() => Flat.ProjectDisplay_Pan(pHandle, iDx, iDy));
        public void Zoom(double dFactor) => API.Call(() => Flat.ProjectDisplay_Zoom(pHandle, dFactor));
        public void SetCameraDistance(float fDistance) => API.Call(() => Flat.ProjectDisplay_SetCameraDistance(pHandle, fDistance));
        public void ResetCameraDistance() => API.Call(() => Flat.ProjectDisplay_ResetCameraDistance(pHandle));
        public void SetCameraRotation(float fRotationX, float fRotationZ) => API.Call(() => Flat.ProjectDisplay_SetCameraRotation(pHandle, fRotationX, fRotationZ));
        public void ResetCameraRotation() => API.Call(() => Flat.ProjectDisplay_ResetCameraRotation(pHandle));
        public void LockCameraRotation() => API.Call(() => Flat.ProjectDisplay_LockCameraRotation(pHandle));
        public void UnlockCameraRotation() => API.Call(() => Flat.ProjectDisplay_UnlockCameraRotation(pHandle));
        public bool bIsCameraRotationLocked() => API.Call(() => Flat.ProjectDisplay_bIsCameraRotationLocked(pHandle));
        public void SetCameraTarget(Vector3 vecTarget) => API.Call(() => Flat.ProjectDisplay_SetCameraTarget(pHandle, vecTarget));
        public Vector3 vecCameraTarget() => API.Call(() => Flat.ProjectDisplay_vecCameraTarget(pHandle));
        public void RecenterCamera() => API.Call(() => Flat.ProjectDisplay_RecenterCamera(pHandle));
        public void SetViewingPlane(Vector3 vecDirection) => API.Call(() => Flat.ProjectDisplay_SetViewingPlane(pHandle, vecDirection));
        public static float fCameraRotationX() => API.Call(() => Flat.ProjectDisplay_fCameraRotationX());
        public static float fCameraRotationZ() => API.Call(() => Flat.ProjectDisplay_fCameraRotationZ());
        public static float fGetCameraDistance() => API.Call(() => Flat.ProjectDisplay_fGetCameraDistance());
        public Vector3 vecCursorOrigin() => API.Call(() => Flat.ProjectDisplay_vecCursorOrigin(pHandle));
        public Vector3 vecCursorDirection() => API.Call(() => Flat.ProjectDisplay_vecCursorDirection(pHandle));
        public void SetSplittingPlaneDirection(int iDirection) => API.Call(() => Flat.ProjectDisplay_SetSplittingPlaneDirection(pHandle, iDirection));
        public void SetSplittingPlanePosition(float fPosition) => API.Call(() => Flat.ProjectDisplay_SetSplittingPlanePosition(pHandle, fPosition));
        public void ToggleSplittingPlaneMode(bool bOn) => API.Call(() => Flat.ProjectDisplay_ToggleSplittingPlaneMode(pHandle, bOn));
        public void ToggleSplittingPlaneRectangle(bool bShow) => API.Call(() => Flat.ProjectDisplay_ToggleSplittingPlaneRectangle(pHandle, bShow));
        public bool bSetRenderingProperties(float fNormal, float fFast, float fThird) => API.Call(() => Flat.ProjectDisplay_bSetRenderingProperties(pHandle, fNormal, fFast, fThird));

        // Off-screen render of the view at the size, saved at the path (format by the suffix);
        // an existing file survives a failed save.
        public bool SaveScreenshot(string strPath, int iWidth, int iHeight) =>
            API.Call(() => Flat.ProjectDisplay_SaveScreenshot(pHandle, strPath, iWidth, iHeight));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ProjectDisplay_SaveScreenshot(IntPtr pDisplay, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath,
                                                                      int iWidth, int iHeight);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ProjectDisplay_ProjectDisplay([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ProjectDisplay_oImageWidget(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetAttribute(IntPtr pDisplay, [MarshalAs(UnmanagedType.LPUTF8Str)] string szName, [MarshalAs(UnmanagedType.LPUTF8Str)] string szValue);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetAllowDragObjects(IntPtr pDisplay, [MarshalAs(UnmanagedType.U1)] bool bAllow);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ProjectDisplay_bAllowDragObjects(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetAllowObjectSelection(IntPtr pDisplay, [MarshalAs(UnmanagedType.U1)] bool bAllow);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ProjectDisplay_bAllowObjectSelection(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetAutoRecenterCamera(IntPtr pDisplay, [MarshalAs(UnmanagedType.U1)] bool bAuto);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ProjectDisplay_bIsObjectSelected(IntPtr pDisplay, int iIndex);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetMeshMode(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetVoxelMode(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetPerspective(IntPtr pDisplay, [MarshalAs(UnmanagedType.U1)] bool bPerspective);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ProjectDisplay_bIsPerspective(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_Orbit(IntPtr pDisplay, int iDx, int iDy);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_Pan(IntPtr pDisplay, int iDx, int iDy);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_Zoom(IntPtr pDisplay, double dFactor);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetCameraDistance(IntPtr pDisplay, float fDistance);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_ResetCameraDistance(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetCameraRotation(IntPtr pDisplay, float fRotationX, float fRotationZ);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_ResetCameraRotation(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_LockCameraRotation(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_UnlockCameraRotation(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ProjectDisplay_bIsCameraRotationLocked(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetCameraTarget(IntPtr pDisplay, Vector3 vecTarget);
            [DllImport("PlexaEngine")]
            internal static extern Vector3 ProjectDisplay_vecCameraTarget(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_RecenterCamera(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetViewingPlane(IntPtr pDisplay, Vector3 vecDirection);
            [DllImport("PlexaEngine")]
            internal static extern float ProjectDisplay_fCameraRotationX();
            [DllImport("PlexaEngine")]
            internal static extern float ProjectDisplay_fCameraRotationZ();
            [DllImport("PlexaEngine")]
            internal static extern float ProjectDisplay_fGetCameraDistance();
            [DllImport("PlexaEngine")]
            internal static extern Vector3 ProjectDisplay_vecCursorOrigin(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern Vector3 ProjectDisplay_vecCursorDirection(IntPtr pDisplay);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetSplittingPlaneDirection(IntPtr pDisplay, int iDirection);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_SetSplittingPlanePosition(IntPtr pDisplay, float fPosition);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_ToggleSplittingPlaneMode(IntPtr pDisplay, [MarshalAs(UnmanagedType.U1)] bool bOn);
            [DllImport("PlexaEngine")]
            internal static extern void ProjectDisplay_ToggleSplittingPlaneRectangle(IntPtr pDisplay, [MarshalAs(UnmanagedType.U1)] bool bShow);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ProjectDisplay_bSetRenderingProperties(IntPtr pDisplay, float fNormal, float fFast, float fThird);
        }
    }
}
