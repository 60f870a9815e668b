// The recipe node editor built into three elements of the app's UI.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class NodeSystem : Handle
    {
        // Takes over a handle the engine gave.
        public NodeSystem(IntPtr pHandle) : base(pHandle)
        {
        }

        public NodeSystem(UIElement oShaperPanel, UIElement oCanvas, UIElement oSettingsParent)
            : base(API.CallHandle(() => Flat.NodeSystem_NodeSystem(oShaperPanel?.pHandle ?? IntPtr.Zero, oCanvas?.pHandle ?? IntPtr.Zero, oSettingsParent?.pHandle ?? IntPtr.Zero)))
        {
        }
        public void LoadRecipe(string strRecipe) => API.Call(() => Flat.NodeSystem_LoadRecipe(pHandle, strRecipe));
        public void AutoLayout() => API.Call(() => Flat.NodeSystem_AutoLayout(pHandle));
        public void FilterShapers(string strSearch) => API.Call(() => Flat.NodeSystem_FilterShapers(pHandle, strSearch));
        public string strRecipeFromNodes() => API.Call(() => Flat.NodeSystem_strRecipeFromNodes(pHandle));
        public string strRecipeForExecution() => API.Call(() => Flat.NodeSystem_strRecipeForExecution(pHandle));
        public string strConsumeError() => API.Call(() => Flat.NodeSystem_strConsumeError(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr NodeSystem_NodeSystem(IntPtr pShaperPanel, IntPtr pCanvas, IntPtr pSettingsParent);
            [DllImport("PlexaEngine")]
            internal static extern void NodeSystem_LoadRecipe(IntPtr pNodeSystem, [MarshalAs(UnmanagedType.LPUTF8Str)] string szRecipe);
            [DllImport("PlexaEngine")]
            internal static extern void NodeSystem_AutoLayout(IntPtr pNodeSystem);
            [DllImport("PlexaEngine")]
            internal static extern void NodeSystem_FilterShapers(IntPtr pNodeSystem, [MarshalAs(UnmanagedType.LPUTF8Str)] string szSearch);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string NodeSystem_strRecipeFromNodes(IntPtr pNodeSystem);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string NodeSystem_strRecipeForExecution(IntPtr pNodeSystem);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string NodeSystem_strConsumeError(IntPtr pNodeSystem);
        }
    }
}
