// Every writer that replaces a user's file, cut off by the file-size limit just below the
// size its save ends with: the save must say false with the system's cause, and the
// earlier file must stay byte for byte. Each case runs in a child process, which alone
// gets the limit (and ignores the signal that would otherwise end it).

#include "Archive/ProjectFileWriter.h"
#include "Archive/ZipEntry.h"
#include "Archive/ZipWriter.h"
#include "Contouring/VDBBridge.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "FileIO/PhotonData.h"
#include "FileIO/ZippedFormat.h"
#include "Project/PrintProfiles.h"
#include "Project/PrinterProfile.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/JSONSidecar.h"
#include "Runtime/LogFile.h"
#include "Runtime/SettingsFile.h"
#include "support/ChildExit.h"
#include "support/FileBytes.h"
#include "support/LastError.h"
#include "support/LevelSetMeshFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <functional>
#include <random>

#include <sys/resource.h>

using namespace Kv;

namespace
{

using TestSupport::abReadFile;
using TestSupport::bWriteFile;

using TestSupport::strTakeError;

// A save of the writer to the path: true on success; on failure the error it reported.
using FSave = std::function<bool(const QString& strPath, QString* pstrError)>;

bool bSaveArchive(const QString& strPath, QString* pstrError)
{
    YZipWriter o;
    bool bOk = o.bOpen(strPath);
    // Incompressible bytes, an entry filled by a worker and one written in pieces.
    std::mt19937 oRandom(3);
    QByteArray ab(60000, '\0');
    for (char& c : ab)
        c = char(oRandom());
    bOk = bOk && o.bAddFile("noise.bin", ab.constData(), ab.size());
    if (auto poEntry = o.oAddEntry("text.txt"))
        bOk = poEntry->bSetData("parallel text ", 14) && bOk;
    bOk = bOk && o.bOpenEntry("pieces.txt") && o.bWriteEntryData("a", 1) && o.bWriteEntryData("b", 1) &&
          o.bCloseEntry();
    bOk = o.bClose() && bOk;
    *pstrError = strTakeError();
    return bOk;
}

bool bSaveFieldProject(const QString& strPath, QString* pstrError)
{
    CDensityField oField(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(0.5f));
    std::mt19937 oRandom(9);
    for (int i = 0; i < 5000; ++i)
        oField.bSetValue(TY3IntVector<int>(int(oRandom() % 64), int(oRandom() % 64), int(oRandom() % 64)),
                         (unsigned short)oRandom());
    CProjectFileWriter oWriter;
    bool bOk = oWriter.bOpen(strPath);
    if (bOk)
    {
        oWriter.oXml().writeStartElement(QStringLiteral("Project"));
        bOk = oField.bSaveToProjectFile(
            oWriter, QUuid::fromString(QStringLiteral("{0f3c2b1a-1111-4222-8333-944455556666}")));
        oWriter.oXml().writeEndElement();
    }
    bOk = oWriter.bClose() && bOk;
    *pstrError = strTakeError();
    return bOk;
}

bool bSaveSettings(const QString& strPath, QString* pstrError)
{
    YSettingsFile o(strPath);
    QJsonArray a;
    for (int i = 0; i < 500; ++i)
        a.append(QStringLiteral("recent file %1").arg(i));
    o.SetValue(QStringLiteral("Recent"), a);
    const bool bOk = o.bSave();
    *pstrError = strTakeError();
    return bOk;
}

bool bSaveBuildReport(const QString& strPath, QString* pstrError)
{
    CJSONSidecar& o = CJSONSidecar::oInstance();
    o.Clear();
    for (int i = 0; i < 200; ++i)
        YEnvironment::oGlobal()
            .poVariable(QStringLiteral("Info"), true)
            ->SetValue(QStringLiteral("VoxelField.Key%1:=%2").arg(i).arg(i * 0.5), true, 0);
    const bool bOk = o.bWrite(strPath, true);
    *pstrError = strTakeError();
    return bOk;
}

bool bSavePerformanceCSV(const QString& strPath, QString* pstrError)
{
    QTemporaryDir oLogDir;
    YLogFile oLog(oLogDir.filePath(QStringLiteral("run.log")));
    for (int i = 0; i < 300; ++i)
        oLog.AddShaperTime(QStringLiteral("Shaper %1").arg(i), i * 7);
    // The export answers nothing; a failure is reported as the error.
    oLog.ExportPerformanceCSV(strPath);
    *pstrError = strTakeError();
    return pstrError->isEmpty();
}

// The contour mesh files: a sphere meshed through OpenVDB, as STL, OBJ and nine-digit OBJ.
template <int iFormat> bool bSaveContourMesh(const QString& strPath, QString* pstrError)
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    po->Clear(0);
    po->Sphere(TY3Vector<float>(2.0f, 2.0f, 2.0f), 1.2f, true, false);
    po->Simplify(nullptr, false);
    const auto poGrid = KvVDB::oDensityToVDB(po);
    const auto [aVertices, aTriangles] = KvVDB::oVDBToUniformMesh(poGrid);
    const bool bOk =
        iFormat == 0   ? TestSupport::bWriteUniformLevelSetMesh(poGrid, strPath, EMeshFormat::BinarySTL)
        : iFormat == 1 ? TestSupport::bWriteUniformLevelSetMesh(poGrid, strPath, EMeshFormat::OBJ)
                       : bWriteMeshFile(CMeshView(aVertices, aTriangles), strPath, EMeshFormat::OBJ, nullptr,
                                        {EOBJNumbers::Significant9});
    *pstrError = strTakeError();
    return bOk;
}

// Printer layer files of a sphere: binary CLI, ASCII CLI and EOS SLI.
template <int iFormat> bool bSaveLayerFile(const QString& strPath, QString* pstrError)
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    po->Clear(0);
    po->Sphere(TY3Vector<float>(2.0f, 2.0f, 2.0f), 1.2f, true, false);
    po->Simplify(nullptr, false);
    const TY3Vector<float> vecPlate(100, 100, 100);
    const bool bOk = iFormat == 2 ? po->bSaveToSLIFile(strPath, vecPlate, 0.1, nullptr)
                                  : po->bSaveToCLIFile(strPath, vecPlate, 0.1, nullptr, iFormat == 1);
    *pstrError = strTakeError();
    return bOk;
}

// A Photon file of a sphere with the default printer figures.
bool bSavePhoton(const QString& strPath, QString* pstrError)
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    po->Clear(0);
    po->Sphere(TY3Vector<float>(2.0f, 2.0f, 2.0f), 1.2f, true, false);
    po->Simplify(nullptr, false);
    CPhotonData oFile(strPath);
    const bool bOk = oFile.bSaveDensityField(po, nullptr, QString(), 0.1, nullptr);
    *pstrError = strTakeError();
    return bOk;
}

// A zipped print job of a text and a slice.
bool bSavePrintJob(const QString& strPath, QString* pstrError)
{
    auto poSlice = std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({-64, -64}, {64, 64}), CVoxelSize(1.0f));
    std::mt19937 oRandom(5);
    poSlice->Fill(0);
    for (int y = -64; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            poSlice->ptRow(y)[x] = (unsigned short)oRandom();
    // The plain printer of no profile: 200 mm plate, one pixel per voxel.
    CZippedFormat oJob(strPath, std::make_shared<CPrinterProfiles>(std::make_shared<CPrinter>(), nullptr));
    bool bOk = oJob.bAddTextFile(QStringLiteral("job.txt"), QStringLiteral("layers: 1"));
    bOk = oJob.bAddSlice(QStringLiteral("slice0.png"), poSlice, CDensityField::CZSlice::PF_8BIT) && bOk;
    bOk = oJob.bClose() && bOk;
    *pstrError = strTakeError();
    return bOk;
}

// In the child: the save succeeds without a limit (giving its final size); then, with the
// limit one byte below that size, a save over the earlier file fails as it should.
// Prints what it saw and, when all holds, "as expected".
[[noreturn]] void RunCutShort(const FSave& fnSave, const char* pszFile, const QByteArray& abEarlier)
{
    QTemporaryDir oDir;
    const QString strFree = oDir.filePath(QStringLiteral("free-") + QLatin1String(pszFile));
    const QString strTarget = oDir.filePath(QLatin1String(pszFile));
    QString strError;
    if (!bWriteFile(strFree, abEarlier) || !bWriteFile(strTarget, abEarlier) || !fnSave(strFree, &strError))
    {
        std::fprintf(stderr, "the save without a limit failed: %s\n", strError.toUtf8().constData());
        TestSupport::ExitRemoving(oDir, 2);
    }
    const qint64 nFinal = QFileInfo(strFree).size();
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit oLimit{rlim_t(nFinal - 1), rlim_t(nFinal - 1)};
    if (::setrlimit(RLIMIT_FSIZE, &oLimit) != 0)
        TestSupport::ExitRemoving(oDir, 3);
    const bool bSaved = fnSave(strTarget, &strError);
    const bool bKept = abReadFile(strTarget) == abEarlier;
    const QStringList astrFiles = QDir(oDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    std::fprintf(stderr, "final size %lld; saved %d; earlier file kept %d; files %s; error: %s\n",
                 (long long)nFinal, bSaved, bKept, astrFiles.join(',').toUtf8().constData(),
                 strError.toUtf8().constData());
    const bool bOk = !bSaved && bKept && strError.contains(qt_error_string(EFBIG)) && astrFiles.size() == 2 &&
                     astrFiles.contains(QFileInfo(strTarget).fileName());
    std::fprintf(stderr, "%s\n", bOk ? "as expected" : "NOT as expected");
    TestSupport::ExitRemoving(oDir, 0);
}

} // namespace

TEST(FailedSave, CutShortByTheSizeLimitKeepsTheEarlierFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct SCase
    {
        const char* pszName;
        FSave fnSave;
        const char* pszFile;
        QByteArray abEarlier;
    };
    const QByteArray abSettings = R"({"Environment": {"MaxLogsToKeep": 3}})";
    const SCase aCases[] = {
        {"archive", bSaveArchive, "a.zip", "earlier archive"},
        {"field project", bSaveFieldProject, "p.plexa", "earlier project"},
        {"settings", bSaveSettings, "Settings.json", abSettings},
        {"build report", bSaveBuildReport, "report.json", "{}"},
        {"performance CSV", bSavePerformanceCSV, "times.csv", "Shaper,Total time\n"},
        {"contour STL", bSaveContourMesh<0>, "mesh.stl", "earlier mesh"},
        {"contour OBJ", bSaveContourMesh<1>, "mesh.obj", "earlier mesh"},
        {"decimated contour OBJ", bSaveContourMesh<2>, "mesh.obj", "earlier mesh"},
        {"binary CLI", bSaveLayerFile<0>, "part.cli", "earlier layers"},
        {"ASCII CLI", bSaveLayerFile<1>, "part.cli", "earlier layers"},
        {"EOS SLI", bSaveLayerFile<2>, "part.sli", "earlier layers"},
        {"Photon", bSavePhoton, "part.photon", "earlier layers"},
        {"print job", bSavePrintJob, "job.zip", "earlier job"},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        EXPECT_EXIT(RunCutShort(c.fnSave, c.pszFile, c.abEarlier), ::testing::ExitedWithCode(0),
                    "\nas expected");
    }
}
