// The flat interface's names: every export of the families built so far, as their
// description lists them, is found under its plain name in the loaded engine library.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <string>
#include <vector>

namespace
{

struct SFamily
{
    const char* szFamily;
    std::vector<const char*> aszExports;
};

// Taken from the interface's description, family by family.
const std::vector<SFamily>& aFamilies()
{
    static const std::vector<SFamily> a = {
        {"API",
         {"API_SetError",
          "API_strLastError",
          "API_ClearThreadError",
          "API_SetExceptionsEnabled",
          "API_bExceptionsEnabled",
          "API_SetVariable",
          "API_SetVariable2",
          "API_strGetVariable",
          "API_dGetVariable",
          "API_bGetVariable",
          "API_strGetVariableTempValue",
          "API_dGetVariableTempValue",
          "API_bGetVariableTempValue",
          "API_ToggleShowErrorsOnPreview",
          "API_Log",
          "API_OpenLogFile",
          "API_strLogFileName",
          "API_WriteShaperPerformanceToLog",
          "API_ExportShaperPerformanceToCSV",
          "API_ExportShaperPerformanceToCSV2",
          "API_ResetShaperPerformance",
          "API_nArguments",
          "API_strGetArgument",
          "API_strGetArgument2",
          "API_strExecutableFileName",
          "API_strExecutablePath",
          "API_strConfigPath",
          "API_strResourcePath",
          "API_strShaderPath",
          "API_strFilesPath",
          "API_strTranslationsPath",
          "API_strSettingsPath",
          "API_strDocumentsPath",
          "API_strLogPath",
          "API_strCoreVersion",
          "API_SetScriptPath",
          "API_strGetOSVersion",
          "API_bIsDeveloperMode",
          "API_strGetTextResource",
          "API_strApiBaseUrl",
          "API_Sleep",
          "API_ExecuteCommand",
          "API_SendNetworkRequest",
          "API_strOpenFileDialog",
          "API_strSaveFileDialog",
          "API_strOpenFolderDialog"}},
        {"ActionProgress",
         {"ActionProgress_bAbortAction", "ActionProgress__Dispose", "ActionProgress__bIsObject"}},
        {"CoreConfiguration",
         {"CoreConfiguration_SetLoggerCallback", "CoreConfiguration_SetUpQtLibraryPath",
          "CoreConfiguration_GetWebGLVoxelTextureVersion"}},
        {"Image",
         {"Image_Image",
          "Image_Image2",
          "Image_oCopy",
          "Image_oMirror",
          "Image_oAddPadding",
          "Image_ConvertTo",
          "Image_bSave",
          "Image_iWidth",
          "Image_iHeight",
          "Image_iDotsPerMeterX",
          "Image_iDotsPerMeterY",
          "Image_SetDotsPerMeterX",
          "Image_SetDotsPerMeterY",
          "Image_byRed",
          "Image_byGreen",
          "Image_byBlue",
          "Image_byGray",
          "Image_strColor",
          "Image_SetColor",
          "Image_SetColor2",
          "Image__Dispose",
          "Image__bIsObject"}},
        {"ByteArray",
         {"ByteArray_ByteArray", "ByteArray_Resize", "ByteArray_nSize", "ByteArray_pData",
          "ByteArray__Dispose", "ByteArray__bIsObject"}},
        {"ShaperInterface",
         {"ShaperInterface_oGetShaperInstance",
          "ShaperInterface_RegisterShaper",
          "ShaperInterface_RegisterParameter",
          "ShaperInterface_RegisterReturn",
          "ShaperInterface_SetError",
          "ShaperInterface_SetResult",
          "ShaperInterface_bGetBoolArgument",
          "ShaperInterface_iGetIntArgument",
          "ShaperInterface_fGetFloatArgument",
          "ShaperInterface_strGetStringArgument",
          "ShaperInterface_vecGetVectorArgument",
          "ShaperInterface_oGetAssemblyArgument",
          "ShaperInterface_oGetDensityArgument",
          "ShaperInterface_oGetGeometryArgument",
          "ShaperInterface_oGetLatticeArgument",
          "ShaperInterface_oGetOrientedPointCloudArgument",
          "ShaperInterface_oGetUVMapArgument",
          "ShaperInterface_oVoxelSize",
          "ShaperInterface_oVoxelizeGeometry",
          "ShaperInterface_Return",
          "ShaperInterface_Return2",
          "ShaperInterface_Return3",
          "ShaperInterface_Return4",
          "ShaperInterface_Return5",
          "ShaperInterface_Return6",
          "ShaperInterface_Return7",
          "ShaperInterface_Return8",
          "ShaperInterface_Return9",
          "ShaperInterface_Return10"}},
        {"ShaperInstance",
         {"ShaperInstance_bIsValid",
          "ShaperInstance_strName",
          "ShaperInstance_nParameters",
          "ShaperInstance_strParameterName",
          "ShaperInstance_strParameterType",
          "ShaperInstance_nParameterIndex",
          "ShaperInstance_nReturns",
          "ShaperInstance_strReturnType",
          "ShaperInstance_oGetParameter",
          "ShaperInstance_oGetParameter2",
          "ShaperInstance_oGetReturn",
          "ShaperInstance_bSetParameterValue",
          "ShaperInstance_bSetParameterValue2",
          "ShaperInstance_bSetParameterValue3",
          "ShaperInstance_bSetParameterValue4",
          "ShaperInstance_bSetParameterValue5",
          "ShaperInstance_bSetParameterValue6",
          "ShaperInstance_bSetParameterValue7",
          "ShaperInstance_bSetParameterValue8",
          "ShaperInstance_bProduceResult",
          "ShaperInstance_oGetDensityReturn",
          "ShaperInstance_oGetGeometryReturn",
          "ShaperInstance_oGetAssemblyReturn",
          "ShaperInstance_oGetLatticeReturn",
          "ShaperInstance_oGetOrientedPointCloudReturn",
          "ShaperInstance_oGetMapReturn",
          "ShaperInstance_oGetOperandReturn",
          "ShaperInstance__Dispose",
          "ShaperInstance__bIsObject"}},
        {"ShaperParameter",
         {"ShaperParameter_strName", "ShaperParameter_strText", "ShaperParameter_strType",
          "ShaperParameter_strValue", "ShaperParameter_SetValue", "ShaperParameter_strDefault",
          "ShaperParameter_bIsOptional", "ShaperParameter_bIsOperand", "ShaperParameter_strAttribute",
          "ShaperParameter__Dispose", "ShaperParameter__bIsObject"}},
        {"TypedParameters",
         {"AssemblyParameter_AssemblyParameter",
          "AxisParameter_AxisParameter",
          "BooleanToggleParameter_BooleanToggleParameter",
          "DensityParameter_DensityParameter",
          "FileParameter_FileParameter",
          "FloatEditBoxParameter_FloatEditBoxParameter",
          "FloatReturnParameter_FloatReturnParameter",
          "FloatSliderParameter_FloatSliderParameter",
          "FloatVector3Parameter_FloatVector3Parameter",
          "GeometryParameter_GeometryParameter",
          "IntEditBoxParameter_IntEditBoxParameter",
          "IntReturnParameter_IntReturnParameter",
          "IntSliderParameter_IntSliderParameter",
          "IntVector3Parameter_IntVector3Parameter",
          "LatticeParameter_LatticeParameter",
          "MapParameter_MapParameter",
          "OperandParameter_OperandParameter",
          "OrientedPointCloudParameter_OrientedPointCloudParameter",
          "SignedAxisParameter_SignedAxisParameter",
          "StringEditBoxParameter_StringEditBoxParameter",
          "StringReturnParameter_StringReturnParameter",
          "VectorReturnParameter_VectorReturnParameter"}},
        {"DensityField",
         {"DensityField_DensityField", "DensityField_SetRawValue", "DensityField_ushGetRawValue",
          "DensityField_Simplify"}},
        {"OperandCache",
         {"OperandCache_bContains", "OperandCache_bStoreAssembly", "OperandCache_bStoreDensity",
          "OperandCache_bStoreLattice", "OperandCache_bStoreMap", "OperandCache_oGetAssembly",
          "OperandCache_oGetDensity", "OperandCache_oGetLattice", "OperandCache_oGetMap"}},
    };
    return a;
}

// The families whose handles "__Dispose" and "__bIsObject" serve, as listed for each.
const std::vector<const char*> aszDisposeFamilies = {"ActionProgress",
                                                     "Assembly",
                                                     "AssemblyParameter",
                                                     "AxisParameter",
                                                     "BooleanToggleParameter",
                                                     "Button",
                                                     "ByteArray",
                                                     "ComboBox",
                                                     "DensityField",
                                                     "DensityParameter",
                                                     "DensityProperties",
                                                     "DensitySlice",
                                                     "DensitySurface",
                                                     "EditBox",
                                                     "ElasticSupport",
                                                     "FileParameter",
                                                     "FloatEditBoxParameter",
                                                     "FloatReturnParameter",
                                                     "FloatSliderParameter",
                                                     "FloatVector3Parameter",
                                                     "Font",
                                                     "Geometry",
                                                     "GeometryParameter",
                                                     "Image",
                                                     "ImageSet",
                                                     "ImageWidget",
                                                     "ImplicitPattern",
                                                     "ImplicitPatternAccurate",
                                                     "InfoTooltip",
                                                     "IntEditBoxParameter",
                                                     "IntReturnParameter",
                                                     "IntSliderParameter",
                                                     "IntVector3Parameter",
                                                     "KinematicPoint",
                                                     "KinematicPointSolution",
                                                     "Label",
                                                     "Lattice",
                                                     "LatticeParameter",
                                                     "MapParameter",
                                                     "Material",
                                                     "MeshData",
                                                     "NiftiFile",
                                                     "NitscheMethod",
                                                     "NodeSystem",
                                                     "Operand",
                                                     "OperandParameter",
                                                     "OrientedPointCloud",
                                                     "OrientedPointCloudParameter",
                                                     "Panel",
                                                     "ParametricSampler",
                                                     "PenaltyMethod",
                                                     "Polygon",
                                                     "Printer",
                                                     "ProgressBar",
                                                     "ProjectDisplay",
                                                     "ShaperInstance",
                                                     "ShaperParameter",
                                                     "SignedAxisParameter",
                                                     "SimulationBoundaryCondition",
                                                     "SimulationCoordinateSystem",
                                                     "SimulationCoupling",
                                                     "SimulationDiscretization",
                                                     "SimulationDomain",
                                                     "SimulationMaterial",
                                                     "SimulationModel",
                                                     "SimulationMultiphysicsModel",
                                                     "SimulationSolution",
                                                     "SimulationSolver",
                                                     "SimulationSourceTerm",
                                                     "Slider",
                                                     "Solid",
                                                     "StringEditBoxParameter",
                                                     "StringReturnParameter",
                                                     "SurfacePoint",
                                                     "TextBox",
                                                     "Toggle",
                                                     "TriangleInfo",
                                                     "UIElement",
                                                     "UVMap",
                                                     "VectorReturnParameter",
                                                     "VoxelSize",
                                                     "ZippedFormat"};

const std::vector<const char*> aszIsObjectFamilies = {"ActionProgress",
                                                      "ByteArray",
                                                      "DensityProperties",
                                                      "DensitySlice",
                                                      "DensitySurface",
                                                      "ElasticSupport",
                                                      "Font",
                                                      "Image",
                                                      "ImageSet",
                                                      "ImageWidget",
                                                      "ImplicitPattern",
                                                      "ImplicitPatternAccurate",
                                                      "KinematicPoint",
                                                      "KinematicPointSolution",
                                                      "Material",
                                                      "MeshData",
                                                      "NiftiFile",
                                                      "NitscheMethod",
                                                      "NodeSystem",
                                                      "Operand",
                                                      "ParametricSampler",
                                                      "PenaltyMethod",
                                                      "Polygon",
                                                      "Printer",
                                                      "ProjectDisplay",
                                                      "ShaperInstance",
                                                      "ShaperParameter",
                                                      "SimulationBoundaryCondition",
                                                      "SimulationCoordinateSystem",
                                                      "SimulationCoupling",
                                                      "SimulationDiscretization",
                                                      "SimulationDomain",
                                                      "SimulationMaterial",
                                                      "SimulationModel",
                                                      "SimulationMultiphysicsModel",
                                                      "SimulationSolution",
                                                      "SimulationSolver",
                                                      "SimulationSourceTerm",
                                                      "Solid",
                                                      "SurfacePoint",
                                                      "TriangleInfo",
                                                      "UIElement",
                                                      "VoxelSize",
                                                      "ZippedFormat"};

class FlatExports : public ::testing::Test
{
protected:
    // What the .NET runtime does for DllImport("PlexaEngine") in the engine process: opens
    // the library by name, which gives the one already loaded.
    void SetUp() override { m_pLibrary = dlopen("libPlexaEngine.so", RTLD_NOW | RTLD_NOLOAD); }
    void TearDown() override
    {
        if (m_pLibrary)
            dlclose(m_pLibrary);
    }
    void* m_pLibrary = nullptr;
};

} // namespace

TEST_F(FlatExports, EveryExportOfTheBuiltFamiliesHasItsPlainName)
{
    ASSERT_NE(m_pLibrary, nullptr) << dlerror();
    for (const SFamily& oFamily : aFamilies())
        for (const char* szExport : oFamily.aszExports)
            EXPECT_NE(dlsym(m_pLibrary, szExport), nullptr) << oFamily.szFamily << ": " << szExport;
}

TEST_F(FlatExports, DisposeAndIsObjectUnderEveryFamilyNameWithOneBody)
{
    ASSERT_NE(m_pLibrary, nullptr) << dlerror();
    ASSERT_EQ(aszDisposeFamilies.size(), 82u);
    ASSERT_EQ(aszIsObjectFamilies.size(), 44u);
    std::set<void*> setDispose, setIsObject;
    for (const char* szFamily : aszDisposeFamilies)
    {
        void* p = dlsym(m_pLibrary, (std::string(szFamily) + "__Dispose").c_str());
        EXPECT_NE(p, nullptr) << szFamily << "__Dispose";
        setDispose.insert(p);
    }
    for (const char* szFamily : aszIsObjectFamilies)
    {
        void* p = dlsym(m_pLibrary, (std::string(szFamily) + "__bIsObject").c_str());
        EXPECT_NE(p, nullptr) << szFamily << "__bIsObject";
        setIsObject.insert(p);
    }
    EXPECT_EQ(setDispose.size(), 1u);
    EXPECT_EQ(setIsObject.size(), 1u);
    // The switch apps' wrappers read, exported as a variable.
    EXPECT_NE(dlsym(m_pLibrary, "_ZN2Kv23g_bAPIExceptionsEnabledE"), nullptr);
}
