// A slider: its commands, value, range and callbacks.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class Slider : UIElement
    {
        // Takes over a handle the engine gave.
        public Slider(IntPtr pHandle) : base(pHandle)
        {
        }

        public Slider(string strPath) : base(API.CallHandle(() => Flat.Slider_Slider(strPath)))
        {
        }
        public void SetDefault(string strValue) => API.Call(() => Flat.Slider_SetDefault(pHandle, strValue));
        public void SetRange(double dMin, double dMax) => API.Call(() => Flat.Slider_SetRange(pHandle, dMin, dMax));
        public void SetText(string strText) => API.Call(() => Flat.Slider_SetText(pHandle, strText));
        public void SetValue(string strValue) => API.Call(() => Flat.Slider_SetValue(pHandle, strValue));
        public void SetValues(string strValues) => API.Call(() => Flat.Slider_SetValues(pHandle, strValues));
        public double dValue() => API.Call(() => Flat.Slider_dValue(pHandle));
        public double dMin() => API.Call(() => Flat.Slider_dMin(pHandle));
        public double dMax() => API.Call(() => Flat.Slider_dMax(pHandle));
        public void SetOnStartChangingCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.Slider_SetOnStartChangingCallback(pHandle, fnNative));
        }
        public void SetOnChangeCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.Slider_SetOnChangeCallback(pHandle, fnNative));
        }
        public void SetOnEndChangingCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.Slider_SetOnEndChangingCallback(pHandle, fnNative));
        }

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Slider_Slider([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void Slider_SetDefault(IntPtr pSlider, [MarshalAs(UnmanagedType.LPUTF8Str)] string szValue);
            [DllImport("PlexaEngine")]
            internal static extern void Slider_SetRange(IntPtr pSlider, double dMin, double dMax);
            [DllImport("PlexaEngine")]
            internal static extern void Slider_SetText(IntPtr pSlider, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText);
            [DllImport("PlexaEngine")]
            internal static extern void Slider_SetValue(IntPtr pSlider, [MarshalAs(UnmanagedType.LPUTF8Str)] string szValue);
            [DllImport("PlexaEngine")]
            internal static extern void Slider_SetValues(IntPtr pSlider, [MarshalAs(UnmanagedType.LPUTF8Str)] string szValues);
            [DllImport("PlexaEngine")]
            internal static extern double Slider_dValue(IntPtr pSlider);
            [DllImport("PlexaEngine")]
            internal static extern double Slider_dMin(IntPtr pSlider);
            [DllImport("PlexaEngine")]
            internal static extern double Slider_dMax(IntPtr pSlider);
            [DllImport("PlexaEngine")]
            internal static extern void Slider_SetOnStartChangingCallback(IntPtr pSlider, Callback pfnCallback);
            [DllImport("PlexaEngine")]
            internal static extern void Slider_SetOnChangeCallback(IntPtr pSlider, Callback pfnCallback);
            [DllImport("PlexaEngine")]
            internal static extern void Slider_SetOnEndChangingCallback(IntPtr pSlider, Callback pfnCallback);
        }
    }
}
