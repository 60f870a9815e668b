// What the engine asks of an app. The engine calls the app's Korvane.EntryPoint.CallMethod
// with a block of six pointers: receiver class, method, argument kinds, and the float, int
// and text arguments. The first two name the call.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public static class EngineCall
    {
        // The receiver class and the method the block names.
        public static (string strClass, string strMethod) oNames(IntPtr pBlock) =>
            (Marshal.PtrToStringUTF8(Marshal.ReadIntPtr(pBlock, 0)),
             Marshal.PtrToStringUTF8(Marshal.ReadIntPtr(pBlock, IntPtr.Size)));
    }
}
