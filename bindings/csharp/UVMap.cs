// UV maps: a two-dimensional source (an image, an SVG document or a density slice) projected
// onto geometry. Setters only store; fitting and preparation compute what the lookups read.
// A map that could not be made is a handle without an object (bIsObject false).

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class UVMap : Operand
    {
        public const int nChannelAuto = 0;
        public const int nChannelRed = 1;
        public const int nChannelGreen = 2;
        public const int nChannelBlue = 3;
        public const int nChannelAlpha = 4;
        public const int nChannelLuma = 5;

        // Takes over a handle the engine gave.
        public UVMap(IntPtr pHandle) : base(pHandle) { }

        // strChannel: "auto", "red", "green", "blue", "alpha" or "luma".
        public UVMap(Image oImage, string strChannel, bool bInvert, float fBackground)
            : base(API.CallHandle(() => Flat.UVMap_UVMap(oImage?.pHandle ?? IntPtr.Zero, strChannel, bInvert, fBackground))) { }
        // An image or SVG file.
        public UVMap(string strPath, string strChannel, bool bInvert, float fBackground)
            : base(API.CallHandle(() => Flat.UVMap_UVMap2(strPath, strChannel, bInvert, fBackground))) { }
        // A map whose source is the slice (shared).
        public UVMap(DensitySlice oSlice) : base(API.CallHandle(() => Flat.UVMap_UVMap3(oSlice?.pHandle ?? IntPtr.Zero))) { }

        public void Prepare(VoxelSize oVoxelSize) => API.Call(() => Flat.UVMap_Prepare(pHandle, oVoxelSize?.pHandle ?? IntPtr.Zero));
        public void Prepare(DensityField oObject) => API.Call(() => Flat.UVMap_Prepare2(pHandle, oObject?.pHandle ?? IntPtr.Zero));
        public bool FitToNativeSize(VoxelSize oVoxelSize) =>
            API.Call(() => Flat.UVMap_FitToNativeSize(pHandle, oVoxelSize?.pHandle ?? IntPtr.Zero));
        public bool FitToPrintSize() => API.Call(() => Flat.UVMap_FitToPrintSize(pHandle));
        public void FitToObject(Geometry oObject) => API.Call(() => Flat.UVMap_FitToObject(pHandle, oObject?.pHandle ?? IntPtr.Zero));
        public void FitToSize(Vector2 vecSize) => API.Call(() => Flat.UVMap_FitToSize(pHandle, vecSize));
        public void SetSize(Vector2 vecSize, bool bWidthPercent, bool bHeightPercent) =>
            API.Call(() => Flat.UVMap_SetSize(pHandle, vecSize, bWidthPercent, bHeightPercent));
        public void NormalizeLevels(float fAmount) => API.Call(() => Flat.UVMap_NormalizeLevels(pHandle, fAmount));

        public void SetOrigin(Vector3 vecOrigin, bool bAbsolute) => API.Call(() => Flat.UVMap_SetOrigin(pHandle, vecOrigin, bAbsolute));
        public void SetDirection(Vector3 vec) => API.Call(() => Flat.UVMap_SetDirection(pHandle, vec));
        public void SetUpVector(Vector3 vec) => API.Call(() => Flat.UVMap_SetUpVector(pHandle, vec));
        public void SetRotation(float fDegrees) => API.Call(() => Flat.UVMap_SetRotation(pHandle, fDegrees));
        public void SetRepeat(bool bU, bool bV) => API.Call(() => Flat.UVMap_SetRepeat(pHandle, bU, bV));
        public void SetMirror(bool bHorizontally, bool bVertically) => API.Call(() => Flat.UVMap_SetMirror(pHandle, bHorizontally, bVertically));
        public void SetInvert(bool b) => API.Call(() => Flat.UVMap_SetInvert(pHandle, b));
        public void SetSourceChannel(int iChannel) => API.Call(() => Flat.UVMap_SetSourceChannel(pHandle, iChannel));
        public void SetBlurRadius(float f) => API.Call(() => Flat.UVMap_SetBlurRadius(pHandle, f));
        public void SetObjectFeather(float f) => API.Call(() => Flat.UVMap_SetObjectFeather(pHandle, f));
        public void SetEdgeFeather(float f) => API.Call(() => Flat.UVMap_SetEdgeFeather(pHandle, f));
        public void SetEdgeFeatherPerSide(float f1, float f2, float f3, float f4) =>
            API.Call(() => Flat.UVMap_SetEdgeFeatherPerSide(pHandle, f1, f2, f3, f4));
        // Bit 0 side 1 ... bit 3 side 4: the chosen sides get the largest current width.
        public void SetEdgeFeatherSides(int iSides) => API.Call(() => Flat.UVMap_SetEdgeFeatherSides(pHandle, iSides));
        public void SetBackgroundValue(float fLevel) => API.Call(() => Flat.UVMap_SetBackgroundValue(pHandle, fLevel));

        public Vector3 vecOrigin() => API.Call(() => Flat.UVMap_vecOrigin(pHandle));
        public Vector3 vecDirection() => API.Call(() => Flat.UVMap_vecDirection(pHandle));
        public Vector3 vecUp() => API.Call(() => Flat.UVMap_vecUp(pHandle));
        public Vector3 vecAbsoluteOrigin() => API.Call(() => Flat.UVMap_vecAbsoluteOrigin(pHandle));
        public Vector3 vecEffectiveOrigin() => API.Call(() => Flat.UVMap_vecEffectiveOrigin(pHandle));
        public Vector3 vecEffectiveDirection() => API.Call(() => Flat.UVMap_vecEffectiveDirection(pHandle));
        public Vector3 vecEffectiveUp() => API.Call(() => Flat.UVMap_vecEffectiveUp(pHandle));
        // The engine answers a pointer into the map: the two floats are copied at once.
        public Vector2 vecSize() => API.Call(() =>
        {
            IntPtr p = Flat.UVMap_vecSize(pHandle);
            return p == IntPtr.Zero ? Vector2.Zero : Marshal.PtrToStructure<Vector2>(p);
        });
        public IntegerRect rcEffectiveROI() => API.Call(() => Flat.UVMap_rcEffectiveROI(pHandle));
        public bool bAbsoluteOrigin() => API.Call(() => Flat.UVMap_bAbsoluteOrigin(pHandle));
        public bool bWidthPercent() => API.Call(() => Flat.UVMap_bWidthPercent(pHandle));
        public bool bHeightPercent() => API.Call(() => Flat.UVMap_bHeightPercent(pHandle));
        public bool bRepeatU() => API.Call(() => Flat.UVMap_bRepeatU(pHandle));
        public bool bRepeatV() => API.Call(() => Flat.UVMap_bRepeatV(pHandle));
        public bool bInvert() => API.Call(() => Flat.UVMap_bInvert(pHandle));
        public bool bMirroredHorizontally() => API.Call(() => Flat.UVMap_bMirroredHorizontally(pHandle));
        public bool bMirroredVertically() => API.Call(() => Flat.UVMap_bMirroredVertically(pHandle));
        public int eSourceChannel() => API.Call(() => Flat.UVMap_eSourceChannel(pHandle));
        public float fBlurRadius() => API.Call(() => Flat.UVMap_fBlurRadius(pHandle));
        public float fObjectFeather() => API.Call(() => Flat.UVMap_fObjectFeather(pHandle));
        public float fRotation() => API.Call(() => Flat.UVMap_fRotation(pHandle));
        public float fBackgroundValue() => API.Call(() => Flat.UVMap_fBackgroundValue(pHandle));
        public float fEdgeFeather() => API.Call(() => Flat.UVMap_fEdgeFeather(pHandle));
        public int iEdgeFeatherSides() => API.Call(() => Flat.UVMap_iEdgeFeatherSides(pHandle));
        public Image oGetImage() => new Image(API.CallHandle(() => Flat.UVMap_oGetImage(pHandle)));
        // Shares the prepared slice; a handle without an object before preparation.
        public DensitySlice oSlice() => new DensitySlice(API.CallHandle(() => Flat.UVMap_oSlice(pHandle)));
        public ushort usLookUp(Vector3 vecPosition) => API.Call(() => Flat.UVMap_usLookUp(pHandle, vecPosition));
        public float fLookUp(Vector3 vecPosition) => API.Call(() => Flat.UVMap_fLookUp(pHandle, vecPosition));
        public ushort usUVLookUp(Vector2 vecUV) => API.Call(() => Flat.UVMap_usUVLookUp(pHandle, vecUV));
        public float fUVLookUp(Vector2 vecUV) => API.Call(() => Flat.UVMap_fUVLookUp(pHandle, vecUV));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr UVMap_UVMap(IntPtr pImage, [MarshalAs(UnmanagedType.LPUTF8Str)] string strChannel,
                                                      [MarshalAs(UnmanagedType.U1)] bool bInvert, float fBackground);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr UVMap_UVMap2([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath,
                                                       [MarshalAs(UnmanagedType.LPUTF8Str)] string strChannel,
                                                       [MarshalAs(UnmanagedType.U1)] bool bInvert, float fBackground);
            [DllImport("PlexaEngine")] internal static extern IntPtr UVMap_UVMap3(IntPtr pSlice);
            [DllImport("PlexaEngine")] internal static extern void UVMap_Prepare(IntPtr p, IntPtr pVoxelSize);
            [DllImport("PlexaEngine")] internal static extern void UVMap_Prepare2(IntPtr p, IntPtr pField);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_FitToNativeSize(IntPtr p, IntPtr pVoxelSize);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_FitToPrintSize(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void UVMap_FitToObject(IntPtr p, IntPtr pGeometry);
            [DllImport("PlexaEngine")] internal static extern void UVMap_FitToObject2(IntPtr p, IntPtr pGeometry);
            [DllImport("PlexaEngine")] internal static extern void UVMap_FitToSize(IntPtr p, Vector2 vecSize);
            [DllImport("PlexaEngine")]
            internal static extern void UVMap_SetSize(IntPtr p, Vector2 vecSize, [MarshalAs(UnmanagedType.U1)] bool bWidthPercent,
                                                      [MarshalAs(UnmanagedType.U1)] bool bHeightPercent);
            [DllImport("PlexaEngine")] internal static extern void UVMap_NormalizeLevels(IntPtr p, float fAmount);
            [DllImport("PlexaEngine")]
            internal static extern void UVMap_SetOrigin(IntPtr p, Vector3 vecOrigin, [MarshalAs(UnmanagedType.U1)] bool bAbsolute);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetDirection(IntPtr p, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetUpVector(IntPtr p, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetRotation(IntPtr p, float f);
            [DllImport("PlexaEngine")]
            internal static extern void UVMap_SetRepeat(IntPtr p, [MarshalAs(UnmanagedType.U1)] bool bU, [MarshalAs(UnmanagedType.U1)] bool bV);
            [DllImport("PlexaEngine")]
            internal static extern void UVMap_SetMirror(IntPtr p, [MarshalAs(UnmanagedType.U1)] bool bH, [MarshalAs(UnmanagedType.U1)] bool bV);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetInvert(IntPtr p, [MarshalAs(UnmanagedType.U1)] bool b);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetSourceChannel(IntPtr p, int i);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetBlurRadius(IntPtr p, float f);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetObjectFeather(IntPtr p, float f);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetEdgeFeather(IntPtr p, float f);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetEdgeFeatherPerSide(IntPtr p, float f1, float f2, float f3, float f4);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetEdgeFeatherSides(IntPtr p, int i);
            [DllImport("PlexaEngine")] internal static extern void UVMap_SetBackgroundValue(IntPtr p, float f);
            [DllImport("PlexaEngine")] internal static extern Vector3 UVMap_vecOrigin(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 UVMap_vecDirection(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 UVMap_vecUp(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 UVMap_vecAbsoluteOrigin(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 UVMap_vecEffectiveOrigin(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 UVMap_vecEffectiveDirection(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 UVMap_vecEffectiveUp(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr UVMap_vecSize(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntegerRect UVMap_rcEffectiveROI(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_bAbsoluteOrigin(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_bWidthPercent(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_bHeightPercent(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_bRepeatU(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_bRepeatV(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_bInvert(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_bMirroredHorizontally(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool UVMap_bMirroredVertically(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int UVMap_eSourceChannel(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float UVMap_fBlurRadius(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float UVMap_fObjectFeather(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float UVMap_fRotation(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float UVMap_fBackgroundValue(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float UVMap_fEdgeFeather(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int UVMap_iEdgeFeatherSides(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr UVMap_oGetImage(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr UVMap_oSlice(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern ushort UVMap_usLookUp(IntPtr p, Vector3 vecPosition);
            [DllImport("PlexaEngine")] internal static extern float UVMap_fLookUp(IntPtr p, Vector3 vecPosition);
            [DllImport("PlexaEngine")] internal static extern ushort UVMap_usUVLookUp(IntPtr p, Vector2 vecUV);
            [DllImport("PlexaEngine")] internal static extern float UVMap_fUVLookUp(IntPtr p, Vector2 vecUV);
        }
    }
}
