// A progress object of an engine operation, which an app asks whether the user aborted.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ActionProgress : Handle
    {
        // Takes over a handle the engine gave.
        public ActionProgress(IntPtr pHandle) : base(pHandle)
        {
        }

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void ActionProgress__Dispose(IntPtr pProgress);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ActionProgress__bIsObject(IntPtr pProgress);
        }
    }
}
