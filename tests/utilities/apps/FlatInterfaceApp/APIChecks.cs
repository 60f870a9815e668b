// The process-wide services. Expected values come from the process itself (its program
// file, its command line, the kernel's release), the user root the test gives, and numbers
// fixed by the interface's description.

using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class APIChecks
    {
        public static void Run(Results o)
        {
            TestSupport.Touch();
            o.Case("unknown-variable-not-created", () =>
            {
                Expect("", API.strGetVariable("Flat.Unknown"));
                Expect(0.0, API.dGetVariable("Flat.Unknown"));
                Expect(false, API.bGetVariable("Flat.Unknown"));
                Expect(false, TestSupport.FlatTest_bVariableExists("Flat.Unknown"));
            });

            o.Case("temp-getters-create", () =>
            {
                Expect("", API.strGetVariableTempValue("Flat.Temp1"));
                Expect(true, TestSupport.FlatTest_bVariableExists("flat.temp1"));
                Expect(0.0, API.dGetVariableTempValue("Flat.Temp2"));
                Expect(true, TestSupport.FlatTest_bVariableExists("Flat.Temp2"));
                Expect(false, API.bGetVariableTempValue("Flat.Temp3"));
                Expect(true, TestSupport.FlatTest_bVariableExists("Flat.Temp3"));
            });

            o.Case("set-variable-text-and-number", () =>
            {
                API.SetVariable("Flat.Text", "2.5");
                Expect(2.5, API.dGetVariable("FLAT.TEXT"));
                API.SetVariable("Flat.Text", "abc");
                Expect(0.0, API.dGetVariable("Flat.Text"));
                Expect("abc", API.strGetVariable("Flat.Text"));
                // Numbers as text: %g with 10 significant digits.
                API.SetVariable("Flat.Number", 1.0 / 3.0);
                Expect("0.3333333333", API.strGetVariable("Flat.Number"));
                API.SetVariable("Flat.Number", 0.00001);
                Expect("1e-05", API.strGetVariable("Flat.Number"));
            });

            o.Case("set-variable2-below-1e-12-keeps-value-and-notifies", () =>
            {
                API.SetVariable("Flat.Close", 1.0);
                TestSupport.FlatTest_WatchVariable("Flat.Close");
                API.SetVariable("Flat.Close", 1.0 + 1e-13);
                Expect("1", API.strGetVariable("Flat.Close"));
                Expect(1.0, API.dGetVariable("Flat.Close"));
                Expect(1, TestSupport.FlatTest_nVariableMessages("Flat.Close"), "messages");
                API.SetVariable("Flat.Close", 1.5);
                Expect("1.5", API.strGetVariable("Flat.Close"));
                Expect(2, TestSupport.FlatTest_nVariableMessages("Flat.Close"), "messages");
            });

            o.Case("flags-of-variables", () =>
            {
                foreach (var (strValue, bExpected) in new[] { ("1", true), ("TRUE", true), ("tRuE", true), ("0", false), ("false", false), ("yes", false), (" true", false), ("", false) })
                {
                    API.SetVariable("Flat.Flag", strValue);
                    Expect(bExpected, API.bGetVariable("Flat.Flag"), $"\"{strValue}\"");
                }
            });

            o.Case("show-errors-on-preview", () =>
            {
                API.ToggleShowErrorsOnPreview(true);
                Expect("1", API.strGetVariable("ProjectDisplay.ShowErrors"));
                API.ToggleShowErrorsOnPreview(false);
                Expect("0", API.strGetVariable("projectdisplay.showerrors"));
            });

            o.Case("arguments-as-the-process-got-them", () =>
            {
                // The kernel's copy of the command line: NUL-separated.
                string[] astrExpected = File.ReadAllText("/proc/self/cmdline", Encoding.UTF8).TrimEnd('\0').Split('\0');
                Expect(astrExpected.Length, API.nArguments(), "count");
                ExpectSequence(astrExpected, Enumerable.Range(0, API.nArguments()).Select(API.strGetArgument));
                Expect("", API.strGetArgument(API.nArguments()), "index equal to the count");
                Expect("", API.strGetArgument(-1), "negative index");
                Expect("", API.strGetArgument(int.MaxValue), "largest index");
            });

            o.Case("flag-given-in-capitals", () =>
            {
                // The test starts the program with "-FLATPROBE Grüße".
                Expect("Grüße", API.strGetArgument("flatprobe"));
                Expect("Grüße", API.strGetArgument("FlatProbe"));
                Expect("", API.strGetArgument("notgiven"));
            });

            o.Case("paths-of-the-program-folder", () =>
            {
                // The program file as the kernel names it.
                string strExe = new FileInfo("/proc/self/exe").LinkTarget ?? "";
                string strFolder = Path.GetDirectoryName(strExe);
                Expect(strExe, API.strExecutableFileName());
                Expect(strFolder, API.strExecutablePath());
                Expect(strFolder + "/Resources/config", API.strConfigPath());
                Expect(strFolder + "/Resources", API.strResourcePath());
                Expect(strFolder + "/Resources/Shaders", API.strShaderPath());
                Expect(strFolder + "/Resources/Files", API.strFilesPath());
                Expect(strFolder + "/translations", API.strTranslationsPath());
            });

            o.Case("paths-of-the-user", () =>
            {
                string strRoot = Path.GetFullPath(Environment.GetEnvironmentVariable("PLEXA_USER_ROOT") ?? "/nonexistent");
                Expect(strRoot + "/AppData/PlexaCore/FlatInterfaceApp", API.strSettingsPath());
                Expect(strRoot + "/Documents/PlexaCore/FlatInterfaceApp", API.strDocumentsPath());
                Expect(strRoot + "/AppLocalData/PlexaCore", API.strLogPath());
                ExpectTrue(Directory.Exists(API.strSettingsPath()), "settings folder exists");
                ExpectTrue(Directory.Exists(API.strDocumentsPath()), "documents folder exists");
                string strLog = API.strLogFileName();
                Expect(API.strLogPath(), Path.GetDirectoryName(strLog), "log folder");
                ExpectTrue(strLog.EndsWith(".log") && File.Exists(strLog), strLog + " exists");
            });

            o.Case("versions", () =>
            {
                Expect("5.23.3", API.strCoreVersion());
                // The kernel's release: its first three numbers end the text.
                string strRelease = File.ReadAllText("/proc/sys/kernel/osrelease").Trim();
                string[] astr = strRelease.Split('.', '-');
                string strTriple = string.Join(".", astr.Take(3).Select(s => new string(s.TakeWhile(char.IsDigit).ToArray())));
                string strOS = API.strGetOSVersion();
                ExpectTrue(strOS.EndsWith(" " + strTriple), $"\"{strOS}\" ends with {strTriple}");
            });

            o.Case("performance-csv-read-back", () =>
            {
                string strCsv = Path.Combine(Results.strWorkFolder(), "performance.csv");
                API.ResetShaperPerformance();
                API.ExportShaperPerformanceToCSV(strCsv);
                Expect("Shaper,Total time\n", File.ReadAllText(strCsv), "empty table");
                TestSupport.FlatTest_AddShaperTime("Zeta", 5);
                TestSupport.FlatTest_AddShaperTime("Alpha", 7);
                TestSupport.FlatTest_AddShaperTime("Alpha", 3);
                API.ExportShaperPerformanceToCSV(strCsv);
                Expect("Shaper,Total time\nAlpha,10\nZeta,5\n", File.ReadAllText(strCsv), "by name");
                // Beside the log: its name with "_Performance.csv" for ".log", also when asked
                // to write over the log itself.
                string strLog = API.strLogFileName();
                string strSibling = strLog.Substring(0, strLog.Length - 4) + "_Performance.csv";
                API.ExportShaperPerformanceToCSV();
                Expect("Shaper,Total time\nAlpha,10\nZeta,5\n", File.ReadAllText(strSibling), "beside the log");
                File.Delete(strSibling);
                API.ExportShaperPerformanceToCSV(strLog);
                Expect("Shaper,Total time\nAlpha,10\nZeta,5\n", File.ReadAllText(strSibling), "over the log");
                File.Delete(strSibling);
                API.WriteShaperPerformanceToLog();
                API.ResetShaperPerformance();
                API.ExportShaperPerformanceToCSV(strCsv);
                Expect("Shaper,Total time\n", File.ReadAllText(strCsv), "after the reset");
            });

            o.Case("assets", () =>
            {
                Expect(true, API.bIsDeveloperMode());
                // FlatText.txt ships in the app folder, the asset root.
                Expect("Grüße ✓\nsecond line\n", API.strGetTextResource("FlatText.txt"));
                API.ClearThreadError();
                Expect("", API.strGetTextResource("NoSuchAsset.txt"));
                ExpectTrue(API.strLastError().Contains("NoSuchAsset.txt"), "the asset manager's report");
            });

            o.Case("dialogs-without-a-window-answer-cancel", () =>
            {
                Expect("", API.strOpenFileDialog("Open", "Images (*.png)", true));
                Expect("", API.strSaveFileDialog("Save", "Images (*.png)"));
                Expect("", API.strOpenFolderDialog("Folder"));
            });

            o.Case("command-without-a-window-is-reported", () =>
            {
                API.ClearThreadError();
                API.ExecuteCommand("Project.SetProperty(Name, x)");
                Expect("ExecuteCommand: this run has no main window; not executed: Project.SetProperty(Name, x)", API.strLastError());
            });

            o.Case("network-requests", () =>
            {
                int nReplies = 0;
                bool bSuccess = true;
                API.NetworkReply fnReply = (b, str) => { ++nReplies; bSuccess = b; };
                Expect(false, API.SendNetworkRequest("https://example.invalid/x", "{not json", fnReply), "invalid JSON");
                Expect(false, API.SendNetworkRequest("https://example.invalid/x", "[1, 2]", fnReply), "not an object");
                Expect(0, nReplies, "replies to refused requests");
                // Without a window the request cannot go out: it is answered at once, failed.
                Expect(true, API.SendNetworkRequest("https://example.invalid/x", "{\"a\": 1}", fnReply), "object");
                Expect(1, nReplies, "replies");
                Expect(false, bSuccess, "success");
            });

            o.Case("sleep", () =>
            {
                var oWatch = Stopwatch.StartNew();
                API.Sleep(30);
                ExpectTrue(oWatch.ElapsedMilliseconds >= 29, $"slept {oWatch.ElapsedMilliseconds} ms");
            });

            o.Case("script-path", () =>
            {
                string strBefore = TestSupport.FlatTest_strAppPath();
                API.SetScriptPath("/tmp/Grüße scripts");
                Expect("/tmp/Grüße scripts", TestSupport.FlatTest_strAppPath());
                API.SetScriptPath(strBefore);
            });

            o.Case("log-and-web-service", () =>
            {
                ExpectTrue(API.strApiBaseUrl().StartsWith("https://"), API.strApiBaseUrl());
                API.Log("FlatApp", "logged 100%% \u2713");
            });
        }
    }
}
