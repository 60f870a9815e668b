// What every family shares: handles, texts, booleans, the error channel, and the binding's
// own declarations.

using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class ConventionChecks
    {
        // Raw forms of exports: pointers where the binding converts.
        [DllImport("PlexaEngine", EntryPoint = "API_strGetVariable")]
        private static extern IntPtr pGetVariable([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
        [DllImport("PlexaEngine", EntryPoint = "API_SetVariable")]
        private static extern void SetVariableBytes(byte[] abyName, byte[] abyValue);

        public static void Run(Results o)
        {
            TestSupport.Touch();
            // First, before anything sets the switch.
            o.Case("exceptions-enabled-at-start", () =>
            {
                Expect(true, API.bExceptionsEnabled());
                API.SetExceptionsEnabled(false);
                Expect(false, API.bExceptionsEnabled());
                // Switched off, a wrapper answers without throwing.
                using (var oEmpty = new Image(TestSupport.FlatTest_pEmptyImageHandle()))
                    Expect(0, oEmpty.iWidth());
                Expect("Image_iWidth: invalid handle", API.strLastError());
                API.SetExceptionsEnabled(true);
                Expect(true, API.bExceptionsEnabled());
            });

            o.Case("null-handle-disposed", () =>
            {
                Image.Flat.Image__Dispose(IntPtr.Zero);
                ByteArray.Flat.ByteArray__Dispose(IntPtr.Zero);
                ActionProgress.Flat.ActionProgress__Dispose(IntPtr.Zero);
            });

            o.Case("is-object-false-for-null-and-empty", () =>
            {
                Expect(false, Image.Flat.Image__bIsObject(IntPtr.Zero));
                IntPtr pEmpty = TestSupport.FlatTest_pEmptyImageHandle();
                Expect(true, pEmpty != IntPtr.Zero, "empty handle allocated");
                Expect(false, Image.Flat.Image__bIsObject(pEmpty));
                // Any family's body answers for any handle.
                Expect(false, ByteArray.Flat.ByteArray__bIsObject(pEmpty));
                Image.Flat.Image__Dispose(pEmpty);
                using var oBuffer = new ByteArray();
                Expect(true, ActionProgress.Flat.ActionProgress__bIsObject(oBuffer.pHandle));
                Expect(true, oBuffer.bIsObject());
            });

            o.Case("null-text-reads-as-empty", () =>
            {
                API.SetVariable("Flat.NullText", "before");
                API.SetVariable("Flat.NullText", null);
                Expect("", API.strGetVariable("Flat.NullText"));
                Expect("", API.strGetVariable(null));
            });

            o.Case("text-beyond-ascii-round-trips", () =>
            {
                const string strText = "Grüße ✓ 😀";
                API.SetVariable("Flat.Grüße", strText);
                Expect(strText, API.strGetVariable("Flat.Grüße"));
                // Names compare without regard to case.
                Expect(strText, API.strGetVariable("FLAT.GRÜßE"));
            });

            o.Case("invalid-utf8-decodes-with-replacement", () =>
            {
                SetVariableBytes(new byte[] { (byte)'F', (byte)'l', (byte)'a', (byte)'t', (byte)'.', (byte)'B', (byte)'a', (byte)'d', 0 },
                                 new byte[] { (byte)'a', 0xff, 0xc3, (byte)'b', 0 });
                string str = API.strGetVariable("Flat.Bad");
                Expect('a', str[0]);
                Expect('b', str[str.Length - 1]);
                ExpectTrue(str.Contains('\uFFFD'), "replacement character in \"" + str + "\"");
            });

            o.Case("empty-result-is-one-zero-byte", () =>
            {
                IntPtr p = pGetVariable("Flat.NoSuchVariable");
                Expect(true, p != IntPtr.Zero, "result pointer");
                Expect((byte)0, Marshal.ReadByte(p));
                // The engine's block is the runtime's to free (malloc/free on this platform).
                Marshal.FreeCoTaskMem(p);
            });

            o.Case("two-handles-one-disposed", () =>
            {
                var oImage = new Image(3, 2, Image.nFormatARGB32, "#102030");
                using var oSecond = new Image(TestSupport.FlatTest_pSecondImageHandle(oImage.pHandle));
                oImage.Dispose();
                Expect(3, oSecond.iWidth());
                Expect("#102030", oSecond.strColor(2, 1));
            });

            o.Case("invalid-handle-reported", () =>
            {
                using var oBuffer = new ByteArray();
                IntPtr pEmpty = TestSupport.FlatTest_pEmptyImageHandle();
                foreach (IntPtr p in new[] { IntPtr.Zero, pEmpty, oBuffer.pHandle })
                {
                    API.ClearThreadError();
                    Expect(0, Image.Flat.Image_iHeight(p));
                    Expect("Image_iHeight: invalid handle", API.strLastError());
                    Expect("", Image.Flat.Image_strColor(p, ref s_vecOrigin));
                    Expect("Image_strColor: invalid handle", API.strLastError());
                    Expect(IntPtr.Zero, Image.Flat.Image_oMirror(p, true, false));
                }
                // A wrapper turns it into an exception.
                ExpectAPIException(() => new Image(pEmpty).iWidth(), "Image_iWidth: invalid handle");
                Image.Flat.Image__Dispose(pEmpty);
            });

            o.Case("errors-per-thread-and-process", () =>
            {
                API.ClearThreadError();
                API.SetError("error of the first thread");
                Expect("error of the first thread", API.strLastError(true));
                Expect("error of the first thread", API.strLastError(false));
                string strOtherBefore = null, strOtherProcess = null, strOtherAfter = null;
                var oThread = new Thread(() =>
                {
                    strOtherBefore = API.strLastError(true);
                    strOtherProcess = API.strLastError(false);
                    API.SetError("error of the second thread");
                    strOtherAfter = API.strLastError(true);
                });
                oThread.Start();
                oThread.Join();
                Expect("", strOtherBefore, "other thread, own");
                Expect("error of the first thread", strOtherProcess, "other thread, process");
                Expect("error of the second thread", strOtherAfter, "other thread, own after its report");
                Expect("error of the first thread", API.strLastError(true));
                Expect("error of the second thread", API.strLastError(false));
                API.ClearThreadError();
                Expect("", API.strLastError(true));
                Expect("error of the second thread", API.strLastError(false));
                // The report went through the variable "Error" as well.
                Expect("error of the second thread", API.strGetVariable("Error"));
            });

            o.Case("booleans-are-one-byte", () =>
            {
                // The register's upper bytes are set: only one-byte reads see false.
                ExpectTrue(TestSupport.FlatTest_iDirtyRegister() != 0, "four-byte read of the register");
                Expect(false, TestSupport.FlatTest_bFalseInADirtyRegister());
            });

            o.Case("binding-declarations", () =>
            {
                // Every export of the binding: found in the loaded engine library under its
                // plain name, one-byte booleans, UTF-8 texts.
                IntPtr pEngine = NativeLibrary.Load("libPlexaEngine.so");
                int nImports = 0;
                foreach (Type oType in typeof(Kv.API).Assembly.GetTypes())
                    foreach (MethodInfo oMethod in oType.GetMethods(BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public))
                    {
                        var oImport = oMethod.GetCustomAttribute<DllImportAttribute>();
                        if (oImport == null || oImport.Value != "PlexaEngine" || oType.Namespace != "Kv")
                            continue;
                        ++nImports;
                        string strEntry = oImport.EntryPoint ?? oMethod.Name;
                        ExpectTrue(NativeLibrary.TryGetExport(pEngine, strEntry, out _), strEntry + " exported");
                        foreach (ParameterInfo oParameter in oMethod.GetParameters().Append(oMethod.ReturnParameter))
                        {
                            Type oParameterType = oParameter.ParameterType;
                            var oMarshal = oParameter.GetCustomAttribute<MarshalAsAttribute>();
                            string strWhere = $"{strEntry} {(oParameter.Position < 0 ? "result" : oParameter.Name)}";
                            if (oParameterType == typeof(bool))
                                Expect(UnmanagedType.U1, oMarshal?.Value ?? (UnmanagedType)0, strWhere);
                            if (oParameterType == typeof(string))
                                Expect(UnmanagedType.LPUTF8Str, oMarshal?.Value ?? (UnmanagedType)0, strWhere);
                        }
                    }
                ExpectTrue(nImports >= 60, $"{nImports} exports declared");
            });
        }

        private static IntVector2 s_vecOrigin = new IntVector2(0, 0);
    }
}
