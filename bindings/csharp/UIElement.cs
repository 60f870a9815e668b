// An element of the user interface, found by its dotted path from the root element. A handle
// shares the element: it keeps an element removed from the tree alive.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public class UIElement : Handle
    {
        // Takes over a handle the engine gave.
        public UIElement(IntPtr pHandle) : base(pHandle)
        {
        }

        public UIElement(string strPath) : base(API.CallHandle(() => Flat.UIElement_UIElement(strPath)))
        {
        }
        public static bool bExists(string strPath) => API.Call(() => Flat.UIElement_bExists(strPath));
        public static UIElement GetRootElement() => new UIElement(API.CallHandle(() => Flat.UIElement_GetRootElement()));
        public UIElement oFindChildByName(string strPath) => new UIElement(API.CallHandle(() => Flat.UIElement_oFindChildByName(pHandle, strPath)));
        public UIElement oParent() => new UIElement(API.CallHandle(() => Flat.UIElement_oParent(pHandle)));
        public string strName() => API.Call(() => Flat.UIElement_strName(pHandle));
        public string strType() => API.Call(() => Flat.UIElement_strType(pHandle));
        public string strVariable() => API.Call(() => Flat.UIElement_strVariable(pHandle));
        public string strPath() => API.Call(() => Flat.UIElement_strPath(pHandle));
        public string strTooltip() => API.Call(() => Flat.UIElement_strTooltip(pHandle));
        public void SetTooltip(string strTooltip) => API.Call(() => Flat.UIElement_SetTooltip(pHandle, strTooltip));
        public UIElement AddChildren(string strXml) => new UIElement(API.CallHandle(() => Flat.UIElement_AddChildren(pHandle, strXml)));
        public void AddChildren2(UIElement oChild) => API.Call(() => Flat.UIElement_AddChildren2(pHandle, oChild?.pHandle ?? IntPtr.Zero));
        public void RemoveChildren(UIElement oChild) => API.Call(() => Flat.UIElement_RemoveChildren(pHandle, oChild?.pHandle ?? IntPtr.Zero));
        public void RemoveChildren2(string strPath) => API.Call(() => Flat.UIElement_RemoveChildren2(pHandle, strPath));
        public void AddOnHoverEnter(string strScript) => API.Call(() => Flat.UIElement_AddOnHoverEnter(pHandle, strScript));
        public void AddOnHoverExit(string strScript) => API.Call(() => Flat.UIElement_AddOnHoverExit(pHandle, strScript));
        public void Show(bool bShow) => API.Call(() => Flat.UIElement_Show(pHandle, bShow));
        public void Hide() => API.Call(() => Flat.UIElement_Hide(pHandle));
        public void FadeIn(float fSeconds) => API.Call(() => Flat.UIElement_FadeIn(pHandle, fSeconds));
        public void FadeOut(float fSeconds) => API.Call(() => Flat.UIElement_FadeOut(pHandle, fSeconds));
        public bool bVisible() => API.Call(() => Flat.UIElement_bVisible(pHandle));
        public bool bAbsVisible() => API.Call(() => Flat.UIElement_bAbsVisible(pHandle));
        public void Enable(bool bEnable) => API.Call(() => Flat.UIElement_Enable(pHandle, bEnable));
        public void Disable() => API.Call(() => Flat.UIElement_Disable(pHandle));
        public bool bEnabled() => API.Call(() => Flat.UIElement_bEnabled(pHandle));
        public void Focus(bool bFocus) => API.Call(() => Flat.UIElement_Focus(pHandle, bFocus));
        public bool bFocused() => API.Call(() => Flat.UIElement_bFocused(pHandle));
        public void MoveToPosition(string strPosition, float fSeconds, int iEasing) => API.Call(() => Flat.UIElement_MoveToPosition(pHandle, strPosition, fSeconds, iEasing));
        public void SetAttribute(string strName, string strValue) => API.Call(() => Flat.UIElement_SetAttribute(pHandle, strName, strValue));
        public void SetLayoutAttribute(string strName, string strValue) => API.Call(() => Flat.UIElement_SetLayoutAttribute(pHandle, strName, strValue));
        public void SetStyle(string strStyle) => API.Call(() => Flat.UIElement_SetStyle(pHandle, strStyle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr UIElement_UIElement([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool UIElement_bExists([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr UIElement_GetRootElement();
            [DllImport("PlexaEngine")]
            internal static extern IntPtr UIElement_oFindChildByName(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr UIElement_oParent(IntPtr pElement);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string UIElement_strName(IntPtr pElement);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string UIElement_strType(IntPtr pElement);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string UIElement_strVariable(IntPtr pElement);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string UIElement_strPath(IntPtr pElement);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string UIElement_strTooltip(IntPtr pElement);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_SetTooltip(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szTooltip);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr UIElement_AddChildren(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szXml);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_AddChildren2(IntPtr pElement, IntPtr pChild);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_RemoveChildren(IntPtr pElement, IntPtr pChild);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_RemoveChildren2(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_AddOnHoverEnter(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szScript);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_AddOnHoverExit(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szScript);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_Show(IntPtr pElement, [MarshalAs(UnmanagedType.U1)] bool bShow);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_Hide(IntPtr pElement);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_FadeIn(IntPtr pElement, float fSeconds);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_FadeOut(IntPtr pElement, float fSeconds);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool UIElement_bVisible(IntPtr pElement);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool UIElement_bAbsVisible(IntPtr pElement);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_Enable(IntPtr pElement, [MarshalAs(UnmanagedType.U1)] bool bEnable);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_Disable(IntPtr pElement);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool UIElement_bEnabled(IntPtr pElement);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_Focus(IntPtr pElement, [MarshalAs(UnmanagedType.U1)] bool bFocus);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool UIElement_bFocused(IntPtr pElement);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_MoveToPosition(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szPosition, float fSeconds, int iEasing);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_SetAttribute(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szName, [MarshalAs(UnmanagedType.LPUTF8Str)] string szValue);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_SetLayoutAttribute(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szName, [MarshalAs(UnmanagedType.LPUTF8Str)] string szValue);
            [DllImport("PlexaEngine")]
            internal static extern void UIElement_SetStyle(IntPtr pElement, [MarshalAs(UnmanagedType.LPUTF8Str)] string szStyle);
        }
    }
}
