// The callbacks an app hands to the user interface (widget events). The engine keeps the
// function pointer, so the delegate behind it must live as long as the engine may call it:
// every one handed over is kept for the life of the process. An exception of the app's code
// must not leave the callback (it would end the process): it is logged instead.

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Kv
{
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void Callback();

    internal static class Callbacks
    {
        private static readonly object s_oLock = new object();
        private static readonly List<Callback> s_afnKept = new List<Callback>();

        // The native form of the action, kept alive; null for null (the engine's scripts again).
        internal static Callback fnKeep(Action fn)
        {
            if (fn == null)
                return null;
            Callback fnNative = () =>
            {
                try
                {
                    fn();
                }
                catch (Exception e)
                {
                    API.Log("Warning", "A user interface callback failed: " + e.Message);
                }
            };
            lock (s_oLock)
                s_afnKept.Add(fnNative);
            return fnNative;
        }
    }
}
