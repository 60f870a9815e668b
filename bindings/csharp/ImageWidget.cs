// The movable image plane of the 3D view.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class ImageWidget : Handle
    {
        // Takes over a handle the engine gave.
        public ImageWidget(IntPtr pHandle) : base(pHandle)
        {
        }

        public void SetImage(string strPath, bool bKeepAspect) => API.Call(() => Flat.ImageWidget_SetImage(pHandle, strPath, bKeepAspect));
        public void DefaultImage(bool bResetTransform) => API.Call(() => Flat.ImageWidget_DefaultImage(pHandle, bResetTransform));
        public void ResetTransforms() => API.Call(() => Flat.ImageWidget_ResetTransforms(pHandle));
        public void ResetAspectRatio() => API.Call(() => Flat.ImageWidget_ResetAspectRatio(pHandle));
        public void RotateToFaceWidget() => API.Call(() => Flat.ImageWidget_RotateToFaceWidget(pHandle));
        public void SetActive(bool bActive) => API.Call(() => Flat.ImageWidget_SetActive(pHandle, bActive));
        public bool bActive() => API.Call(() => Flat.ImageWidget_bActive(pHandle));
        public void SetAllowedTransforms(string strTransforms) => API.Call(() => Flat.ImageWidget_SetAllowedTransforms(pHandle, strTransforms));
        public void SetClickToPlace(bool bClickToPlace) => API.Call(() => Flat.ImageWidget_SetClickToPlace(pHandle, bClickToPlace));
        public void SetClickToPlaceMode(bool bMode) => API.Call(() => Flat.ImageWidget_SetClickToPlaceMode(pHandle, bMode));
        public void SetWidth(float fWidth, bool bAlsoDefault) => API.Call(() => Flat.ImageWidget_SetWidth(pHandle, fWidth, bAlsoDefault));
        public void SetHeight(float fHeight, bool bAlsoDefault) => API.Call(() => Flat.ImageWidget_SetHeight(pHandle, fHeight, bAlsoDefault));
        public void SetMinWidth(float fMinimum) => API.Call(() => Flat.ImageWidget_SetMinWidth(pHandle, fMinimum));
        public void SetMinHeight(float fMinimum) => API.Call(() => Flat.ImageWidget_SetMinHeight(pHandle, fMinimum));
        public float fWidth() => API.Call(() => Flat.ImageWidget_fWidth(pHandle));
        public float fHeight() => API.Call(() => Flat.ImageWidget_fHeight(pHandle));
        public float fRotation() => API.Call(() => Flat.ImageWidget_fRotation(pHandle));
        public void SetMirror(bool bHorizontal, bool bVertical) => API.Call(() => Flat.ImageWidget_SetMirror(pHandle, bHorizontal, bVertical));
        public bool bMirroredHorizontally() => API.Call(() => Flat.ImageWidget_bMirroredHorizontally(pHandle));
        public bool bMirroredVertically() => API.Call(() => Flat.ImageWidget_bMirroredVertically(pHandle));
        public void SetWidgetColor(string strColor) => API.Call(() => Flat.ImageWidget_SetWidgetColor(pHandle, strColor));
        public void SetWidgetOrientation(Vector3 vecNormal, Vector3 vecUp) => API.Call(() => Flat.ImageWidget_SetWidgetOrientation(pHandle, vecNormal, vecUp));
        public void SetWidgetOrigin(Vector3 vecOrigin) => API.Call(() => Flat.ImageWidget_SetWidgetOrigin(pHandle, vecOrigin));
        public Vector3 vecNormal() => API.Call(() => Flat.ImageWidget_vecNormal(pHandle));
        public Vector3 vecOrigin() => API.Call(() => Flat.ImageWidget_vecOrigin(pHandle));
        public Vector3 vecUp() => API.Call(() => Flat.ImageWidget_vecUp(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetImage(IntPtr pWidget, [MarshalAs(UnmanagedType.LPUTF8Str)] string szPath, [MarshalAs(UnmanagedType.U1)] bool bKeepAspect);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_DefaultImage(IntPtr pWidget, [MarshalAs(UnmanagedType.U1)] bool bResetTransform);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_ResetTransforms(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_ResetAspectRatio(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_RotateToFaceWidget(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetActive(IntPtr pWidget, [MarshalAs(UnmanagedType.U1)] bool bActive);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ImageWidget_bActive(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetAllowedTransforms(IntPtr pWidget, [MarshalAs(UnmanagedType.LPUTF8Str)] string szTransforms);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetClickToPlace(IntPtr pWidget, [MarshalAs(UnmanagedType.U1)] bool bClickToPlace);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetClickToPlaceMode(IntPtr pWidget, [MarshalAs(UnmanagedType.U1)] bool bMode);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetWidth(IntPtr pWidget, float fWidth, [MarshalAs(UnmanagedType.U1)] bool bAlsoDefault);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetHeight(IntPtr pWidget, float fHeight, [MarshalAs(UnmanagedType.U1)] bool bAlsoDefault);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetMinWidth(IntPtr pWidget, float fMinimum);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetMinHeight(IntPtr pWidget, float fMinimum);
            [DllImport("PlexaEngine")]
            internal static extern float ImageWidget_fWidth(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern float ImageWidget_fHeight(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern float ImageWidget_fRotation(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetMirror(IntPtr pWidget, [MarshalAs(UnmanagedType.U1)] bool bHorizontal, [MarshalAs(UnmanagedType.U1)] bool bVertical);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ImageWidget_bMirroredHorizontally(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ImageWidget_bMirroredVertically(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetWidgetColor(IntPtr pWidget, [MarshalAs(UnmanagedType.LPUTF8Str)] string szColor);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetWidgetOrientation(IntPtr pWidget, Vector3 vecNormal, Vector3 vecUp);
            [DllImport("PlexaEngine")]
            internal static extern void ImageWidget_SetWidgetOrigin(IntPtr pWidget, Vector3 vecOrigin);
            [DllImport("PlexaEngine")]
            internal static extern Vector3 ImageWidget_vecNormal(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern Vector3 ImageWidget_vecOrigin(IntPtr pWidget);
            [DllImport("PlexaEngine")]
            internal static extern Vector3 ImageWidget_vecUp(IntPtr pWidget);
        }
    }
}
