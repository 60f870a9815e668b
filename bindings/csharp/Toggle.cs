// A toggle (a button with an on/off state) and the callbacks that replace its scripts.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class Toggle : Button
    {
        // Takes over a handle the engine gave.
        public Toggle(IntPtr pHandle) : base(pHandle)
        {
        }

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
    }
}
