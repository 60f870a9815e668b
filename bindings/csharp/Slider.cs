// A slider: its commands, value, range and callbacks.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class Slider : UIElement
    {
        // Takes over a handle the engine gave.
        public Slider(IntPtr pHandle) : base(pHandle)
        {
        }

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
    }
}
