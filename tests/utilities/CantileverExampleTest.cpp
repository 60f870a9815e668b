// The simulation example app run from the command line: it loads a cantilever model through the
// flat interface, runs it with its outputs, solves it and logs the tip displacement. VTK reads
// the surface file back; the solution file reopens.

#include "Executors/CSharpExecutor.h"
#include "quenta/io/solution_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace
{
// Beam theory for the example's beam (10 x 1 x 1, E = 1000, nu = 0.3, tip load 1): bending plus
// shear with kappa = 5/6.
double dCantileverTip()
{
    const double E = 1000.0, nu = 0.3, P = 1.0, L = 10.0, I = 1.0 / 12.0, A = 1.0, G = E / (2 * (1 + nu));
    return P * L * L * L / (3 * E * I) + P * L / (5.0 / 6.0 * G * A);
}

// The program's environment without a display, its user folders in the temporary folder.
QProcessEnvironment oProgramEnvironment(const QTemporaryDir& oDir)
{
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.remove("DISPLAY");
    oEnv.remove("WAYLAND_DISPLAY");
    oEnv.insert("PLEXA_USER_ROOT", oDir.filePath("user"));
    // Under the leak checker: the hosted .NET runtime lives until the process ends.
    oEnv.insert("LSAN_OPTIONS", oEnv.value("LSAN_OPTIONS") +
                                    ":print_suppressions=0:suppressions=" PLEXA_TEST_DATA_DIR
                                    "/lsan-dotnet.supp");
    return oEnv;
}

QString strCantileverPython()
{
    // The system's interpreter: a version manager's wrapper in PATH may lack its modules.
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// A run of the example app needs the .NET host and the app built; it gets a temporary folder
// of its own.
class CantileverExample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (CSharpExecutor::strFindHostLibrary().isEmpty())
            GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
        if (!QFileInfo::exists(PLEXA_CANTILEVER_APP "/bin/Main.dll"))
            GTEST_SKIP() << "the example app was not built (no .NET SDK, or its build failed)";
        ASSERT_TRUE(m_oDir.isValid());
    }
    QTemporaryDir m_oDir;
};
} // namespace

TEST_F(CantileverExample, RunsFromTheCommandLine)
{
    const QStringList astrAppFiles =
        QDir(PLEXA_CANTILEVER_APP).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    QProcessEnvironment oEnv = oProgramEnvironment(m_oDir);
    // The run script configures and builds before it starts the program: this very build, with
    // its own settings, so that nothing is rebuilt.
    oEnv.insert("PLEXA_BUILD_DIR", PLEXA_BUILD_DIR);
    oEnv.insert("PLEXA_BUILD_TYPE", PLEXA_BUILD_TYPE);
    oEnv.insert("PLEXA_WERROR", PLEXA_WERROR_SETTING);
    oEnv.insert("PLEXA_DEBUG_INFO", PLEXA_DEBUG_INFO_SETTING);
    QProcess oProcess;
    oProcess.setProcessEnvironment(oEnv);
    oProcess.setWorkingDirectory(m_oDir.path());
    oProcess.start(PLEXA_SOURCE_DIR "/scripts/run.sh",
                   {"-withoutui", PLEXA_CANTILEVER_APP, "-logpath", m_oDir.filePath("logs")});
    ASSERT_TRUE(oProcess.waitForFinished(900000));
    const std::string strOutput =
        QString::fromUtf8(oProcess.readAllStandardError() + oProcess.readAllStandardOutput()).toStdString();
    EXPECT_EQ(oProcess.exitCode(), 0) << strOutput;

    // The logged tip displacement, near beam theory. The run's log is the one log file under the
    // temporary folder (in the log folder, or the user's application data).
    QStringList astrLogs;
    for (QDirIterator it(m_oDir.path(), {"*.log"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        astrLogs << it.next();
    ASSERT_EQ(astrLogs.size(), 1) << strOutput;
    QFile oLog(astrLogs[0]);
    ASSERT_TRUE(oLog.open(QIODevice::ReadOnly));
    const QString strLog = QString::fromUtf8(oLog.readAll());
    const QRegularExpressionMatch oMatch =
        QRegularExpression(R"(\[Cantilever\s*\] Tip displacement (\S+) \(beam theory (\S+)\))").match(strLog);
    ASSERT_TRUE(oMatch.hasMatch()) << strLog.toStdString();
    const double dLogged = oMatch.captured(1).toDouble();
    const double dExact = dCantileverTip();
    EXPECT_NEAR(oMatch.captured(2).toDouble(), dExact, 1e-9);
    // The cells come within a few per cent of beam theory (the convergence study measures it).
    EXPECT_NEAR(dLogged, dExact, 0.05 * dExact);

    // Everything is written under simulation-results in the start folder, nothing beside the app.
    const QDir oResults(m_oDir.filePath("simulation-results"));
    for (const char* szFile : {"cantilever.json", "beam.stl", "tip.stl", "cantilever.vtu", "tip-probes.csv",
                               "ranges.txt", "integrals.csv", "cantilever.sol", "solution.vtu"})
        EXPECT_TRUE(oResults.exists(szFile)) << szFile;
    EXPECT_EQ(QDir(PLEXA_CANTILEVER_APP).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), astrAppFiles);

    // The solution file reopens with the same tip value.
    const auto poSolution = quenta::io::make_solution(oResults.filePath("cantilever.sol").toStdString());
    ASSERT_TRUE(poSolution);
    const float fReopened = poSolution->make_evaluator(quenta::io::Field::DISPLACEMENT, 2)({10.0, 0.5, 0.5});
    EXPECT_NEAR(fReopened, dLogged, 1e-5 * dExact);

    // VTK reads the surface file: the mean z displacement of the points on the tip face.
    QProcess oPython;
    oPython.start(strCantileverPython(), {"-c",
                                          "import sys\n"
                                          "from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader\n"
                                          "r = vtkXMLUnstructuredGridReader()\n"
                                          "r.SetFileName(sys.argv[1])\n"
                                          "r.Update()\n"
                                          "g = r.GetOutput()\n"
                                          "u = g.GetPointData().GetArray('displacement')\n"
                                          "tip = [u.GetComponent(i, 2) for i in range(g.GetNumberOfPoints()) "
                                          "if g.GetPoint(i)[0] > 10 - 1e-6]\n"
                                          "print(len(tip), sum(tip) / len(tip))\n",
                                          oResults.filePath("cantilever.vtu")});
    ASSERT_TRUE(oPython.waitForFinished(60000));
    if (oPython.readAllStandardError().contains("No module named 'vtkmodules'"))
        GTEST_SKIP() << "VTK's Python readers (python3-vtk9) are not installed";
    const QStringList astrTip = QString::fromUtf8(oPython.readAllStandardOutput()).trimmed().split(' ');
    ASSERT_EQ(astrTip.size(), 2);
    EXPECT_GT(astrTip[0].toInt(), 3);
    EXPECT_NEAR(astrTip[1].toDouble(), dExact, 0.05 * dExact);
}

TEST_F(CantileverExample, ModelTooLargeForTheMemoryFailsTheRunAtOnce)
{
    // The example app with 10^9 cells: the run ends at once, its log gives the counts and the
    // program's exit code says it failed; nothing is written beyond the inputs the app copies.
    const QString strApp = m_oDir.filePath("cantilever");
    ASSERT_TRUE(QDir().mkpath(strApp + "/bin"));
    for (QDirIterator it(PLEXA_CANTILEVER_APP, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    {
        const QString strFile = it.next();
        const QString strTarget = strApp + "/" + QDir(PLEXA_CANTILEVER_APP).relativeFilePath(strFile);
        QDir().mkpath(QFileInfo(strTarget).absolutePath());
        ASSERT_TRUE(QFile::copy(strFile, strTarget)) << strFile.toStdString();
    }
    QFile oModel(strApp + "/cantilever.json");
    ASSERT_TRUE(oModel.open(QIODevice::ReadOnly));
    QString strModel = QString::fromUtf8(oModel.readAll());
    oModel.close();
    const QRegularExpression oCounts(R"("n_elements": \[\s*20,\s*2,\s*2\s*\])");
    ASSERT_TRUE(strModel.contains(oCounts));
    strModel.replace(oCounts, R"("n_elements": [1000, 1000, 1000])");
    ASSERT_TRUE(oModel.open(QIODevice::WriteOnly | QIODevice::Truncate));
    oModel.write(strModel.toUtf8());
    oModel.close();

    QProcess oProcess;
    oProcess.setProcessEnvironment(oProgramEnvironment(m_oDir));
    oProcess.setWorkingDirectory(m_oDir.path());
    oProcess.start(PLEXA_PROGRAM, {"-withoutui", strApp, "-logpath", m_oDir.filePath("logs")});
    ASSERT_TRUE(oProcess.waitForFinished(300000));
    EXPECT_EQ(oProcess.exitCode(), 1);
    QStringList astrLogs;
    for (QDirIterator it(m_oDir.filePath("logs"), {"*.log"}, QDir::Files); it.hasNext();)
        astrLogs << it.next();
    ASSERT_EQ(astrLogs.size(), 1);
    QFile oLog(astrLogs[0]);
    ASSERT_TRUE(oLog.open(QIODevice::ReadOnly));
    const QString strLog = QString::fromUtf8(oLog.readAll());
    EXPECT_TRUE(strLog.contains("1000 x 1000 x 1000 cells of 1 x 1 x 1 voxels")) << strLog.toStdString();
    EXPECT_TRUE(strLog.contains("[Error       ] Simulation failed")) << strLog.toStdString();
    EXPECT_FALSE(strLog.contains("bad_alloc")) << strLog.toStdString();
    EXPECT_EQ(QDir(m_oDir.filePath("simulation-results")).entryList(QDir::Files, QDir::Name),
              (QStringList{"beam.stl", "cantilever.json", "tip.stl"}));
}
