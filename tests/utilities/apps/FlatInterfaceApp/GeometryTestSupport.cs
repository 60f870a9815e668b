// What the geometry and project checks need of C++ beside the exports, and a helper that
// reads what a call reported without an exception.

using System;
using System.Runtime.InteropServices;
using Kv;

namespace Korvane
{
    internal static class GeometryTestSupport
    {
        private const string strLibrary = "PlexaFlatTestSupport";

        [DllImport(strLibrary)] public static extern IntPtr FlatTest_pSharedGeometry(IntPtr pGeometry);
        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool FlatTest_bSharesContent(IntPtr pA, IntPtr pB);
        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool FlatTest_bSetTriangleColors(IntPtr pAssembly, [MarshalAs(UnmanagedType.LPUTF8Str)] string strColors, uint nBad);
        [DllImport(strLibrary)] public static extern int FlatTest_nSamplerPoints(IntPtr pSampler, float fRadius, out float fMaxError);
        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool FlatTest_bUsePrinterFromFile([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath, int iPrinter);
        [DllImport(strLibrary)] public static extern void FlatTest_UseFallbackPrinter();
        [DllImport(strLibrary)] public static extern int FlatTest_nPreviews();
        [DllImport(strLibrary)] public static extern int FlatTest_nProjectReturns();
        [DllImport(strLibrary)] public static extern int FlatTest_nProjectReturnItems(int i);
        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool FlatTest_bOverrideIs([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey,
                                                       [MarshalAs(UnmanagedType.LPUTF8Str)] string strValue);
        [DllImport(strLibrary)] public static extern void FlatTest_StartRecipeThread();
        [DllImport(strLibrary)] public static extern void FlatTest_UndoProject();
        [DllImport(strLibrary)] public static extern void FlatTest_RedoProject();

        // A second handle whose instance shares the content of this one's.
        public static IntPtr pShared(Geometry oGeometry)
        {
            TestSupport.Touch();
            return FlatTest_pSharedGeometry(oGeometry.pHandle);
        }

        // The call's answer and the text it reported (empty for none), exceptions off meanwhile.
        public static (T, string) Reported<T>(Func<T> fn)
        {
            bool bEnabled = API.bExceptionsEnabled();
            API.SetExceptionsEnabled(false);
            try
            {
                API.ClearThreadError();
                T t = fn();
                return (t, API.strLastError(true));
            }
            finally
            {
                API.SetExceptionsEnabled(bEnabled);
                API.ClearThreadError();
            }
        }

        public static string Reported(Action fn) => Reported(() =>
        {
            fn();
            return 0;
        }).Item2;
    }
}
