// The simulation families called from C#: the program runs the test app without a window; every
// expected check must pass. The grid output of the solved bar is read back with VTK's own
// readers and compared with the value the app evaluated at a probe.

#include "Executors/CSharpExecutor.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <dlfcn.h>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{

const std::map<std::string, std::vector<std::string>>& mapSimulationCases()
{
    static const std::map<std::string, std::vector<std::string>> map = {
        {"SimulationModel",
         {"condition-changed-after-adding-leaves-the-models-copy", "empty-source-term-gives-minus-one-and-its-text",
          "coupling-fields-2-3-and-258", "electric-message-first-when-both-models-are-empty",
          "two-independent-materials-from-the-domain", "values-round-trip-and-getters-answer-copies",
          "kinematic-points-components-and-copies", "model-file-round-trip", "invalid-handles-reported"}},
        {"SimulationSolution",
         {"thermal-bar-linear-profile", "count-zero-with-non-null-arrays", "null-arrays-and-handles-reported",
          "solution-file-round-trip", "missing-or-truncated-solution-file-reported", "vtk-output-on-the-grid",
          "execute-simulation-and-failed-solves", "cantilever-tip-against-the-beam-formula",
          "electro-magnetostatic-pair-fills-two-entries-in-ascending-type", "kinematic-point-at-the-cantilever-tip",
          "attach-color-field-answers-zero-zero-where-it-cannot-colour", "display-without-a-window"}},
    };
    return map;
}

// The exports of the simulation model, solving and solution families, as their description lists
// them.
const std::vector<const char*> aszSimulationExports = {
        "ElasticSupport_ElasticSupport", "KinematicPointSolution_vecDisplacement",
        "KinematicPointSolution_vecRotation", "KinematicPoint_KinematicPoint", "KinematicPoint_SetCoordinateSystem",
        "KinematicPoint_SetDisplacement", "KinematicPoint_SetDisplacement2", "KinematicPoint_SetForce",
        "KinematicPoint_SetForce2", "KinematicPoint_SetMethod", "KinematicPoint_SetMethod2",
        "KinematicPoint_SetMoment", "KinematicPoint_SetMoment2", "KinematicPoint_SetRotation",
        "KinematicPoint_SetRotation2", "KinematicPoint_UnsetDisplacement", "KinematicPoint_UnsetRotation",
        "NitscheMethod_NitscheMethod", "PenaltyMethod_PenaltyMethod", "SimulationBoundaryCondition_SetComponent",
        "SimulationBoundaryCondition_SetElasticSupport", "SimulationBoundaryCondition_SetElasticSupport2",
        "SimulationBoundaryCondition_SetFixedDisplacement", "SimulationBoundaryCondition_SetFixedDisplacement2",
        "SimulationBoundaryCondition_SetFixedElectricPotential",
        "SimulationBoundaryCondition_SetFixedElectricPotential2",
        "SimulationBoundaryCondition_SetFixedMagneticPotential",
        "SimulationBoundaryCondition_SetFixedMagneticPotential2", "SimulationBoundaryCondition_SetFixedTemperature",
        "SimulationBoundaryCondition_SetFixedTemperature2", "SimulationBoundaryCondition_SetForcePerUnitVolume",
        "SimulationBoundaryCondition_SetForcePerUnitVolume2", "SimulationBoundaryCondition_SetNormalCurrentDensity",
        "SimulationBoundaryCondition_SetNormalCurrentDensity2",
        "SimulationBoundaryCondition_SetNormalFluxPerUnitArea",
        "SimulationBoundaryCondition_SetNormalFluxPerUnitArea2", "SimulationBoundaryCondition_SetOnDensityField",
        "SimulationBoundaryCondition_SetOnExternalRegionSurface",
        "SimulationBoundaryCondition_SetOnExternalRegionSurface2", "SimulationBoundaryCondition_SetOnFace",
        "SimulationBoundaryCondition_SetOnGeometry", "SimulationBoundaryCondition_SetPressureDensity",
        "SimulationBoundaryCondition_SetTotalForce", "SimulationBoundaryCondition_SetTotalForce2",
        "SimulationBoundaryCondition_SetTotalNormalCurrent", "SimulationBoundaryCondition_SetTotalNormalCurrent2",
        "SimulationBoundaryCondition_SetTotalNormalFlux", "SimulationBoundaryCondition_SetTotalNormalFlux2",
        "SimulationBoundaryCondition_SimulationBoundaryCondition",
        "SimulationBoundaryCondition_SimulationBoundaryCondition2", "SimulationBoundaryCondition_eGetType",
        "SimulationBoundaryCondition_iGetComponent", "SimulationCoordinateSystem_SimulationCoordinateSystem",
        "SimulationCoupling_ResetDefaultCoupling", "SimulationCoupling_SetCouplingFields",
        "SimulationCoupling_SetCouplingSurface", "SimulationCoupling_SetDomains",
        "SimulationCoupling_SetFirstDomain", "SimulationCoupling_SetSecondDomain",
        "SimulationCoupling_SimulationCoupling", "SimulationCoupling_iAddCouplingField",
        "SimulationCoupling_iGetCouplingField", "SimulationCoupling_iGetNumberOfCouplingFields",
        "SimulationCoupling_strGetCouplingSurface", "SimulationCoupling_strGetFirstDomain",
        "SimulationCoupling_strGetSecondDomain", "SimulationDiscretization_SetNumberOfElements",
        "SimulationDiscretization_SetNumberOfVoxelsPerElement", "SimulationDiscretization_SimulationDiscretization",
        "SimulationDiscretization_SimulationDiscretization2", "SimulationDiscretization_vecGetNumberOfElements",
        "SimulationDiscretization_vecGetNumberOfVoxelsPerElement", "SimulationDomain_SetDensityField",
        "SimulationDomain_SetDomainMaterial", "SimulationDomain_SetGeometryPath",
        "SimulationDomain_SetSegmentationGeometry", "SimulationDomain_SetSegmentationGeometry2",
        "SimulationDomain_SimulationDomain", "SimulationDomain_SimulationDomain2",
        "SimulationDomain_oGetDomainMaterial", "SimulationDomain_strGetDomainId",
        "SimulationDomain_strGetGeometryPath", "SimulationMaterial_SetHeatConduction",
        "SimulationMaterial_SetHeatConduction2", "SimulationMaterial_SetLinearElastic",
        "SimulationMaterial_SetMagnetoStatic", "SimulationMaterial_SetSteadyCurrent",
        "SimulationMaterial_SimulationMaterial", "SimulationMaterial_SimulationMaterial2",
        "SimulationMaterial_eGetType", "SimulationModel_AddPostProcessingField",
        "SimulationModel_ClearBoundaryConditions", "SimulationModel_ClearCouplings", "SimulationModel_ClearDomains",
        "SimulationModel_ClearPostProcessingFields", "SimulationModel_ClearSourceTerms",
        "SimulationModel_DumpToJson", "SimulationModel_SetDiscretization", "SimulationModel_SetGravity",
        "SimulationModel_SetInertiaRelief", "SimulationModel_SetPostprocessingGeometry",
        "SimulationModel_SetSimulationDomain", "SimulationModel_SetSolver", "SimulationModel_SimulationModel",
        "SimulationModel_bExecuteSimulation", "SimulationModel_bLoadModelFromFile",
        "SimulationModel_eGetAnalysisType", "SimulationModel_iAddBoundaryCondition", "SimulationModel_iAddCoupling",
        "SimulationModel_iAddKinematicPoint", "SimulationModel_iAddSimulationDomain",
        "SimulationModel_iAddSourceTerm", "SimulationModel_iGetNumberOfCouplings",
        "SimulationModel_iGetNumberOfSourceTerms", "SimulationModel_nGetNumberOfBoundaryConditions",
        "SimulationModel_nGetNumberOfDomains", "SimulationModel_oGetBoundaryCondition",
        "SimulationModel_oGetCoupling", "SimulationModel_oGetDiscretization", "SimulationModel_oGetSimulationDomain",
        "SimulationModel_oGetSimulationDomain2", "SimulationModel_oSolve", "SimulationModel_setAnalysisType",
        "SimulationModel_vecGetGravity", "SimulationMultiphysicsModel_DumpToJson",
        "SimulationMultiphysicsModel_SetMagnetostatics", "SimulationMultiphysicsModel_SimulationMultiphysicsModel",
        "SimulationMultiphysicsModel_oSolve", "SimulationSolution_AttachColorField",
        "SimulationSolution_DisplayResult", "SimulationSolution_SimulationSolution", "SimulationSolution_ToFile",
        "SimulationSolution_WriteToVTK", "SimulationSolution_WriteToVTK2", "SimulationSolution_aEvaluate",
        "SimulationSolution_bDisplayResult", "SimulationSolution_bDisplayResult2", "SimulationSolution_bIsValid",
        "SimulationSolution_fComputeDomainIntegral", "SimulationSolution_fEvaluate", "SimulationSolution_fMaxValue",
        "SimulationSolution_fMinValue", "SimulationSolution_oKinematicPoint",
        "SimulationSolver_SetConjugateGradient", "SimulationSolver_SetPardiso", "SimulationSolver_SimulationSolver",
        "SimulationSolver_SimulationSolver2", "SimulationSourceTerm_SetComponent",
        "SimulationSourceTerm_SetCurrentDensity", "SimulationSourceTerm_SetCurrentDensity2",
        "SimulationSourceTerm_SetOnDensityField", "SimulationSourceTerm_SimulationSourceTerm",
        "SimulationSourceTerm_eGetType"};

class FlatSimulation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (CSharpExecutor::strFindHostLibrary().isEmpty())
            GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
        if (!QFileInfo::exists(PLEXA_FLAT_APP "/bin/Main.dll"))
            GTEST_SKIP() << "the C# test app was not built (no .NET SDK, or its build failed)";
        ASSERT_TRUE(m_oDir.isValid());
    }

    QString strPath(const QString& strName) const { return m_oDir.filePath(strName); }

    void ExpectAllCasesPass(const std::string& strFamily)
    {
        QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
        oEnv.remove("DISPLAY");
        oEnv.remove("WAYLAND_DISPLAY");
        oEnv.insert("PLEXA_USER_ROOT", strPath("user"));
        oEnv.insert("LSAN_OPTIONS", oEnv.value("LSAN_OPTIONS") + ":print_suppressions=0:suppressions=" PLEXA_TEST_DATA_DIR
                                                                 "/lsan-dotnet.supp");
        oEnv.insert("PLEXA_FLAT_FAMILIES", QString::fromStdString(strFamily));
        oEnv.insert("PLEXA_FLAT_RESULTS", strPath("results.txt"));
        oEnv.insert("PLEXA_FLAT_WORK", strPath("work"));
        QProcess oProcess;
        oProcess.setProcessEnvironment(oEnv);
        oProcess.setWorkingDirectory(m_oDir.path());
        oProcess.start(PLEXA_PROGRAM, {"-withoutui", "-FLATPROBE", QString::fromUtf8("Grüße"), PLEXA_FLAT_APP});
        EXPECT_TRUE(oProcess.waitForFinished(900000)) << "the program did not end";
        const QString strOutput = QString::fromUtf8(oProcess.readAllStandardOutput() + oProcess.readAllStandardError());
        // Checks report errors on purpose, and a run that reported one ends with 1.
        EXPECT_EQ(oProcess.exitStatus(), QProcess::NormalExit) << strOutput.toStdString();
        EXPECT_TRUE(oProcess.exitCode() == 0 || oProcess.exitCode() == 1) << oProcess.exitCode();
        QFile oFile(strPath("results.txt"));
        ASSERT_TRUE(oFile.open(QIODevice::ReadOnly)) << strOutput.toStdString();
        m_astrLines = QString::fromUtf8(oFile.readAll()).split('\n', Qt::SkipEmptyParts);
        for (const QString& strLine : m_astrLines)
            EXPECT_FALSE(strLine.startsWith("FAIL")) << strLine.toStdString();
        for (const std::string& strCase : mapSimulationCases().at(strFamily))
            EXPECT_TRUE(m_astrLines.contains(QString::fromStdString("ok " + strFamily + " " + strCase)))
                << strFamily << " " << strCase << " did not run";
    }

    // The words after "info simulation <key> " in the app's lines.
    QStringList astrInfo(const QString& strKey) const
    {
        const QString strPrefix = "info simulation " + strKey + " ";
        for (const QString& strLine : m_astrLines)
            if (strLine.startsWith(strPrefix))
                return strLine.mid(strPrefix.size()).split(' ');
        return {};
    }

    QTemporaryDir m_oDir;
    QStringList m_astrLines;
};

} // namespace

TEST_F(FlatSimulation, SimulationModel)
{
    ExpectAllCasesPass("SimulationModel");
}

// The bar's grid output read by VTK: the fields by their names, and the temperature at the probe
// (a voxel centre, where the grid output samples the solution) equal to what the app evaluated.
TEST_F(FlatSimulation, SimulationSolution)
{
    ExpectAllCasesPass("SimulationSolution");
    const QStringList astrProbe = astrInfo("probe");
    ASSERT_EQ(astrProbe.size(), 4);
    ASSERT_TRUE(QFileInfo::exists(strPath("work/bar.vti")));
    const TestSupport::SRun oRead = TestSupport::RunPython(
        "import sys, math\n"
        "from vtkmodules.vtkIOXML import vtkXMLImageDataReader\n"
        "r = vtkXMLImageDataReader()\n"
        "r.SetFileName(sys.argv[1])\n"
        "r.Update()\n"
        "img = r.GetOutput()\n"
        "cd = img.GetCellData()\n"
        "print('|'.join(sorted(cd.GetArrayName(i) for i in range(cd.GetNumberOfArrays()))))\n"
        "o, s, d = img.GetOrigin(), img.GetSpacing(), img.GetDimensions()\n"
        "x = [float(v) for v in sys.argv[2:5]]\n"
        "i = [int(math.floor((x[a] - o[a]) / s[a])) for a in range(3)]\n"
        "n = [d[a] - 1 for a in range(3)]\n"
        "cell = i[0] + n[0] * (i[1] + n[1] * i[2])\n"
        "print(repr(cd.GetArray('temperature').GetValue(cell)))\n",
        {strPath("work/bar.vti"), astrProbe[0], astrProbe[1], astrProbe[2]});
    if (oRead.iExit != 0 && oRead.strOutput.contains("No module named"))
        GTEST_SKIP() << "VTK's Python readers (python3-vtk9) are not installed";
    ASSERT_EQ(oRead.iExit, 0) << oRead.strOutput.toStdString();
    const QStringList astrOut = oRead.strOutput.trimmed().split('\n');
    ASSERT_EQ(astrOut.size(), 2) << oRead.strOutput.toStdString();
    std::cout << "VTK arrays: " << astrOut[0].toStdString() << "\n";
    EXPECT_EQ(astrOut[0].toStdString(), "heat_flux|temperature|vtkGhostType");
    EXPECT_NEAR(astrOut[1].toDouble(), astrProbe[3].toDouble(), 1e-4) << oRead.strOutput.toStdString();
}

// Every export under its plain name in the library the app binds (the runtime opens it by name).
TEST(FlatSimulationExports, EveryExportHasItsPlainName)
{
    void* pLibrary = dlopen("libPlexaEngine.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(pLibrary, nullptr) << dlerror();
    for (const char* szExport : aszSimulationExports)
        EXPECT_NE(dlsym(pLibrary, szExport), nullptr) << szExport;
    dlclose(pLibrary);
}
