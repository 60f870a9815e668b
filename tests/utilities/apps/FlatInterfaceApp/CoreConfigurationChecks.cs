// Where log lines go, Qt's plug-in paths, the voxel texture version.

using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class CoreConfigurationChecks
    {
        public static void Run(Results o)
        {
            TestSupport.Touch();
            o.Case("webgl-voxel-texture-version", () => Expect(1, CoreConfiguration.GetWebGLVoxelTextureVersion()));

            o.Case("logger-callback-from-three-engine-threads", () =>
            {
                var astrLines = new List<string>();
                var aiThreads = new HashSet<int>();
                int iCaller = Environment.CurrentManagedThreadId;
                CoreConfiguration.SetLoggerCallback(strLine =>
                {
                    lock (astrLines)
                    {
                        astrLines.Add(strLine);
                        aiThreads.Add(Environment.CurrentManagedThreadId);
                    }
                });
                // Threads the runtime has never seen call into it; the collector runs meanwhile
                // and must not take the callback away.
                GC.Collect();
                GC.WaitForPendingFinalizers();
                TestSupport.FlatTest_LogFromThreads(3, 20);
                API.Log("FlatApp", "100%% through the callback");
                CoreConfiguration.SetLoggerCallback(null);
                API.Log("FlatApp", "back in the file");

                var astrExpected = new List<string>();
                for (int t = 0; t < 3; ++t)
                    for (int l = 0; l < 20; ++l)
                        astrExpected.Add($"[FlatThreads ] thread {t} line {l}");
                List<string> astrGot;
                lock (astrLines)
                    astrGot = astrLines.ToList();
                ExpectSequence(astrExpected.OrderBy(s => s, StringComparer.Ordinal),
                               astrGot.Where(s => s.StartsWith("[FlatThreads")).OrderBy(s => s, StringComparer.Ordinal));
                // Each thread's lines in its own order.
                for (int t = 0; t < 3; ++t)
                    ExpectSequence(astrExpected.Where(s => s.Contains($"thread {t} ")),
                                   astrGot.Where(s => s.Contains($"thread {t} ")), $"thread {t}");
                Expect("[FlatApp     ] 100% through the callback", astrGot.Last());
                ExpectTrue(aiThreads.Count >= 4 && aiThreads.Contains(iCaller), $"{aiThreads.Count} calling threads");
            });

            o.Case("qt-library-path", () =>
            {
                // Qt takes only folders that exist.
                string strPath = Results.strWorkFolder() + "/qt plug-ins ✓";
                System.IO.Directory.CreateDirectory(strPath);
                CoreConfiguration.SetUpQtLibraryPath(strPath);
                ExpectTrue(TestSupport.FlatTest_strQtLibraryPaths().Split('\n').Contains(strPath),
                           TestSupport.FlatTest_strQtLibraryPaths());
            });
        }
    }
}
