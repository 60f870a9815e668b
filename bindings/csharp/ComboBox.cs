// A combo box: items, values, the shown text and the onChange callback.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ComboBox : UIElement
    {
        // Takes over a handle the engine gave.
        public ComboBox(IntPtr pHandle) : base(pHandle)
        {
        }

        public void SetOnChangeCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.ComboBox_SetOnChangeCallback(pHandle, fnNative));
        }
    }
}
