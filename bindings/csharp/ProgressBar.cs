// A progress bar (0..1).
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class ProgressBar : UIElement
    {
        // Takes over a handle the engine gave.
        public ProgressBar(IntPtr pHandle) : base(pHandle)
        {
        }

        public ProgressBar(string strPath) : base(API.CallHandle(() => Flat.ProgressBar_ProgressBar(strPath)))
        {
        }
        public void SetProgress(double dProgress) => API.Call(() => Flat.ProgressBar_SetProgress(pHandle, dProgress));
        public double dProgress() => API.Call(() => Flat.ProgressBar_dProgress(pHandle));

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ProgressBar_ProgressBar([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void ProgressBar_SetProgress(IntPtr pProgressBar, double dProgress);
            [DllImport("PlexaEngine")]
            internal static extern double ProgressBar_dProgress(IntPtr pProgressBar);
        }
    }
}
