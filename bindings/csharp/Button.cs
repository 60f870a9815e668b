// A push button: its text, icon and the callback that replaces its onClick script.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public partial class Button : UIElement
    {
        // Takes over a handle the engine gave.
        public Button(IntPtr pHandle) : base(pHandle)
        {
        }

        public void SetOnClickCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.Button_SetOnClickCallback(pHandle, fnNative));
        }
    }
}
