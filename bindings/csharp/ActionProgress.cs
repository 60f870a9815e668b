// A progress object of an engine operation, which an app asks whether the user aborted.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class ActionProgress : Handle
    {
        // Takes over a handle the engine gave.
        public ActionProgress(IntPtr pHandle) : base(pHandle)
        {
        }

        public bool bAbortAction() => API.Call(() => Flat.ActionProgress_bAbortAction(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ActionProgress_bAbortAction(IntPtr pProgress);
            [DllImport("PlexaEngine")]
            internal static extern void ActionProgress__Dispose(IntPtr pProgress);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ActionProgress__bIsObject(IntPtr pProgress);
        }
    }
}
