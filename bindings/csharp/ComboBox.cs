// A combo box: items, values, the shown text and the onChange callback.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class ComboBox : UIElement
    {
        // Takes over a handle the engine gave.
        public ComboBox(IntPtr pHandle) : base(pHandle)
        {
        }

        public ComboBox(string strPath) : base(API.CallHandle(() => Flat.ComboBox_ComboBox(strPath)))
        {
        }
        public void AddItem(string strItem, string strValue) => API.Call(() => Flat.ComboBox_AddItem(pHandle, strItem, strValue));
        public void SetItems(string strItems) => API.Call(() => Flat.ComboBox_SetItems(pHandle, strItems));
        public void SetValues(string strValues) => API.Call(() => Flat.ComboBox_SetValues(pHandle, strValues));
        public string strItemAt(int iIndex) => API.Call(() => Flat.ComboBox_strItemAt(pHandle, iIndex));
        public string strValueAt(int iIndex) => API.Call(() => Flat.ComboBox_strValueAt(pHandle, iIndex));
        public void SetText(string strText) => API.Call(() => Flat.ComboBox_SetText(pHandle, strText));
        public string strText() => API.Call(() => Flat.ComboBox_strText(pHandle));
        public void SetOnChangeCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.ComboBox_SetOnChangeCallback(pHandle, fnNative));
        }

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ComboBox_ComboBox([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void ComboBox_AddItem(IntPtr pComboBox, [MarshalAs(UnmanagedType.LPUTF8Str)] string szItem, [MarshalAs(UnmanagedType.LPUTF8Str)] string szValue);
            [DllImport("PlexaEngine")]
            internal static extern void ComboBox_SetItems(IntPtr pComboBox, [MarshalAs(UnmanagedType.LPUTF8Str)] string szItems);
            [DllImport("PlexaEngine")]
            internal static extern void ComboBox_SetValues(IntPtr pComboBox, [MarshalAs(UnmanagedType.LPUTF8Str)] string szValues);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string ComboBox_strItemAt(IntPtr pComboBox, int iIndex);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string ComboBox_strValueAt(IntPtr pComboBox, int iIndex);
            [DllImport("PlexaEngine")]
            internal static extern void ComboBox_SetText(IntPtr pComboBox, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string ComboBox_strText(IntPtr pComboBox);
            [DllImport("PlexaEngine")]
            internal static extern void ComboBox_SetOnChangeCallback(IntPtr pComboBox, Callback pfnCallback);
        }
    }
}
