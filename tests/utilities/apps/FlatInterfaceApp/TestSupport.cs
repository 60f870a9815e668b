// The native test library loaded next to this app (bin/libPlexaFlatTestSupport.so).

using System;
using System.IO;
using System.Numerics;
using System.Reflection;
using System.Runtime.InteropServices;
using Kv;

namespace Korvane
{
    internal static class TestSupport
    {
        private const string strLibrary = "PlexaFlatTestSupport";

        // The library lies beside the assembly, which the engine loaded from its app folder.
        static TestSupport()
        {
            NativeLibrary.SetDllImportResolver(typeof(TestSupport).Assembly, (strName, oAssembly, eSearch) =>
            {
                if (strName != strLibrary)
                    return IntPtr.Zero;
                string strPath = Path.Combine(Path.GetDirectoryName(oAssembly.Location) ?? ".", "lib" + strLibrary + ".so");
                return NativeLibrary.Load(strPath);
            });
        }

        // Forces the resolver's installation before the first call.
        public static void Touch()
        {
        }

        public const int iTagBefore = 7;
        public const float fTagAfter = 0.5f;

        [DllImport(strLibrary)] public static extern Vector2 FlatTest_vec2(int iBefore, Vector2 vec, float fAfter);
        [DllImport(strLibrary)] public static extern IntVector2 FlatTest_vec2Int(int iBefore, IntVector2 vec, float fAfter);
        [DllImport(strLibrary)] public static extern Vector3 FlatTest_vec3(int iBefore, Vector3 vec, float fAfter);
        [DllImport(strLibrary)] public static extern Vector3d FlatTest_vec3Double(int iBefore, Vector3d vec, float fAfter);
        [DllImport(strLibrary)] public static extern IntVector3 FlatTest_vec3Int(int iBefore, IntVector3 vec, float fAfter);
        [DllImport(strLibrary)] public static extern IntegerBox FlatTest_oIntegerBox(int iBefore, IntegerBox o, float fAfter);
        [DllImport(strLibrary)] public static extern IntegerRect FlatTest_oIntegerRect(int iBefore, IntegerRect o, float fAfter);
        [DllImport(strLibrary)] public static extern BoundingBox FlatTest_oBox(int iBefore, BoundingBox o, float fAfter);
        [DllImport(strLibrary)] public static extern BoundingRect FlatTest_oRect(int iBefore, BoundingRect o, float fAfter);
        [DllImport(strLibrary)] public static extern Matrix44 FlatTest_mat(int iBefore, Matrix44 mat, float fAfter);

        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool FlatTest_bFalseInADirtyRegister();
        // The same function read as the marshaller's default four-byte BOOL.
        [DllImport(strLibrary, EntryPoint = "FlatTest_bFalseInADirtyRegister")]
        public static extern int FlatTest_iDirtyRegister();

        [DllImport(strLibrary)] public static extern IntPtr FlatTest_pEmptyImageHandle();
        [DllImport(strLibrary)] public static extern IntPtr FlatTest_pSecondImageHandle(IntPtr pImage);
        [DllImport(strLibrary)] public static extern IntPtr FlatTest_pActionProgress([MarshalAs(UnmanagedType.U1)] bool bAbort);

        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool FlatTest_bVariableExists([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
        [DllImport(strLibrary)] public static extern void FlatTest_WatchVariable([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
        [DllImport(strLibrary)] public static extern int FlatTest_nVariableMessages([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
        [DllImport(strLibrary)] public static extern void FlatTest_AddShaperTime([MarshalAs(UnmanagedType.LPUTF8Str)] string strShaper, int iMilliseconds);
        [DllImport(strLibrary)] public static extern void FlatTest_LogFromThreads(int nThreads, int nLines);
        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.LPUTF8Str)]
        public static extern string FlatTest_strAppPath();
        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.LPUTF8Str)]
        public static extern string FlatTest_strQtLibraryPaths();
    }
}
