// A toggle (a button with an on/off state) and the callbacks that replace its scripts.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class Toggle : Button
    {
        // Takes over a handle the engine gave.
        public Toggle(IntPtr pHandle) : base(pHandle)
        {
        }

        public Toggle(string strPath) : base(API.CallHandle(() => Flat.Toggle_Toggle(strPath)))
        {
        }
        public void SetOn(bool bOn) => API.Call(() => Flat.Toggle_SetOn(pHandle, bOn));
        public void Flip() => API.Call(() => Flat.Toggle_Flip(pHandle));
        public bool bIsOn() => API.Call(() => Flat.Toggle_bIsOn(pHandle));
        public void SetOffIcon(string strImageSet) => API.Call(() => Flat.Toggle_SetOffIcon(pHandle, strImageSet));
        public string strOffIcon() => API.Call(() => Flat.Toggle_strOffIcon(pHandle));
        public void SetOnTurnOnCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.Toggle_SetOnTurnOnCallback(pHandle, fnNative));
        }
        public void SetOnTurnOffCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.Toggle_SetOnTurnOffCallback(pHandle, fnNative));
        }
        public void SetOnToggleCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.Toggle_SetOnToggleCallback(pHandle, fnNative));
        }

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Toggle_Toggle([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void Toggle_SetOn(IntPtr pToggle, [MarshalAs(UnmanagedType.U1)] bool bOn);
            [DllImport("PlexaEngine")]
            internal static extern void Toggle_Flip(IntPtr pToggle);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Toggle_bIsOn(IntPtr pToggle);
            [DllImport("PlexaEngine")]
            internal static extern void Toggle_SetOffIcon(IntPtr pToggle, [MarshalAs(UnmanagedType.LPUTF8Str)] string szImageSet);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string Toggle_strOffIcon(IntPtr pToggle);
            [DllImport("PlexaEngine")]
            internal static extern void Toggle_SetOnTurnOnCallback(IntPtr pToggle, Callback pfnCallback);
            [DllImport("PlexaEngine")]
            internal static extern void Toggle_SetOnTurnOffCallback(IntPtr pToggle, Callback pfnCallback);
            [DllImport("PlexaEngine")]
            internal static extern void Toggle_SetOnToggleCallback(IntPtr pToggle, Callback pfnCallback);
        }
    }
}
