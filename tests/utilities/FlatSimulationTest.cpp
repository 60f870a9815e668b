// The simulation families called from C#: the program runs the test app without a window; every
// expected check must pass. The grid output of the solved bar is read back with VTK's own
// readers and compared with the value the app evaluated at a probe.

#include "Executors/CSharpExecutor.h"
#include "FlatExportTable.h"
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
#include <set>
#include <string>
#include <vector>

namespace
{

// Case names expected from each family. The key is also the value passed to the app to select the
// family, and each name must match the app's "ok <family> <case>" line exactly. A family without
// an entry here makes the at() lookup in ExpectAllCasesPass throw.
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

// The simulation model, solving and solution families; their exports are the families' lists.
const std::set<std::string> setSimulationFamilies = {
    "ElasticSupport", "KinematicPoint", "KinematicPointSolution", "NitscheMethod", "PenaltyMethod",
    "SimulationBoundaryCondition", "SimulationCoordinateSystem", "SimulationCoupling",
    "SimulationDiscretization", "SimulationDomain", "SimulationMaterial", "SimulationModel",
    "SimulationMultiphysicsModel", "SimulationSolution", "SimulationSolver", "SimulationSourceTerm"};

// Runs the program once per test in a temporary directory of its own, then keeps the app's result
// lines in m_astrLines for the checks and for astrInfo.
class FlatSimulation : public ::testing::Test
{
protected:
    // A missing .NET host or an unbuilt app skips the test, while an unusable temporary directory
    // fails it. In each case the test body does not run.
    void SetUp() override
    {
        if (CSharpExecutor::strFindHostLibrary().isEmpty())
            GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
        if (!QFileInfo::exists(PLEXA_FLAT_APP "/bin/Main.dll"))
            GTEST_SKIP() << "the C# test app was not built (no .NET SDK, or its build failed)";
        ASSERT_TRUE(m_oDir.isValid());
    }

    QString strPath(const QString& strName) const { return m_oDir.filePath(strName); }

    // Runs the app for one family and checks its result file from both sides: no line may start
    // with FAIL, and each expected case must have its ok line, so a case that silently never ran
    // is caught too.
    void ExpectAllCasesPass(const std::string& strFamily)
    {
        QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
        // Without these two variables the run has no display to connect to, even when started from
        // a desktop session.
        oEnv.remove("DISPLAY");
        oEnv.remove("WAYLAND_DISPLAY");
        oEnv.insert("PLEXA_USER_ROOT", strPath("user"));
        // Appended to the options already set, so the caller's own settings are kept.
        oEnv.insert("LSAN_OPTIONS", oEnv.value("LSAN_OPTIONS") + ":print_suppressions=0:suppressions=" PLEXA_TEST_DATA_DIR
                                                                 "/lsan-dotnet.supp");
        oEnv.insert("PLEXA_FLAT_FAMILIES", QString::fromStdString(strFamily));
        oEnv.insert("PLEXA_FLAT_RESULTS", strPath("results.txt"));
        oEnv.insert("PLEXA_FLAT_WORK", strPath("work"));
        QProcess oProcess;
        oProcess.setProcessEnvironment(oEnv);
        oProcess.setWorkingDirectory(m_oDir.path());
        oProcess.start(PLEXA_PROGRAM, {"-withoutui", "-FLATPROBE", QString::fromUtf8("Grüße"), PLEXA_FLAT_APP});
        // The limit is 15 minutes. A timeout does not return here, so the output is still
        // collected for the messages below; a process still running is killed when oProcess is
        // destroyed.
        EXPECT_TRUE(oProcess.waitForFinished(900000)) << "the program did not end";
        const QString strOutput = QString::fromUtf8(oProcess.readAllStandardOutput() + oProcess.readAllStandardError());
        // Checks report errors on purpose, and a run that reported one ends with 1.
        EXPECT_EQ(oProcess.exitStatus(), QProcess::NormalExit) << strOutput.toStdString();
        EXPECT_TRUE(oProcess.exitCode() == 0 || oProcess.exitCode() == 1) << oProcess.exitCode();
        QFile oFile(strPath("results.txt"));
        // This assertion leaves only this helper, not the calling test. m_astrLines then stays
        // empty, and a caller that needs values from it has to check what astrInfo returns.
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
        // The trailing space keeps a key from matching a longer one that begins with it. For key
        // "probe", the line "info simulation probe 1 2 3 4" gives the four words 1, 2, 3 and 4.
        // The first matching line wins, and no match gives an empty list.
        const QString strPrefix = "info simulation " + strKey + " ";
        for (const QString& strLine : m_astrLines)
            if (strLine.startsWith(strPrefix))
                return strLine.mid(strPrefix.size()).split(' ');
        return {};
    }

    // Removed together with the fixture, so files the app wrote must be read within the same test.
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
    // Three coordinates followed by the temperature the app evaluated there. The check also stops
    // the test when the app left no probe line.
    ASSERT_EQ(astrProbe.size(), 4);
    ASSERT_TRUE(QFileInfo::exists(strPath("work/bar.vti")));
    // The script prints the sorted array names, then the temperature of the cell holding the
    // probe. Dimensions count points, so each axis has one cell fewer, and x runs fastest. With
    // origin 0, spacing 0.5 and dimensions (5, 3, 3) there are 4, 2 and 2 cells; probe (1.25,
    // 0.25, 0.75) falls in cell (2, 0, 1), index 2 + 4 * (0 + 2 * 1) = 10.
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
    // Only a missing Python module skips; any other script error fails at the next check.
    if (oRead.iExit != 0 && oRead.strOutput.contains("No module named"))
        GTEST_SKIP() << "VTK's Python readers (python3-vtk9) are not installed";
    ASSERT_EQ(oRead.iExit, 0) << oRead.strOutput.toStdString();
    const QStringList astrOut = oRead.strOutput.trimmed().split('\n');
    ASSERT_EQ(astrOut.size(), 2) << oRead.strOutput.toStdString();
    std::cout << "VTK arrays: " << astrOut[0].toStdString() << "\n";
    // An exact match, so an additional array fails as well as a missing one.
    EXPECT_EQ(astrOut[0].toStdString(), "heat_flux|temperature|vtkGhostType");
    EXPECT_NEAR(astrOut[1].toDouble(), astrProbe[3].toDouble(), 1e-4) << oRead.strOutput.toStdString();
}

// Every export under its plain name in the library the app binds (the runtime opens it by name).
TEST(FlatSimulationExports, EveryExportHasItsPlainName)
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded in this process, so the
    // names are looked up in the copy the test runs with. It still takes a reference, which
    // dlclose gives back.
    void* pLibrary = dlopen("libPlexaEngine.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(pLibrary, nullptr) << dlerror();
    // Counts the names looked up, so that family names matching nothing in the table cannot pass
    // as an empty loop.
    size_t nExports = 0;
    for (const Kv::FlatExports::SFamily& oFamily : Kv::FlatExports::aFamilies())
        if (setSimulationFamilies.count(oFamily.strName))
            for (const Kv::FlatExports::SExport& oExport : oFamily.aExports)
            {
                // A missing name does not stop the loop, so one run lists all of them.
                EXPECT_NE(dlsym(pLibrary, oExport.strName.c_str()), nullptr) << oExport.strName;
                nExports++;
            }
    // As many as the families' description has.
    EXPECT_GE(nExports, 153u);
    dlclose(pLibrary);
}
