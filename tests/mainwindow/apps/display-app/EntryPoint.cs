// A test app with the project display: "Voxelize" runs a recipe that opens bunny-closed.stl
// from the working folder, scales it from metres to millimetres and voxelizes it, shown as
// the project's density and its mesh as preview geometry.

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
                if (strClass == "Program" && strMethod == "OnVoxelize")
                {
                    string strModel = Path.Combine(Directory.GetCurrentDirectory(), "bunny-closed.stl");
                    API.Log("DisplayTest", "Voxelizing " + strModel);
                    // 0.4 voxels per millimetre: the bunny is about 60 voxels tall.
                    API.ExecuteCommand("Project.SetVoxelsPerUnit(0.4)");
                    API.ExecuteCommand("Project.SetRecipe(bunny = OpenModelFile(\"" + strModel +
                                       "\"); part = SetScale(bunny, vector(1000,1000,1000)); field = Voxelize(part); " +
                                       "PreviewDensity(field); PreviewGeometry(part))");
                }
                else if (strClass == "CallbacksInternal" && strMethod == "CloseApp")
                    API.ExecuteCommand("Application.Exit()");
                return 0;
            }
            catch (Exception e)
            {
                API.Log("DisplayTest", "Failed: " + e.Message);
                return 1;
            }
        }
    }
}
