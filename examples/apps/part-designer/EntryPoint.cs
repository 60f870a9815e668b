// The part designer: a window with the project's 3D view and the recipe's node editor. The
// recipe that makes the default part (the bunny in millimetres, stood on the plate, shelled,
// filled with a gyroid whose walls grow thicker towards the plate, smoothed) is loaded into
// the editor; "Run" runs what the editor holds and shows the part in the voxel view, "Save"
// saves the project into the app's documents folder.
//
// The engine calls the one entry function below with a block of six pointers: receiver
// class, method, argument kinds, and the float, int and text arguments. UI scripts of
// UI.xml ("CSharp.OnRun()") arrive as class Program, method OnRun, on the app's own thread.

using System;
using System.IO;
using Kv;

namespace Korvane
{
    public static class EntryPoint
    {
        public static int CallMethod(IntPtr pBlock, int iSize)
        {
            // An exception must not leave this function: it would end the engine's process.
            try
            {
                var (strClass, strMethod) = EngineCall.oNames(pBlock);
                if (strClass == "Program" && strMethod == "OnUICreated")
                    Designer.ShowRecipe();
                else if (strClass == "Program" && strMethod == "OnRun")
                    Designer.Run();
                else if (strClass == "Program" && strMethod == "OnSave")
                    Designer.Save();
                else if ((strClass == "Program" && strMethod == "OnQuit") ||
                         (strClass == "CallbacksInternal" && strMethod == "CloseApp"))
                    API.ExecuteCommand("Application.Exit()");
                return 0;
            }
            catch (Exception e)
            {
                API.Log("PartDesigner", "Failed: " + e.Message);
                return 1;
            }
        }
    }

    internal static class Designer
    {
        // One voxel per millimetre.
        private const float fVoxelsPerMillimetre = 1;

        // The default part, one shaper call per node, with the node's place on the canvas
        // (from the canvas's centre, in pixels at full zoom). The model's file is in metres
        // and lies beside UI.xml.
        private const string strDefaultRecipe =
            "bunny = OpenModelFile(\"bunny-closed.stl\")[-555, -240];\n" +
            "millimetres = SetScale(bunny, vector(1000,1000,1000))[-210, -240];\n" +
            "upright = Rotate(millimetres, vector(90,0,0), false)[31, -240];\n" +
            "voxels = Voxelize(upright)[231, -240];\n" +
            "solid = Center(voxels)[231, -145];\n" +
            "skin = Shell(solid, inside, 2)[-555, -30];\n" +
            "gyroid = PeriodicPattern(solid, pattern(Gyroid, 12, 1))[-365, -30];\n" +
            "graded = OffsetVariableZ(gyroid, 0.8, 0, 0, 1)[-83, -30];\n" +
            "walls = Boolean(skin, graded, union)[191, -30];\n" +
            "part = Smoothen(walls, 0.5)[191, 113];\n" +
            "PreviewDensity(part)[373, 113];\n";

        private static NodeSystem s_oEditor;

        public static void ShowRecipe()
        {
            s_oEditor = new NodeSystem(new UIElement("Tools.ShaperPanel"), new UIElement("Canvas"),
                                       new UIElement("SettingsParent"));
            s_oEditor.LoadRecipe(strDefaultRecipe);
            string strError = s_oEditor.strConsumeError();
            if (!string.IsNullOrEmpty(strError))
                API.Log("PartDesigner", strError);
        }

        // Runs on the app's thread: the window stays live while the recipe runs.
        public static void Run()
        {
            if (s_oEditor == null)
                return;
            using var oRun = new Button("Tools.Run");
            using var oStatus = new TextBox("Tools.Status");
            oRun.Enable(false);
            oStatus.SetText("Making the part...");
            string strRecipe = s_oEditor.strRecipeFromNodes();
            // The density a recipe previews is seen in the voxel view; switched first, so that
            // the switch finds the new recipe running and does not start it a second time.
            using (var oDisplay = new ProjectDisplay("ProjectDisplay"))
                oDisplay.SetVoxelMode();
            Project.SetVoxelsPerUnit(fVoxelsPerMillimetre);
            Project.SetRecipe(strRecipe);
            Project.WaitForRecipeThread();
            oStatus.SetText("Done: the part is on the plate");
            oRun.Enable(true);
            API.Log("PartDesigner", "The part is made");
        }

        public static void Save()
        {
            string strPath = Path.Combine(API.strDocumentsPath(), "part.kvp");
            API.ExecuteCommand("Project.SaveProjectFile(" + strPath + ", sync)");
            using var oPrinter = Project.oPrinter();
            var vecVolume = oPrinter.vecPrintVolumeSize();
            API.Log("PartDesigner", FormattableString.Invariant(
                $"Saved {strPath}; the build volume is {vecVolume.X} x {vecVolume.Y} x {vecVolume.Z}"));
        }
    }
}
