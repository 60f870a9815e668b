// The one project: its recipe, properties, material overrides, resolution, previews, the
// returns of a running app shaper, the recipe thread and the asset reference counts; and
// the handles of its current printer and material.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static class Project
    {
        public static void SetRecipe(string strRecipe) => API.Call(() => Flat.Project_SetRecipe(strRecipe));
        public static void SetRecipe(string strRecipe, ByteArray oCustomData) =>
            API.Call(() => Flat.Project_SetRecipe2(strRecipe, oCustomData?.pHandle ?? IntPtr.Zero));
        public static void SetTemporaryRecipe(string strRecipe) => API.Call(() => Flat.Project_SetTemporaryRecipe(strRecipe));
        public static void SetTemporaryRecipe(string strRecipe, ByteArray oCustomData) =>
            API.Call(() => Flat.Project_SetTemporaryRecipe2(strRecipe, oCustomData?.pHandle ?? IntPtr.Zero));
        public static void PurgeTemporaryRecipe() => API.Call(() => Flat.Project_PurgeTemporaryRecipe());
        public static void AbortCurrentRecipe() => API.Call(() => Flat.Project_AbortCurrentRecipe());
        // Not from a shaper's body: there it is reported and returns at once.
        public static void WaitForRecipeThread() => API.Call(() => Flat.Project_WaitForRecipeThread());
        public static bool bRecipeThreadRunning() => API.Call(() => Flat.Project_bRecipeThreadRunning());

        public static void SetProperty(string strKey, string strValue) => API.Call(() => Flat.Project_SetProperty(strKey, strValue));
        public static string strGetProperty(string strKey, string strDefault) => API.Call(() => Flat.Project_strGetProperty(strKey, strDefault));
        public static double dGetProperty(string strKey, double dDefault) => API.Call(() => Flat.Project_dGetProperty(strKey, dDefault));
        public static bool bGetProperty(string strKey, bool bDefault) => API.Call(() => Flat.Project_bGetProperty(strKey, bDefault));
        public static void OverrideMaterialProperty(string strKey, string strValue) =>
            API.Call(() => Flat.Project_OverrideMaterialProperty(strKey, strValue));
        public static void ClearOverriddenProperty(string strKey) => API.Call(() => Flat.Project_ClearOverriddenProperty(strKey));
        public static ByteArray oGetCustomData() => new ByteArray(API.CallHandle(() => Flat.Project_oGetCustomData()));

        public static void SetVoxelsPerUnit(float f) => API.Call(() => Flat.Project_SetVoxelsPerUnit(f));
        public static void SetVoxelSize(float f) => API.Call(() => Flat.Project_SetVoxelSize(f));
        public static float fVoxelsPerUnit() => API.Call(() => Flat.Project_fVoxelsPerUnit());
        public static double dLayerThickness() => API.Call(() => Flat.Project_dLayerThickness());
        public static string strPrintingProfile() => API.Call(() => Flat.Project_strPrintingProfile());
        public static string strFileName() => API.Call(() => Flat.Project_strFileName());
        public static Printer oPrinter() => new Printer(API.CallHandle(() => Flat.Project_oPrinter()));
        public static Material oMaterial() => new Material(API.CallHandle(() => Flat.Project_oMaterial()));
        public static bool bWasModified() => API.Call(() => Flat.Project_bWasModified());
        public static void MarkAsUnmodified() => API.Call(() => Flat.Project_MarkAsUnmodified());

        public static void AddPreviewGeometry(Geometry oGeometry, string strColor, bool bSelectable, bool bSelected) =>
            API.Call(() => Flat.Project_AddPreviewGeometry(oGeometry?.pHandle ?? IntPtr.Zero, strColor, bSelectable, bSelected));
        public static void ClearPreviewGeometry(bool bUpdateNow) => API.Call(() => Flat.Project_ClearPreviewGeometry(bUpdateNow));
        public static void ClearSpecificPreviewGeometry(Geometry oGeometry, bool bUpdateNow) =>
            API.Call(() => Flat.Project_ClearSpecificPreviewGeometry(oGeometry?.pHandle ?? IntPtr.Zero, bUpdateNow));
        public static void RestorePreviewGeometry() => API.Call(() => Flat.Project_RestorePreviewGeometry());
        public static bool bHasPreviewedDensity() => API.Call(() => Flat.Project_bHasPreviewedDensity());
        public static DensityField oGetPreviewedDensity() => new DensityField(API.CallHandle(() => Flat.Project_oGetPreviewedDensity()));

        // Return value nIndex of the project's recipe: a duplicate of the geometry (shared content).
        public static void Return(int nIndex, Geometry oGeometry) => API.Call(() => Flat.Project_Return(nIndex, oGeometry?.pHandle ?? IntPtr.Zero));
        public static void Return(int nIndex, Assembly o) => API.Call(() => Flat.Project_Return2(nIndex, o?.pHandle ?? IntPtr.Zero));
        public static void Return(int nIndex, Lattice o) => API.Call(() => Flat.Project_Return3(nIndex, o?.pHandle ?? IntPtr.Zero));
        public static void Return(int nIndex, DensityField o) => API.Call(() => Flat.Project_Return4(nIndex, o?.pHandle ?? IntPtr.Zero));
        public static void Return(int nIndex, OrientedPointCloud o) => API.Call(() => Flat.Project_Return5(nIndex, o?.pHandle ?? IntPtr.Zero));

        public static void SetRefCount(string strAsset, int iCount) => API.Call(() => Flat.Project_SetRefCount(strAsset, iCount));
        public static int nIncreaseRefCount(string strAsset) => API.Call(() => Flat.Project_nIncreaseRefCount(strAsset));
        public static int nDecreaseRefCount(string strAsset) => API.Call(() => Flat.Project_nDecreaseRefCount(strAsset));
        public static int nGetRefCount(string strAsset) => API.Call(() => Flat.Project_nGetRefCount(strAsset));
        // The global variables' names (lower case), in name order, joined by ",".
        public static string strGetVariables() => API.Call(() => Flat.Project_strGetVariables());

        internal static class Flat
        {
            private const UnmanagedType Utf8 = UnmanagedType.LPUTF8Str;
            private const UnmanagedType Byte = UnmanagedType.U1;

            [DllImport("PlexaEngine")] internal static extern void Project_SetRecipe([MarshalAs(Utf8)] string s);
            [DllImport("PlexaEngine")] internal static extern void Project_SetRecipe2([MarshalAs(Utf8)] string s, IntPtr pData);
            [DllImport("PlexaEngine")] internal static extern void Project_SetTemporaryRecipe([MarshalAs(Utf8)] string s);
            [DllImport("PlexaEngine")] internal static extern void Project_SetTemporaryRecipe2([MarshalAs(Utf8)] string s, IntPtr pData);
            [DllImport("PlexaEngine")] internal static extern int Project_PurgeTemporaryRecipe();
            [DllImport("PlexaEngine")] internal static extern void Project_AbortCurrentRecipe();
            [DllImport("PlexaEngine")] internal static extern void Project_WaitForRecipeThread();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Byte)]
            internal static extern bool Project_bRecipeThreadRunning();
            [DllImport("PlexaEngine")] internal static extern void Project_SetProperty([MarshalAs(Utf8)] string k, [MarshalAs(Utf8)] string v);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Project_strGetProperty([MarshalAs(Utf8)] string k, [MarshalAs(Utf8)] string d);
            [DllImport("PlexaEngine")] internal static extern double Project_dGetProperty([MarshalAs(Utf8)] string k, double d);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Byte)]
            internal static extern bool Project_bGetProperty([MarshalAs(Utf8)] string k, [MarshalAs(Byte)] bool d);
            [DllImport("PlexaEngine")]
            internal static extern void Project_OverrideMaterialProperty([MarshalAs(Utf8)] string k, [MarshalAs(Utf8)] string v);
            [DllImport("PlexaEngine")] internal static extern void Project_ClearOverriddenProperty([MarshalAs(Utf8)] string k);
            [DllImport("PlexaEngine")] internal static extern IntPtr Project_oGetCustomData();
            [DllImport("PlexaEngine")] internal static extern void Project_SetVoxelsPerUnit(float f);
            [DllImport("PlexaEngine")] internal static extern void Project_SetVoxelSize(float f);
            [DllImport("PlexaEngine")] internal static extern float Project_fVoxelsPerUnit();
            [DllImport("PlexaEngine")] internal static extern double Project_dLayerThickness();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Project_strPrintingProfile();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Project_strFileName();
            [DllImport("PlexaEngine")] internal static extern IntPtr Project_oPrinter();
            [DllImport("PlexaEngine")] internal static extern IntPtr Project_oMaterial();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Byte)]
            internal static extern bool Project_bWasModified();
            [DllImport("PlexaEngine")] internal static extern void Project_MarkAsUnmodified();
            [DllImport("PlexaEngine")]
            internal static extern void Project_AddPreviewGeometry(IntPtr p, [MarshalAs(Utf8)] string strColor, [MarshalAs(Byte)] bool bSelectable,
                                                                   [MarshalAs(Byte)] bool bSelected);
            [DllImport("PlexaEngine")] internal static extern void Project_ClearPreviewGeometry([MarshalAs(Byte)] bool bUpdateNow);
            [DllImport("PlexaEngine")]
            internal static extern void Project_ClearSpecificPreviewGeometry(IntPtr p, [MarshalAs(Byte)] bool bUpdateNow);
            [DllImport("PlexaEngine")] internal static extern void Project_RestorePreviewGeometry();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Byte)]
            internal static extern bool Project_bHasPreviewedDensity();
            [DllImport("PlexaEngine")] internal static extern IntPtr Project_oGetPreviewedDensity();
            [DllImport("PlexaEngine")] internal static extern void Project_Return(int n, IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Project_Return2(int n, IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Project_Return3(int n, IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Project_Return4(int n, IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Project_Return5(int n, IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Project_SetRefCount([MarshalAs(Utf8)] string s, int n);
            [DllImport("PlexaEngine")] internal static extern int Project_nIncreaseRefCount([MarshalAs(Utf8)] string s);
            [DllImport("PlexaEngine")] internal static extern int Project_nDecreaseRefCount([MarshalAs(Utf8)] string s);
            [DllImport("PlexaEngine")] internal static extern int Project_nGetRefCount([MarshalAs(Utf8)] string s);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Project_strGetVariables();
        }
    }

    // The printer a Project.oPrinter handle shares: it stays the same printer after the
    // project changed to another.
    public sealed class Printer : Handle
    {
        public Printer(IntPtr pHandle) : base(pHandle) { }

        public string strModel() => API.Call(() => Flat.Printer_strModel(pHandle));
        public string strFamily() => API.Call(() => Flat.Printer_strFamily(pHandle));
        public string strManufacturer() => API.Call(() => Flat.Printer_strManufacturer(pHandle));
        public string strPrinterList() => API.Call(() => Flat.Printer_strPrinterList(pHandle));
        public Vector3 vecPrintVolumeSize() => API.Call(() => Flat.Printer_vecPrintVolumeSize(pHandle));
        public VoxelSize oDefaultVoxelSize() => new VoxelSize(API.CallHandle(() => Flat.Printer_oDefaultVoxelSize(pHandle)));
        public string strGetProperty(string strKey, string strDefault) => API.Call(() => Flat.Printer_strGetProperty(pHandle, strKey, strDefault));
        public double dGetProperty(string strKey, double dDefault) => API.Call(() => Flat.Printer_dGetProperty(pHandle, strKey, dDefault));
        public bool bGetProperty(string strKey, bool bDefault) => API.Call(() => Flat.Printer_bGetProperty(pHandle, strKey, bDefault));
        public void SetProperty(string strKey, string strValue) => API.Call(() => Flat.Printer_SetProperty(pHandle, strKey, strValue));

        internal static class Flat
        {
            private const UnmanagedType Utf8 = UnmanagedType.LPUTF8Str;

            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Printer_strModel(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Printer_strFamily(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Printer_strManufacturer(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Printer_strPrinterList(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 Printer_vecPrintVolumeSize(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr Printer_oDefaultVoxelSize(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Printer_strGetProperty(IntPtr p, [MarshalAs(Utf8)] string k, [MarshalAs(Utf8)] string d);
            [DllImport("PlexaEngine")] internal static extern double Printer_dGetProperty(IntPtr p, [MarshalAs(Utf8)] string k, double d);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Printer_bGetProperty(IntPtr p, [MarshalAs(Utf8)] string k, [MarshalAs(UnmanagedType.U1)] bool d);
            [DllImport("PlexaEngine")] internal static extern void Printer_SetProperty(IntPtr p, [MarshalAs(Utf8)] string k, [MarshalAs(Utf8)] string v);
        }
    }

    public sealed class Material : Handle
    {
        public Material(IntPtr pHandle) : base(pHandle) { }

        public string strGetProperty(string strKey, string strDefault, string strProfile, double dLayerThickness) =>
            API.Call(() => Flat.Material_strGetProperty(pHandle, strKey, strDefault, strProfile, dLayerThickness));
        // Without profile and layer thickness.
        public double dGetProperty(string strKey, double dDefault) => API.Call(() => Flat.Material_dGetProperty(pHandle, strKey, dDefault));
        public void SetProperty(string strKey, string strValue, string strProfile, double dLayerThickness) =>
            API.Call(() => Flat.Material_SetProperty(pHandle, strKey, strValue, strProfile, dLayerThickness));
        public string strPrintingProfiles() => API.Call(() => Flat.Material_strPrintingProfiles(pHandle));
        public string strLayerThicknesses() => API.Call(() => Flat.Material_strLayerThicknesses(pHandle));

        internal static class Flat
        {
            private const UnmanagedType Utf8 = UnmanagedType.LPUTF8Str;

            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Material_strGetProperty(IntPtr p, [MarshalAs(Utf8)] string k, [MarshalAs(Utf8)] string d,
                                                                  [MarshalAs(Utf8)] string strProfile, double dLayerThickness);
            [DllImport("PlexaEngine")] internal static extern double Material_dGetProperty(IntPtr p, [MarshalAs(Utf8)] string k, double d);
            [DllImport("PlexaEngine")]
            internal static extern void Material_SetProperty(IntPtr p, [MarshalAs(Utf8)] string k, [MarshalAs(Utf8)] string v,
                                                             [MarshalAs(Utf8)] string strProfile, double dLayerThickness);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Material_strPrintingProfiles(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(Utf8)]
            internal static extern string Material_strLayerThicknesses(IntPtr p);
        }
    }
}
