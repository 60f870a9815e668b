// An edit box: the text (change kinds 1 edit, 2 commit, 3 commit by Enter) and its callbacks.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class EditBox : UIElement
    {
        // Takes over a handle the engine gave.
        public EditBox(IntPtr pHandle) : base(pHandle)
        {
        }

        public void SetOnStartChangingCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.EditBox_SetOnStartChangingCallback(pHandle, fnNative));
        }
        public void SetOnChangeCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.EditBox_SetOnChangeCallback(pHandle, fnNative));
        }
        public void SetOnEndChangingCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.EditBox_SetOnEndChangingCallback(pHandle, fnNative));
        }
        public void SetOnEndChangingEnterCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.EditBox_SetOnEndChangingEnterCallback(pHandle, fnNative));
        }
    }
}
