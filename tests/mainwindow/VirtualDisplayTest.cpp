// The launcher that gives a test program, or a run of the program, an X server of its own:
// runs started at once get servers of their own, only the run's own clients may connect,
// and the program's exit status and the server's end follow the run.

#include "support/FileBytes.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// One launcher run of a shell command that records its display and authority file, the
// geometry its client sees, then waits for a "stop" file and ends with status 3.
class CLauncherRun
{
public:
    CLauncherRun(const QString& strDir, const QStringList& astrScreen)
        : m_strDir(strDir)
    {
        m_oProcess.setWorkingDirectory(strDir);
        m_oProcess.start(PLEXA_VIRTUAL_DISPLAY,
                         astrScreen + QStringList{"bash", "-c",
                                                  "xdotool getdisplaygeometry > geometry; "
                                                  "echo \"$XAUTHORITY\" > authority; echo \"$DISPLAY\" > display; "
                                                  "until [ -e stop ]; do sleep 0.05; done; exit 3"});
    }
    ~CLauncherRun()
    {
        if (m_oProcess.state() != QProcess::NotRunning)
        {
            m_oProcess.kill();
            m_oProcess.waitForFinished(10000);
        }
    }
    bool bReady()
    {
        return QTest::qWaitFor([&] { return QFileInfo(m_strDir + "/display").size() > 0; }, 30000);
    }
    QString strRead(const char* szName) const
    {
        return QString::fromUtf8(TestSupport::abReadFile(m_strDir + '/' + szName)).trimmed();
    }
    int iStop()
    {
        QFile(m_strDir + "/stop").open(QIODevice::WriteOnly);
        if (!m_oProcess.waitForFinished(30000))
            return -1;
        return m_oProcess.exitStatus() == QProcess::NormalExit ? m_oProcess.exitCode() : -2;
    }

private:
    QString m_strDir;
    QProcess m_oProcess;
};

// Whether xdotool reaches the display with that authority file.
bool bClientConnects(const QString& strDisplay, const QString& strAuthority)
{
    QProcess oClient;
    QProcessEnvironment oEnvironment = QProcessEnvironment::systemEnvironment();
    oEnvironment.insert("DISPLAY", strDisplay);
    oEnvironment.insert("XAUTHORITY", strAuthority);
    oClient.setProcessEnvironment(oEnvironment);
    oClient.start("xdotool", {"getdisplaygeometry"});
    return oClient.waitForFinished(30000) && oClient.exitStatus() == QProcess::NormalExit && oClient.exitCode() == 0;
}

} // namespace

TEST(VirtualDisplay, RunsAtOnceGetServersOfTheirOwnThatOnlyTheirClientsReach)
{
    for (const char* sz : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(sz).isEmpty())
            GTEST_SKIP() << sz << " is not installed";
    QTemporaryDir oDirA, oDirB;
    ASSERT_TRUE(oDirA.isValid() && oDirB.isValid());
    CLauncherRun oRunA(oDirA.path(), {});
    CLauncherRun oRunB(oDirB.path(), {"--screen", "640x480x24"});
    ASSERT_TRUE(oRunA.bReady() && oRunB.bReady());

    const QString strDisplayA = oRunA.strRead("display");
    const QString strDisplayB = oRunB.strRead("display");
    EXPECT_NE(strDisplayA, strDisplayB);
    EXPECT_EQ(oRunA.strRead("geometry"), "1280 1024");
    EXPECT_EQ(oRunB.strRead("geometry"), "640 480");

    // A client with the run's authority file connects; one without it, or with the other
    // run's, is refused.
    const QString strAuthorityA = oRunA.strRead("authority");
    EXPECT_TRUE(bClientConnects(strDisplayA, strAuthorityA));
    EXPECT_FALSE(bClientConnects(strDisplayA, "/dev/null"));
    EXPECT_FALSE(bClientConnects(strDisplayA, oRunB.strRead("authority")));

    // The program's status is the launcher's; its server and authority file end with it.
    EXPECT_EQ(oRunA.iStop(), 3);
    EXPECT_FALSE(QFileInfo::exists(strAuthorityA));
    EXPECT_FALSE(bClientConnects(strDisplayA, oRunB.strRead("authority")));
    EXPECT_EQ(oRunB.iStop(), 3);
}
