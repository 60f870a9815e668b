// An edit box: the text (change kinds 1 edit, 2 commit, 3 commit by Enter) and its callbacks.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class EditBox : UIElement
    {
        // Takes over a handle the engine gave.
        public EditBox(IntPtr pHandle) : base(pHandle)
        {
        }

        public EditBox(string strPath) : base(API.CallHandle(() => Flat.EditBox_EditBox(strPath)))
        {
        }
        public void SetText(string strText, int iKind) => API.Call(() => Flat.EditBox_SetText(pHandle, strText, iKind));
        public string strText() => API.Call(() => Flat.EditBox_strText(pHandle));
        public void SelectAll() => API.Call(() => Flat.EditBox_SelectAll(pHandle));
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

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr EditBox_EditBox([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void EditBox_SetText(IntPtr pEditBox, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText, int iKind);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string EditBox_strText(IntPtr pEditBox);
            [DllImport("PlexaEngine")]
            internal static extern void EditBox_SelectAll(IntPtr pEditBox);
            [DllImport("PlexaEngine")]
            internal static extern void EditBox_SetOnStartChangingCallback(IntPtr pEditBox, Callback pfnCallback);
            [DllImport("PlexaEngine")]
            internal static extern void EditBox_SetOnChangeCallback(IntPtr pEditBox, Callback pfnCallback);
            [DllImport("PlexaEngine")]
            internal static extern void EditBox_SetOnEndChangingCallback(IntPtr pEditBox, Callback pfnCallback);
            [DllImport("PlexaEngine")]
            internal static extern void EditBox_SetOnEndChangingEnterCallback(IntPtr pEditBox, Callback pfnCallback);
        }
    }
}
