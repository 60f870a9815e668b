// The user-interface families, run when the program shows the app's window (UI.xml): the
// checks run on the app's thread while the main thread paints; xdotool clicks, drags and
// types as a user would, on the screen the program runs on.

using System;
using System.Diagnostics;
using System.IO;
using System.Numerics;
using System.Runtime.InteropServices;
using System.Threading;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class UserInterfaceChecks
    {
        [DllImport("PlexaFlatTestSupport")]
        [return: MarshalAs(UnmanagedType.U1)]
        private static extern bool FlatTest_bScreenPoint([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath, int iDx, int iDy,
                                                         [Out] int[] aiXY);
        [DllImport("PlexaFlatTestSupport")]
        [return: MarshalAs(UnmanagedType.LPUTF8Str)]
        private static extern string FlatTest_strColorAt([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
        [DllImport("PlexaFlatTestSupport")]
        private static extern int FlatTest_nAllowedTransforms(IntPtr pWidget);

        private static int s_nCallbackRuns;

        private static void CountRun() => Interlocked.Increment(ref s_nCallbackRuns);

        // The tool's output.
        private static string strTool(string strProgram, params string[] astrArguments)
        {
            var oStart = new ProcessStartInfo(strProgram) { UseShellExecute = false, RedirectStandardOutput = true };
            foreach (string str in astrArguments)
                oStart.ArgumentList.Add(str);
            using Process oProcess = Process.Start(oStart);
            string strOutput = oProcess.StandardOutput.ReadToEnd();
            oProcess.WaitForExit(20000);
            return strOutput.Trim();
        }

        private static (int, int) Point(string strPath, int iDx = 0, int iDy = 0)
        {
            var ai = new int[2];
            ExpectTrue(FlatTest_bScreenPoint(strPath, iDx, iDy, ai), "on screen: " + strPath);
            return (ai[0], ai[1]);
        }

        private static void Click(string strPath)
        {
            var (x, y) = Point(strPath);
            strTool("xdotool", "mousemove", x.ToString(), y.ToString(), "sleep", "0.2", "click", "1", "sleep", "0.2");
        }

        private static bool bWaitFor(Func<bool> fn, int iMilliseconds = 5000)
        {
            var oWatch = Stopwatch.StartNew();
            while (oWatch.ElapsedMilliseconds < iMilliseconds)
            {
                if (fn())
                    return true;
                Thread.Sleep(50);
            }
            return fn();
        }

        // The user's action with the callback set runs the callback instead of the script (the
        // variable stays 0); with the callback cleared the script runs again.
        private static void ExpectCallbackThenScript(Action<Action> fnSetCallback, Action fnUserAction, string strScriptVariable)
        {
            API.SetVariable(strScriptVariable, "0");
            s_nCallbackRuns = 0;
            fnSetCallback(CountRun);
            fnUserAction();
            ExpectTrue(bWaitFor(() => s_nCallbackRuns > 0), "the callback ran");
            Thread.Sleep(200);
            Expect("0", API.strGetVariable(strScriptVariable), "the script with the callback set");
            fnSetCallback(null);
            s_nCallbackRuns = 0;
            fnUserAction();
            ExpectTrue(bWaitFor(() => API.strGetVariable(strScriptVariable) == "1"), "the script ran again");
            Expect(0, s_nCallbackRuns, "the cleared callback");
        }

        // Without a window (the program runs the app headless): no element to find, no window
        // to ask, and the menu bar's functions log once that there is none.
        public static void RunWithoutWindow(Results o)
        {
            o.Case("lookups-empty", () =>
            {
                using var oElement = new UIElement("Main");
                using var oRoot = UIElement.GetRootElement();
                using var oButton = new Button("Main.Go");
                using var oView = new ProjectDisplay("View");
                using var oSet = ImageSet.oGet("Face");
                Expect((false, false, false, false, false),
                       (oElement.bIsObject(), oRoot.bIsObject(), oButton.bIsObject(), oView.bIsObject(), oSet.bIsObject()));
                Expect(false, UIElement.bExists("Main"));
            });

            o.Case("window-and-menu-bar-absent", () =>
            {
                MainWindow.SetWindowTitle("Nobody sees this");
                MainWindow.SetAllowDragAndDrop(true);
                Expect(false, MainWindow.bAllowDragAndDrop());
                MenuBar.RenameItem("FileMenu", "Files");
                MenuBar.SetItemVisible("FileMenu", false);
                MenuBar.Toggle(false);
                string strLog = strTool("cat", API.strLogFileName());
                int nLogged = strLog.Split("MenuBar: no main window").Length - 1;
                Expect(1, nLogged, "logged once");
            });
        }

        public static void Run(Results o)
        {
            TestSupport.Touch();
            string strWork = Results.strWorkFolder();

            o.Case("lookup-of-the-wrong-class-is-empty", () =>
            {
                using var oButton = new Button("Main.Title");
                using var oElement = new UIElement("Main.Title");
                using var oDisplay = new ProjectDisplay("Main");
                using var oView = new ProjectDisplay("View");
                Expect(false, oButton.bIsObject(), "button lookup of a label");
                Expect(true, oElement.bIsObject(), "element lookup of a label");
                Expect("Label", oElement.strType());
                Expect(false, oDisplay.bIsObject(), "display lookup of a panel");
                Expect(true, oView.bIsObject(), "display lookup of the display");
                Expect(true, UIElement.bExists("Main.Go"));
                Expect(false, UIElement.bExists("Main.Nothing"));
            });

            o.Case("foreign-and-empty-handles", () =>
            {
                using var oLabel = new UIElement("Main.Title");
                using var oEmpty = new Button("Main.Title");
                ExpectAPIException(() => API.Call(() => Button.Flat.Button_SetText(oLabel.pHandle, "x")),
                                   "Button_SetText: invalid handle");
                ExpectAPIException(() => oEmpty.strText(), "Button_strText: invalid handle");
                // Callback setters pass over null and empty handles without a word.
                oEmpty.SetOnClickCallback(CountRun);
                API.Call(() => Button.Flat.Button_SetOnClickCallback(IntPtr.Zero, null));
                using var oTitle = new Label("Main.Title");
                Expect("Flat interface", oTitle.strText());
            });

            o.Case("tree-root-parent-and-added-children", () =>
            {
                using var oRoot = UIElement.GetRootElement();
                using var oParent = oRoot.oParent();
                Expect(false, oParent.bIsObject(), "parent of the root");
                using var oMain = new UIElement("Main");
                using var oTitle = oMain.oFindChildByName("Title");
                Expect("Main.Title", oTitle.strPath());
                using var oTitleParent = oTitle.oParent();
                Expect("Main", oTitleParent.strName());
                using var oBad = oMain.AddChildren("<NoSuchElement/>");
                Expect(false, oBad.bIsObject(), "element of an unknown tag");
                Expect("UI: XML element parsing error at line 1", API.strGetVariable("Warning"));
                using var oAdded = oMain.AddChildren("<Label name='Added' left='300' top='300' text='added'/>");
                Expect(true, UIElement.bExists("Main.Added"), "added");
                oMain.RemoveChildren(oAdded);
                Expect(false, UIElement.bExists("Main.Added"), "removed");
                // The handle keeps the removed element.
                Expect("Added", oAdded.strName());
            });

            o.Case("combo-items-split-dropping-empty-ones", () =>
            {
                using var oCombo = new ComboBox("Main.Choice");
                oCombo.SetItems("one,,two,");
                Expect("one", oCombo.strItemAt(0));
                Expect("two", oCombo.strItemAt(1));
                Expect("", oCombo.strItemAt(2), "index 2");
                Expect("", oCombo.strItemAt(-1), "index -1");
            });

            o.Case("progress-clamped", () =>
            {
                using var oProgress = new ProgressBar("Main.Progress");
                oProgress.SetProgress(1.5);
                Expect(1.0, oProgress.dProgress(), "1.5");
                oProgress.SetProgress(-0.2);
                Expect(0.0, oProgress.dProgress(), "-0.2");
            });

            o.Case("show-false-is-hide-and-fade-in-on-opaque", () =>
            {
                using var oShown = new UIElement("Main.Shown");
                using var oHidden = new UIElement("Main.Hidden");
                oShown.Show(false);
                oHidden.Hide();
                Expect(false, oShown.bVisible(), "show(false)");
                Expect(false, oHidden.bVisible(), "hide");
                oShown.Show(true);
                oHidden.Show(true);
                Expect(true, oShown.bVisible());
                oShown.FadeIn(0.5f);
                Thread.Sleep(100);
                Expect(true, oShown.bVisible(), "fade in on an opaque element");
                Expect("#286428", FlatTest_strColorAt("Main.Shown"), "drawn opaque");
            });

            o.Case("focus-false-on-an-unfocused-element", () =>
            {
                using var oField = new UIElement("Main.Field");
                using var oOther = new UIElement("Main.Other");
                oField.Focus(true);
                Expect(true, oField.bFocused());
                oOther.Focus(false);
                Expect(true, oField.bFocused(), "the focus stays");
                oField.Focus(false);
                Expect(false, oField.bFocused());
            });

            o.Case("edit-box-change-kinds", () =>
            {
                using var oOther = new EditBox("Main.Other");
                oOther.SetText("zero", 0);
                Expect("other", oOther.strText(), "kind 0");
                oOther.SetText("seven", 7);
                Expect("other", oOther.strText(), "kind 7");
                // The lowest byte names the kind.
                oOther.SetText("edited", 0x101);
                Expect("edited", oOther.strText(), "kind 0x101");
            });

            o.Case("slider-commands-and-panel-sizes", () =>
            {
                using var oSlider = new Slider("Main.Level");
                oSlider.SetRange(0.1234567, 12345678);
                Expect(0.123457, oSlider.dMin(), "min as %g");
                Expect(1.23457e7, oSlider.dMax(), "max as %g");
                oSlider.SetRange(0, 10);
                oSlider.SetValue("12");
                Expect(10.0, oSlider.dValue(), "clamped");
                oSlider.SetValue("0");
                using var oPanel = new Panel("Main.Sized");
                oPanel.SetDimensions(-1, 10);
                Expect("SetDimensions - width cannot be negative", API.strGetVariable("Warning"));
                oPanel.SetDimensions(10, -1);
                Expect("SetDimensions - height cannot be negative", API.strGetVariable("Warning"));
                oPanel.SetDimensions(30, 20);
                ExpectTrue(bWaitFor(() => oPanel.iGetWidth() == 30 && oPanel.iGetHeight() == 20), "laid out at 30 x 20");
            });

            o.Case("button-click-callback-then-script", () =>
            {
                using var oButton = new Button("Main.Go");
                ExpectCallbackThenScript(fn => oButton.SetOnClickCallback(fn), () => Click("Main.Go"), "FlatScriptClick");
            });

            o.Case("toggle-callback-then-script", () =>
            {
                using var oToggle = new Toggle("Main.Switch");
                ExpectCallbackThenScript(fn => oToggle.SetOnToggleCallback(fn), () => Click("Main.Switch"), "FlatScriptToggle");
            });

            o.Case("slider-drag-callback-then-script", () =>
            {
                using var oSlider = new Slider("Main.Level");
                ExpectCallbackThenScript(fn => oSlider.SetOnChangeCallback(fn), () =>
                {
                    // The knob (8 x 8) sits at the bottom of the 30 pixels high slider, 20 track
                    // pixels a unit from its left end; dragged 40 pixels towards the middle.
                    int iKnob = (int)Math.Round(oSlider.dValue() * 20);
                    int iDx = iKnob < 100 ? 40 : -40;
                    var (x, y) = Point("Main.Level", -104 + 4 + iKnob, 11);
                    strTool("xdotool", "mousemove", x.ToString(), y.ToString(), "sleep", "0.2", "mousedown", "1",
                            "mousemove", (x + iDx / 2).ToString(), y.ToString(), "sleep", "0.1", "mousemove",
                            (x + iDx).ToString(), y.ToString(), "sleep", "0.1", "mouseup", "1", "sleep", "0.2");
                }, "FlatScriptSlider");
            });

            o.Case("edit-box-enter-callback-then-script", () =>
            {
                using var oField = new EditBox("Main.Field");
                ExpectCallbackThenScript(fn => oField.SetOnEndChangingEnterCallback(fn), () =>
                {
                    Click("Main.Field");
                    strTool("xdotool", "type", "5");
                    strTool("xdotool", "key", "Return", "sleep", "0.2");
                }, "FlatScriptEnter");
            });

            o.Case("project-display-camera-round-trip", () =>
            {
                using var oView = new ProjectDisplay("View");
                oView.SetCameraDistance(321);
                Expect(321f, ProjectDisplay.fGetCameraDistance());
                oView.SetCameraRotation(-30, 40);
                Expect((-30f, 40f), (ProjectDisplay.fCameraRotationX(), ProjectDisplay.fCameraRotationZ()));
                oView.SetCameraTarget(new Vector3(1, 2, 3));
                Expect(new Vector3(1, 2, 3), oView.vecCameraTarget());
                oView.LockCameraRotation();
                oView.Orbit(20, 20);
                Expect((-30f, 40f), (ProjectDisplay.fCameraRotationX(), ProjectDisplay.fCameraRotationZ()), "locked");
                oView.UnlockCameraRotation();
                Expect(false, oView.bIsCameraRotationLocked());
                oView.SetPerspective(false);
                Expect(false, oView.bIsPerspective());
                oView.SetPerspective(true);
            });

            o.Case("project-display-zoom-and-viewing-plane", () =>
            {
                using var oView = new ProjectDisplay("View");
                void ExpectClose(float fExpected, float fGot, string strWhat) =>
                    ExpectTrue(Math.Abs(fExpected - fGot) < 1e-3f, $"{strWhat}: {fExpected} expected, got {fGot}");
                // The distance times 0.9 to the power: negative powers zoom out, 0 keeps it.
                oView.SetCameraDistance(100);
                oView.Zoom(2);
                ExpectClose(81f, ProjectDisplay.fGetCameraDistance(), "zoom in");
                oView.Zoom(-1);
                ExpectClose(90f, ProjectDisplay.fGetCameraDistance(), "zoom out");
                oView.Zoom(0);
                ExpectClose(90f, ProjectDisplay.fGetCameraDistance(), "zoom 0");
                ExpectAPIException(() => oView.Zoom(double.NaN), "ProjectDisplay_Zoom");
                ExpectClose(90f, ProjectDisplay.fGetCameraDistance(), "after the refused zoom");
                // Along +X from a negative turn: -90 (that is 270 - 360); along +Z straight down,
                // the turn rounded to its nearest quarter.
                oView.SetCameraRotation(-30, -40);
                oView.SetViewingPlane(new Vector3(1, 0, 0));
                ExpectClose(-90f, ProjectDisplay.fCameraRotationX(), "+X tilt");
                ExpectClose(-90f, ProjectDisplay.fCameraRotationZ(), "+X turn");
                oView.SetCameraRotation(-30, -130);
                oView.SetViewingPlane(new Vector3(0, 0, 1));
                ExpectClose(0f, ProjectDisplay.fCameraRotationX(), "+Z tilt");
                ExpectClose(-90f, ProjectDisplay.fCameraRotationZ(), "+Z turn");
                ExpectAPIException(() => oView.SetViewingPlane(new Vector3(float.NaN, 0, 1)), "ProjectDisplay_SetViewingPlane");
                ExpectClose(0f, ProjectDisplay.fCameraRotationX(), "after the refused direction");
            });

            o.Case("project-display-screenshot", () =>
            {
                using var oView = new ProjectDisplay("View");
                // Read back by the test with an independent reader.
                Expect(true, oView.SaveScreenshot(Path.Combine(strWork, "view.png"), 200, 150), "saved");
                // A save that fails keeps the file it would have replaced.
                string strKept = Path.Combine(strWork, "kept.nosuchformat");
                File.WriteAllText(strKept, "before");
                ExpectAPIException(() => oView.SaveScreenshot(strKept, 200, 150), "SaveScreenshot");
                Expect("before", File.ReadAllText(strKept), "the file after a failed save");
            });

            o.Case("image-widget-transforms-and-minimum-width", () =>
            {
                using var oView = new ProjectDisplay("View");
                using var oWidget = oView.oImageWidget();
                ExpectTrue(oWidget.bIsObject(), "the display's image plane");
                oWidget.SetAllowedTransforms("rotation,scaling");
                Expect(1 | 4, FlatTest_nAllowedTransforms(oWidget.pHandle), "rotation and scaling");
                oWidget.SetAllowedTransforms("ALL");
                Expect(1 | 2 | 4, FlatTest_nAllowedTransforms(oWidget.pHandle), "ALL");
                oWidget.SetWidth(50, false);
                oWidget.SetMinWidth(80);
                Expect(80f, oWidget.fWidth(), "raised to the minimum");
                oWidget.SetMinWidth(10);
                Expect(80f, oWidget.fWidth(), "a smaller minimum");
            });

            o.Case("window-title-and-drops", () =>
            {
                MainWindow.SetWindowTitle("Flat UI");
                // The names of the screen's windows (xdotool gives up on windows that go while it
                // asks, so its output counts, not its exit code).
                string strNames = "";
                ExpectTrue(bWaitFor(() =>
                {
                    strNames = strTool("xdotool", "search", "--name", ".", "getwindowname", "%@");
                    return Array.IndexOf(strNames.Split('\n'), "Flat UI (Developer Mode)") >= 0;
                }, 20000), "window named \"Flat UI (Developer Mode)\", the windows are named: " + strNames);
                MainWindow.SetAllowDragAndDrop(true);
                Expect(true, MainWindow.bAllowDragAndDrop());
                MainWindow.SetAllowDragAndDrop(false);
                Expect(false, MainWindow.bAllowDragAndDrop());
            });

            o.Case("menu-bar-unknown-item-logged", () =>
            {
                MenuBar.RenameItem("NoSuchMenu", "Renamed");
                MenuBar.RenameItem("FileMenu", "Files");
                string strLog = "";
                ExpectTrue(bWaitFor(() =>
                {
                    // Read by another program: the runtime's own file locks would refuse a file
                    // the engine keeps open.
                    strLog = strTool("cat", API.strLogFileName());
                    return strLog.Contains("MenuBar item NoSuchMenu doesn't exist");
                }), "the warning in the log");
                Expect(false, strLog.Contains("MenuBar item FileMenu doesn't exist"), "a known menu");
            });

            o.Case("node-system-recipe-round-trip", () =>
            {
                using var oShapers = new UIElement("Main.NodeShapers");
                using var oCanvas = new UIElement("Main.NodeCanvas");
                using var oSettings = new UIElement("Main.NodeSettings");
                using var oNodes = new NodeSystem(oShapers, oCanvas, oSettings);
                oNodes.LoadRecipe("part = OpenModelFile(\"part.stl\")[0, 0];\nfield = Voxelize(part)[200, 0];\n");
                string strFirst = oNodes.strRecipeFromNodes();
                ExpectTrue(strFirst.Contains("OpenModelFile(\"part.stl\"") && strFirst.Contains("Voxelize("), strFirst);
                oNodes.LoadRecipe(strFirst);
                // The editor numbers the variables it names anew on every load.
                static string strNumbered(string str) =>
                    System.Text.RegularExpressions.Regex.Replace(str, "(geometry|density)[0-9]+", "$1#");
                Expect(strNumbered(strFirst), strNumbered(oNodes.strRecipeFromNodes()), "the text back");
                Expect("", oNodes.strConsumeError());
            });

            o.Case("image-set-registered-filled-and-warned", () =>
            {
                using var oSet = ImageSet.RegisterImageSet("<ImageSet name='FlatSwatch'><normal file='Face.png' fillMode='stretch'/></ImageSet>");
                ExpectTrue(oSet.bIsObject(), "registered");
                using var oFound = ImageSet.oGet("FlatSwatch");
                ExpectTrue(oFound.bIsObject(), "found by name");
                API.SetVariable("Warning", "");
                oSet.SetImage("Face.png", 2);
                Expect("SetImage: The statehoveris not present in the ImageSet.", API.strGetVariable("Warning"));
                using var oSwatch = ImageSet.oGet("Swatch");
                oSwatch.SetFillColor("#ff0000", 0);
                ExpectTrue(bWaitFor(() => FlatTest_strColorAt("Main.Swatch") == "#ff0000"), "filled red on screen, got " +
                           FlatTest_strColorAt("Main.Swatch"));
            });

            o.Case("font-two-lines-sixty-high", () =>
            {
                using var oFont = new Font("DejaVuSans.ttf", 16);
                ExpectTrue(oFont.bIsObject(), "the font");
                using var oImage = oFont.oDrawTextToImage("Ab\ncd", 20, false);
                Expect(60, oImage.iHeight());
                using var oMissing = new Font("NoSuchFont.ttf", 16);
                Expect(false, oMissing.bIsObject(), "missing font");
            });
        }
    }
}
