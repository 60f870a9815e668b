// The first hour of a user, on a fresh clone of the repository's committed state: the run
// command without arguments builds the program and makes the first part, whose files read
// back closed and with the volume the run states (admesh, lib3mf, the layer files' own
// reader); then every other command the README shows runs as it says.

#include "Executors/CSharpExecutor.h"
#include "support/AdmeshReport.h"
#include "support/LayerFileReader.h"
#include "support/Lib3MFMeshes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace
{

struct SProcessRun
{
    int iExit = -1; // -1 when it did not end in time, -2 on a crash
    QString strOut;
    QString strErr;
};

SProcessRun oRunProcess(const QString& strProgram, const QStringList& astrArguments, const QString& strFolder,
                        const QProcessEnvironment& oEnvironment, int iTimeoutSeconds)
{
    QProcess o;
    o.setProcessEnvironment(oEnvironment);
    o.setWorkingDirectory(strFolder);
    o.start(strProgram, astrArguments);
    SProcessRun oRun;
    if (!o.waitForFinished(iTimeoutSeconds * 1000))
    {
        o.kill();
        o.waitForFinished();
        return oRun;
    }
    oRun.iExit = o.exitStatus() == QProcess::NormalExit ? o.exitCode() : -2;
    oRun.strOut = QString::fromUtf8(o.readAllStandardOutput());
    oRun.strErr = QString::fromUtf8(o.readAllStandardError());
    return oRun;
}

std::string strShown(const SProcessRun& o)
{
    return ("exit " + QString::number(o.iExit) + "\n--- stdout\n" + o.strOut + "\n--- stderr\n" + o.strErr)
        .toStdString();
}

// The clone, its environment and the first run, shared by the cases (one process runs them).
struct SClone
{
    QTemporaryDir oDir;
    QString strRoot;
    QProcessEnvironment oEnvironment;
    SProcessRun oFirstRun;
    QString strSkip;
};
std::unique_ptr<SClone> s_poClone;

// Without a window; the user's folders in the temporary folder; the clone builds into its own
// build/ with this build's settings (in CI those of the normal build), so that the compiler
// cache has every object.
QProcessEnvironment oCloneEnvironment(const QString& strTemporary)
{
    QProcessEnvironment o = QProcessEnvironment::systemEnvironment();
    for (const char* sz : {"DISPLAY", "WAYLAND_DISPLAY", "PLEXA_BUILD_DIR", "PLEXA_BUILD_TARGETS"})
        o.remove(sz);
    o.insert("PLEXA_USER_ROOT", strTemporary + "/user");
    o.insert("PLEXA_BUILD_TYPE", PLEXA_BUILD_TYPE);
    o.insert("PLEXA_WERROR", PLEXA_WERROR_SETTING);
    o.insert("PLEXA_DEBUG_INFO", PLEXA_DEBUG_INFO_SETTING);
    o.insert("DOTNET_CLI_TELEMETRY_OPTOUT", "1");
    o.insert("DOTNET_NOLOGO", "1");
    return o;
}

class FirstRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_poClone = std::make_unique<SClone>();
        SClone& o = *s_poClone;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        o.strSkip = "the first run builds and runs the normal program: the normal build's suite runs it";
        return;
#endif
        if (CSharpExecutor::strFindHostLibrary().isEmpty())
        {
            o.strSkip = "no .NET host (libhostfxr.so) installed: the program cannot start";
            return;
        }
        o.strRoot = o.oDir.filePath("clone");
        o.oEnvironment = oCloneEnvironment(o.oDir.path());
        const SProcessRun oClone = oRunProcess("git", {"clone", "--quiet", PLEXA_SOURCE_DIR, o.strRoot},
                                               o.oDir.path(), o.oEnvironment, 600);
        if (oClone.iExit != 0)
        {
            o.strSkip = "git could not clone the repository: " + oClone.strErr;
            return;
        }
        // Started from another folder, as a user may.
        QDir().mkpath(o.oDir.filePath("elsewhere"));
        o.oFirstRun = oRunProcess(o.strRoot + "/scripts/run.sh", {}, o.oDir.filePath("elsewhere"),
                                  o.oEnvironment, 2400);
    }
    static void TearDownTestSuite()
    {
        s_poClone.reset();
    }

    void SetUp() override
    {
        if (!s_poClone->strSkip.isEmpty())
            GTEST_SKIP() << s_poClone->strSkip.toStdString();
        ASSERT_EQ(s_poClone->oFirstRun.iExit, 0) << strShown(s_poClone->oFirstRun);
    }

    static const SClone& oClone()
    {
        return *s_poClone;
    }
};

// The mesh's volume and its box, from lists of vertices and triangles; whether every edge is
// used once in each direction (closed, consistently oriented).
struct SMeshFigures
{
    double dVolume = 0;
    std::array<double, 3> adMin{1e30, 1e30, 1e30}, adMax{-1e30, -1e30, -1e30};
    bool bClosed = true;
};

SMeshFigures oFigures(const std::vector<std::array<float, 3>>& aVertices,
                      const std::vector<std::array<uint32_t, 3>>& aTriangles)
{
    SMeshFigures o;
    std::map<std::pair<uint32_t, uint32_t>, int> mapEdges;
    for (const auto& t : aTriangles)
    {
        const auto &a = aVertices[t[0]], &b = aVertices[t[1]], &c = aVertices[t[2]];
        o.dVolume += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                      double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                      double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
                     6.0;
        for (int i = 0; i < 3; ++i)
            ++mapEdges[{t[size_t(i)], t[size_t(i + 1) % 3]}];
    }
    for (const auto& [k, n] : mapEdges)
        o.bClosed = o.bClosed && n == 1 && mapEdges.count({k.second, k.first}) == 1;
    for (const auto& v : aVertices)
        for (size_t k = 0; k < 3; ++k)
        {
            o.adMin[k] = std::min(o.adMin[k], double(v[k]));
            o.adMax[k] = std::max(o.adMax[k], double(v[k]));
        }
    return o;
}

} // namespace

// What the run prints names the files it wrote, their sizes, and the part's volume and box;
// the files read back closed, each within 1 % of that volume.
TEST_F(FirstRun, MakesThePartItNames)
{
    const SProcessRun& oRun = oClone().oFirstRun;
    const QString strOut = oRun.strOut;
    EXPECT_TRUE(strOut.startsWith("Starting Plexa Core!\n[Build] exe=")) << strShown(oRun);
    EXPECT_TRUE(strOut.contains("The first part (" + oClone().strRoot + "/examples/first-part.kvscript):\n"));
    std::map<QString, QString> mapFiles;
    for (auto it = QRegularExpression(QStringLiteral("^  (\\S+): (\\d+) bytes$"),
                                      QRegularExpression::MultilineOption)
                       .globalMatch(strOut);
         it.hasNext();)
    {
        const QRegularExpressionMatch m = it.next();
        mapFiles[QFileInfo(m.captured(1)).suffix()] = m.captured(1);
        EXPECT_EQ(QFileInfo(m.captured(1)).size(), m.captured(2).toLongLong()) << m.captured(1).toStdString();
        EXPECT_EQ(QFileInfo(m.captured(1)).absolutePath(), oClone().strRoot + "/build/out/first-part");
    }
    ASSERT_EQ(mapFiles.size(), 3u) << strShown(oRun);
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^  volume ([\\d.]+) cm3, bounding box \\(([-\\d.]+), ([-\\d.]+), ([-\\d.]+)\\) "
                           "to \\(([-\\d.]+), ([-\\d.]+), ([-\\d.]+)\\) mm$"),
            QRegularExpression::MultilineOption)
            .match(strOut);
    ASSERT_TRUE(m.hasMatch()) << strShown(oRun);
    const double dVolume = m.captured(1).toDouble() * 1000.0; // mm³
    std::array<double, 3> adMin{}, adMax{};
    for (int k = 0; k < 3; ++k)
    {
        adMin[size_t(k)] = m.captured(2 + k).toDouble();
        adMax[size_t(k)] = m.captured(5 + k).toDouble();
    }
    // A real part: larger than a fist's worth of plastic, standing on the plate, in its middle.
    EXPECT_GT(dVolume, 50000.0);
    EXPECT_NEAR(adMin[2], 0.0, 2.0);
    EXPECT_NEAR(adMin[0] + adMax[0], 0.0, 5.0);
    EXPECT_NEAR(adMin[1] + adMax[1], 0.0, 5.0);
    const QRegularExpressionMatch mLog =
        QRegularExpression(QStringLiteral("^  log: (\\S+)$"), QRegularExpression::MultilineOption)
            .match(strOut);
    ASSERT_TRUE(mLog.hasMatch());
    QFile oLog(mLog.captured(1));
    ASSERT_TRUE(oLog.open(QIODevice::ReadOnly)) << mLog.captured(1).toStdString();
    const QString strLog = QString::fromUtf8(oLog.readAll());
    EXPECT_FALSE(strLog.contains("[Error")) << strLog.toStdString();
    EXPECT_FALSE(strLog.contains("Error:")) << strLog.toStdString();

    // admesh: closed, the stated volume and lowest point.
    const TestSupport::SAdmeshReport oSTL = TestSupport::oAdmesh(mapFiles["stl"]);
    EXPECT_EQ(oSTL.nBackwardEdges, 0);
    EXPECT_EQ(oSTL.nEdgesFixed, 0);
    EXPECT_NEAR(oSTL.dVolume, dVolume, 0.01 * dVolume);
    EXPECT_NEAR(oSTL.dMinZ, adMin[2], 0.01);

    // lib3mf: in millimetres, closed, the stated volume and box.
    TestSupport::SLib3MFMeshes o3MF;
    ASSERT_TRUE(TestSupport::bReadWithLib3MF(mapFiles["3mf"], o3MF));
    EXPECT_EQ(o3MF.nUnit, 1u); // millimetre
    const SMeshFigures oMesh = oFigures(o3MF.aVertices, o3MF.aTriangles);
    EXPECT_TRUE(oMesh.bClosed);
    EXPECT_NEAR(oMesh.dVolume, dVolume, 0.01 * dVolume);
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(oMesh.adMin[k], adMin[k], 0.01) << k;
        EXPECT_NEAR(oMesh.adMax[k], adMax[k], 0.01) << k;
    }

    // The CLI layers: closed outlines whose areas, times the layer thickness, hold the volume.
    const QJsonObject oCLI = TestSupport::oReadLayerFile("cli", mapFiles["cli"]);
    const QJsonArray aLayers = oCLI.value("layerList").toArray();
    ASSERT_GT(aLayers.size(), 100);
    EXPECT_EQ(oCLI.value("units").toString().toDouble(), 0.01);
    const double dThickness =
        (aLayers[1].toObject().value("z").toDouble() - aLayers[0].toObject().value("z").toDouble()) *
        0.01; // mm
    ASSERT_GT(dThickness, 0);
    double dLayered = 0;
    for (const QJsonValue& v : aLayers)
    {
        EXPECT_TRUE(v.toObject().value("closed").toBool());
        dLayered += v.toObject().value("area").toDouble() * 1e-4 * dThickness;
    }
    EXPECT_NEAR(dLayered, dVolume, 0.01 * dVolume);
}

// Every command the README shows, as it shows it: the run command's other forms and the app
// build in the clone, the test commands against this build or in CI's own run.
TEST_F(FirstRun, ReadmeCommandsRunAsItSays)
{
    const QString strRoot = oClone().strRoot;
    QFile oReadme(strRoot + "/README.md");
    ASSERT_TRUE(oReadme.open(QIODevice::ReadOnly));
    QStringList astrCommands;
    for (const QString& strLine : QString::fromUtf8(oReadme.readAll()).split('\n'))
        if (QRegularExpression(QStringLiteral("^    (scripts/|dotnet |ctest |build/bin/)"))
                .match(strLine)
                .hasMatch())
            astrCommands << strLine.trimmed();

    const QString strWork = QDir(oClone().oDir.path()).filePath("readme");
    ASSERT_TRUE(QDir().mkpath(strWork));
    QFile oCI(strRoot + "/.ci/run");
    ASSERT_TRUE(oCI.open(QIODevice::ReadOnly));
    const QString strCI = QString::fromUtf8(oCI.readAll());
    const QString strBuild = QStringLiteral(PLEXA_BUILD_DIR);

    QStringList astrUnknown;
    for (const QString& strCommand : astrCommands)
    {
        SCOPED_TRACE(strCommand.toStdString());
        QProcessEnvironment oEnvironment = oClone().oEnvironment;
        if (strCommand == "scripts/run.sh")
            continue; // the first run, above
        if (strCommand.startsWith("scripts/test.sh"))
        {
            // The suite itself: CI runs it (.ci/run), with this very test among it.
            EXPECT_TRUE(QRegularExpression("(^| )" + QRegularExpression::escape(strCommand) + "$",
                                           QRegularExpression::MultilineOption)
                            .match(strCI)
                            .hasMatch());
            continue;
        }
        if (strCommand.startsWith("ctest ") || strCommand.startsWith("build/bin/"))
        {
            // Against this build, which has the tests; the clone built only the program.
            QString strLine = strCommand;
            strLine.replace("--test-dir build ", "--test-dir " + strBuild + " ")
                .replace("build/bin/", strBuild + "/bin/");
            const SProcessRun o =
                oRunProcess("bash", {"-c", strLine}, strWork, QProcessEnvironment::systemEnvironment(), 1200);
            EXPECT_EQ(o.iExit, 0) << strShown(o);
            continue;
        }
        if (strCommand.startsWith("dotnet build MyApp/"))
        {
            // An example app copied out of the repository, built against the clone's binding
            // (into a folder of its own), then run by the clone's program.
            const QString strOutside = QDir(oClone().oDir.path()).filePath("outside");
            ASSERT_TRUE(QDir().mkpath(strOutside + "/MyApp"));
            for (const char* sz : {"Main.csproj", "EntryPoint.cs", "Configuration.xml"})
                ASSERT_TRUE(
                    QFile::copy(strRoot + "/examples/apps/ImageStudio/" + sz, strOutside + "/MyApp/" + sz));
            QString strLine = strCommand;
            strLine.replace("/path/to/PlexaCore", strRoot);
            const SProcessRun oBuild = oRunProcess("bash", {"-c", strLine}, strOutside, oEnvironment, 600);
            ASSERT_EQ(oBuild.iExit, 0) << strShown(oBuild);
            ASSERT_TRUE(QDir().mkpath(strOutside + "/MyApp/bin"));
            for (const QString& str : QDir(strOutside + "/MyApp/out").entryList({"*.dll"}, QDir::Files))
                ASSERT_TRUE(QFile::copy(strOutside + "/MyApp/out/" + str, strOutside + "/MyApp/bin/" + str));
            const SProcessRun oApp = oRunProcess(strRoot + "/build/bin/PlexaCore", {"-withoutui", "MyApp"},
                                                 strOutside, oEnvironment, 300);
            EXPECT_EQ(oApp.iExit, 0) << strShown(oApp);
            EXPECT_TRUE(oApp.strOut.contains("[ImageStudio ] Saved ")) << strShown(oApp);
            continue;
        }
        if (strCommand == "scripts/run.sh examples/apps/hello-ui")
        {
            // The window, on a virtual display of its own: the app's UI comes up, then the run
            // is ended (a person closes the window).
            oEnvironment.insert("PLEXA_UI_SCALE", "1");
            const QString strScript =
                "scripts/run.sh examples/apps/hello-ui & p=$!\n"
                "for i in $(seq 1 240); do\n"
                "  grep -rqs 'OpenGL vendor' \"$PLEXA_USER_ROOT\" --include='*.log' && break; sleep 0.5\n"
                "done\n"
                "grep -rqs 'OpenGL vendor' \"$PLEXA_USER_ROOT\" --include='*.log'; shown=$?\n"
                "kill $p; wait $p; exit $shown\n";
            const SProcessRun o =
                oRunProcess(PLEXA_VIRTUAL_DISPLAY, {"bash", "-c", strScript}, strRoot, oEnvironment, 900);
            EXPECT_EQ(o.iExit, 0) << strShown(o);
            EXPECT_TRUE(QFileInfo::exists(strRoot + "/examples/apps/hello-ui/bin/Main.dll"));
            continue;
        }
        if (!strCommand.startsWith("scripts/run.sh "))
        {
            astrUnknown << strCommand;
            continue;
        }
        // The run command's other forms, from the clone's folder as the README runs them.
        const SProcessRun o = oRunProcess("bash", {"-c", strCommand}, strRoot, oEnvironment, 900);
        EXPECT_EQ(o.iExit, 0) << strShown(o);
        const QStringList astrWords = strCommand.split(' ');
        const QString strFlag = astrWords.value(1), strValue = astrWords.value(2);
        if (strFlag == "-makedoc")
        {
            QFile oFile(strRoot + "/" + strValue);
            ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
            EXPECT_TRUE(oFile.readAll().contains("\n### Shell\n"));
        }
        else if (strFlag == "-makeshaperapi")
            EXPECT_GT(QFileInfo(strRoot + "/" + strValue).size(), 10000);
        else if (strFlag == "-makeshaperdatabase")
        {
            QFile oFile(strRoot + "/" + strValue);
            ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QJsonDocument::fromJson(oFile.readAll()).isObject());
        }
        else if (strValue.endsWith(".kvscript"))
        {
            // The example writes into out/<example>/ of the folder it ran in, its log into logs/.
            const QString strName = QFileInfo(strValue).completeBaseName();
            EXPECT_FALSE(QDir(strRoot + "/out/" + strName).entryList(QDir::Files).isEmpty())
                << strName.toStdString();
            EXPECT_FALSE(QDir(strRoot + "/logs").entryList({"*.log"}, QDir::Files).isEmpty());
            EXPECT_FALSE(o.strErr.contains("[Error")) << strShown(o);
        }
        else if (strValue == "examples/simulation/cantilever")
            EXPECT_TRUE(o.strOut.contains("] Tip displacement ")) << strShown(o);
        else if (strValue == "examples/apps/ImageStudio")
            EXPECT_TRUE(o.strOut.contains("[ImageStudio ] Saved ")) << strShown(o);
        else
            astrUnknown << strCommand;
    }
    EXPECT_TRUE(astrUnknown.isEmpty())
        << "README commands no case runs: " << astrUnknown.join(" | ").toStdString();
    EXPECT_GE(astrCommands.size(), 12);
}
