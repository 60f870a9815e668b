// A handle of the engine: one share of an engine object, owned by this wrapper and released
// by Dispose (use "using"). Nothing releases it from a finalizer: some engine objects must
// be destroyed on the engine's main thread, never on the collector's.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public abstract class Handle : IDisposable
    {
        private IntPtr m_pHandle;

        protected Handle(IntPtr pHandle)
        {
            m_pHandle = pHandle;
        }

        // The engine's handle, for exports that take it as an argument (borrowed: this
        // wrapper still owns it).
        public IntPtr pHandle => m_pHandle;

        // Whether the handle holds an object (a lookup may answer an empty handle).
        public bool bIsObject() => Shared.UIElement__bIsObject(m_pHandle);

        public void Dispose()
        {
            IntPtr p = m_pHandle;
            m_pHandle = IntPtr.Zero;
            // Any family's dispose releases any handle: the engine has one body for all.
            Shared.ShaperInstance__Dispose(p);
            GC.SuppressFinalize(this);
        }

        // Shared by every family; any one of the exported names would do.
        internal static class Shared
        {
            [DllImport("PlexaEngine")]
            internal static extern void ShaperInstance__Dispose(IntPtr pHandle);

            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool UIElement__bIsObject(IntPtr pHandle);
        }
    }
}
