/*
 * Checks a collector that listens to the global environment: setting the Info, Warning or Error
 * variable delivers a message to each CJSONSidecar alive at that time, the shared oInstance
 * included. Infos of the form Type.Name:=value become entries of a TypeProperties object, and
 * other texts go into the lists Info, Warnings and Errors. oReport returns the collection as JSON
 * and bWrite stores it in a file; their flag decides whether the lists and empty sections appear.
 * Messages are also written to the global log, which other tests share, so the log is searched for
 * single lines and never compared as a whole.
 */
#include "Runtime/JSONSidecar.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// Posts a message by setting a global variable on the calling thread; the sidecar is not addressed
// directly, so it must exist before this call to collect the text.
void SetMessage(const char* szVariable, const QString& strText)
{
    YEnvironment::oGlobal().poVariable(szVariable, true)->SetValue(strText, true, 0);
}

QString strSidecarLogText()
{
    QFile o(YLogFile::poGlobal()->strPath());
    return o.open(QIODevice::ReadOnly) ? QString::fromUtf8(o.readAll()) : QString();
}

// A file that cannot be opened gives an empty object without a test failure here, so callers
// notice it through the keys they expect.
QJsonObject oReadJson(const QString& strPath)
{
    QFile o(strPath);
    if (!o.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError oError;
    QJsonDocument oDocument = QJsonDocument::fromJson(o.readAll(), &oError);
    EXPECT_EQ(oError.error, QJsonParseError::NoError);
    return oDocument.object();
}

} // namespace

TEST(JSONSidecar, PropertiesInfosAndErrors)
{
    CJSONSidecar o;
    SetMessage("Info", "Mesh.Volume:= 12.5");
    SetMessage("Info", "Map.Name:=left");
    SetMessage("Info", "Part.Size:=3");
    // Blanks around the name and the value are dropped, and the 7 arrives as a number.
    SetMessage("Info", " VoxelField.Count := 7 ");
    // The split is at the first := only, so the value is 1:=2, which is no number and stays a
    // string.
    SetMessage("Info", "Lattice.Beams:=1:=2");
    const QJsonObject oReport = o.oReport(false);
    EXPECT_EQ(oReport.value("MeshProperties").toObject().value("Volume").toDouble(), 12.5);
    EXPECT_EQ(oReport.value("MapProperties").toObject().value("Name").toString(), "left");
    EXPECT_EQ(oReport.value("VoxelFieldProperties").toObject().value("Count").toDouble(), 7);
    EXPECT_EQ(oReport.value("LatticeProperties").toObject().value("Beams").toString(), "1:=2");
    EXPECT_FALSE(strSidecarLogText().contains("Mesh.Volume"));

    // The sidecar's address in the text tells these lines from those of other tests in the shared
    // log.
    const QString strMarker = QString("info %1").arg(quintptr(&o));
    SetMessage("Info", strMarker);
    SetMessage("Info", strMarker);
    SetMessage("Info", strMarker + "b");
    SetMessage("Info", strMarker);
    const QJsonArray aInfos = o.oReport(true).value("Info").toArray();
    // Four messages leave three entries: the immediate repeat is dropped, while the same text
    // after a different one is kept.
    ASSERT_EQ(aInfos.size(), 3);
    EXPECT_EQ(aInfos[2].toString(), strMarker);
    // The global sidecar logs too: count this one's lines through the prefix.
    EXPECT_GE(strSidecarLogText().count("[Info        ] " + strMarker + "\n"), 2);

    // Infos alone do not raise the error flag.
    EXPECT_FALSE(o.bHasErrors());
    SetMessage("Warning", "careful 100%");
    YSetError("broken %s");
    EXPECT_TRUE(o.bHasErrors());
    EXPECT_TRUE(CJSONSidecar::oInstance().bHasErrors());
    EXPECT_TRUE(strSidecarLogText().contains("[Error       ] broken %s\n"));
    EXPECT_TRUE(strSidecarLogText().contains("[Warning     ] careful 100%\n"));
    const QJsonObject oVerbose = o.oReport(true);
    EXPECT_EQ(oVerbose.value("Errors").toArray(), QJsonArray{"broken %s"});
    EXPECT_EQ(oVerbose.value("Warnings").toArray(), QJsonArray{"careful 100%"});

    o.Clear();
    // Clear empties the collected messages but not the flag, so an error stays known after the
    // report starts afresh.
    EXPECT_TRUE(o.bHasErrors());
    EXPECT_EQ(o.oReport(false).keys(), QStringList{"Build"});
}

TEST(JSONSidecar, ReportFile)
{
    QTemporaryDir oDir;
    CJSONSidecar o;
    const QString strPath = oDir.filePath("report.json");
    ASSERT_TRUE(o.bWrite(strPath, false));
    QJsonObject oRead = oReadJson(strPath);
    EXPECT_EQ(oRead.keys(), QStringList{"Build"});
    EXPECT_EQ(oRead.value("Build").toString(), YAppEnvironment::oGlobal().strBuildNumber());

    ASSERT_TRUE(o.bWrite(strPath, true));
    oRead = oReadJson(strPath);
    // With true every section is present even if empty; with false the same empty collection gave
    // Build alone.
    EXPECT_EQ(oRead.keys(), (QStringList{"Build", "Errors", "Info", "LatticeProperties", "MapProperties",
                                         "MeshProperties", "VoxelFieldProperties", "Warnings"}));
    for (const char* sz : {"Errors", "Info", "Warnings"})
        EXPECT_TRUE(oRead.value(sz).isArray() && oRead.value(sz).toArray().isEmpty()) << sz;

    SetMessage("Info", "Mesh.Area:=3");
    ASSERT_TRUE(o.bWrite(strPath, false));
    // The second write to the same path replaces the longer report completely, as leftover bytes
    // would fail the parse in oReadJson.
    EXPECT_EQ(oReadJson(strPath).keys(), (QStringList{"Build", "MeshProperties"}));

    // The failure is printed to standard output as well as returned, so the output is captured
    // around the call.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(o.bWrite(oDir.filePath("none/report.json"), true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Failed to open " + oDir.filePath("none/report.json").toStdString() + " for writing.\n");
    // The collection is kept.
    EXPECT_EQ(o.oReport(false).value("MeshProperties").toObject().value("Area").toDouble(), 3);
}

TEST(JSONSidecar, MessagesFromManyThreads)
{
    CJSONSidecar o;
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < 4; ++t)
        vecThreads.emplace_back(
            [t]
            {
                for (int n = 0; n < 50; ++n)
                {
                    YSetError(QString("e %1 %2").arg(t).arg(n));
                    SetMessage("Warning", QString("w %1 %2").arg(t).arg(n));
                    // The number appears in both name and value, as in Mesh.P2_7:=7, so a mixed-up
                    // pair can be recognised later.
                    SetMessage("Info", QString("Mesh.P%1_%2:=%2").arg(t).arg(n));
                }
            });
    for (auto& oThread : vecThreads)
        oThread.join();
    const QJsonObject oReport = o.oReport(true);
    // Errors are reported one at a time: every one arrives exactly once.
    QStringList astrErrors;
    for (const QJsonValue& v : oReport.value("Errors").toArray())
        astrErrors << v.toString();
    astrErrors.removeDuplicates();
    // 4 threads with 50 errors each give 200 different texts, so none was lost or overwritten by
    // another thread.
    EXPECT_EQ(astrErrors.size(), 200);
    // Warnings and infos read the variable when their message arrives, so a text set by
    // another thread in between may stand in for an earlier one; none is invented.
    const int nWarnings = oReport.value("Warnings").toArray().size();
    EXPECT_GE(nWarnings, 1);
    EXPECT_LE(nWarnings, 200);
    const QJsonObject oMesh = oReport.value("MeshProperties").toObject();
    EXPECT_GE(oMesh.size(), 1);
    EXPECT_LE(oMesh.size(), 200);
    // For the key P2_7 the part after the underscore is 7 and must equal the value; a name paired
    // with another message's value would differ.
    for (auto it = oMesh.begin(); it != oMesh.end(); ++it)
        EXPECT_EQ(it.key().section('_', 1).toDouble(), it.value().toDouble());
}
