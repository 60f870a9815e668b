// The engine's process-wide services: errors, variables, the log, the command line, the
// application's folders, assets, dialogs, commands and network requests.
//
// Conventions of every binding file: exports are declared in the nested class Flat under
// their own names, [DllImport("PlexaEngine")] (the runtime binds the library the engine
// process has already loaded). For the families with an export list in the engine's sources
// the build generates those declarations and the plain members (FlatExports.g.cs); the
// classes here are partial and hold what does more than forward; booleans cross as one byte ([MarshalAs(UnmanagedType.U1)] on
// every bool argument and result: the default four-byte BOOL would read undefined bytes);
// texts cross as UTF-8 (LPUTF8Str), results being engine blocks that the marshaller frees;
// callbacks the engine keeps are held in static fields, so the collector never frees them
// under the engine.

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class API
    {
        // Errors. Wrappers of the other families run Call: clear the thread's error, call,
        // and throw APIException with the reported text while exceptions are enabled.
        public static string strLastError(bool bThread = true) => Flat.API_strLastError(bThread);

        // Throws the error the calling thread reported since its last ClearThreadError.
        public static void ThrowOnError()
        {
            if (!bExceptionsEnabled())
                return;
            string strError = strLastError(true);
            if (!string.IsNullOrEmpty(strError))
                throw new APIException(strError);
        }

        public static T Call<T>(Func<T> fn)
        {
            ClearThreadError();
            T tResult = fn();
            ThrowOnError();
            return tResult;
        }

        // A call that yields a new handle: released again when the call reported an error
        // and the error is thrown.
        public static IntPtr CallHandle(Func<IntPtr> fn)
        {
            ClearThreadError();
            IntPtr pHandle = fn();
            if (bExceptionsEnabled() && !string.IsNullOrEmpty(strLastError(true)))
            {
                Handle.Shared.ShaperInstance__Dispose(pHandle);
                ThrowOnError();
            }
            return pHandle;
        }

        public static void Call(Action fn)
        {
            ClearThreadError();
            fn();
            ThrowOnError();
        }

        // Dialogs of the main window; empty when cancelled (and always without a window).
        public static string strOpenFileDialog(string strCaption, string strFilter, bool bMultiple = false) =>
            Flat.API_strOpenFileDialog(strCaption, strFilter, bMultiple);

        // The engine's answer to a network request, on a thread of its choosing.
        public delegate void NetworkReply(bool bSuccess, string strReply);

        // False when the body is not JSON text holding an object; the reply is then never called.
        public static bool SendNetworkRequest(string strAddress, string strJsonBody, NetworkReply fnReply)
        {
            var oPending = new PendingReply(fnReply);
            lock (s_aoPendingReplies)
                s_aoPendingReplies.Add(oPending);
            bool bSent = Flat.API_SendNetworkRequest(strAddress, strJsonBody, oPending.fnNative);
            if (!bSent)
                oPending.Forget();
            return bSent;
        }

        // Each request's native callback stays reachable until the engine has answered it.
        private static readonly HashSet<PendingReply> s_aoPendingReplies = new HashSet<PendingReply>();

        private sealed class PendingReply
        {
            internal readonly Flat.NetworkReplyCallback fnNative;
            private readonly NetworkReply m_fnReply;

            internal PendingReply(NetworkReply fnReply)
            {
                m_fnReply = fnReply;
                fnNative = OnReply;
            }

            private void OnReply(bool bSuccess, IntPtr szReply)
            {
                Forget();
                m_fnReply?.Invoke(bSuccess, Marshal.PtrToStringUTF8(szReply) ?? "");
            }

            internal void Forget()
            {
                lock (s_aoPendingReplies)
                    s_aoPendingReplies.Remove(this);
            }
        }

        internal static partial class Flat
        {
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void NetworkReplyCallback([MarshalAs(UnmanagedType.U1)] bool bSuccess, IntPtr szReply);
        }
    }
}
