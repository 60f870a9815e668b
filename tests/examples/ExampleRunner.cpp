/*
 * Runs an example script in a separate process inside a throwaway folder and gathers exit code,
 * output and log into one result. oRunExample calls oRunOnce, which copies the example, starts the
 * program, waits for it, then reads its output and newest log. Copies of the result share
 * ownership of the temporary folder, so its files last until the last copy is gone.
 */
#include "ExampleRunner.h"

#include "Executors/CSharpExecutor.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace
{

constexpr int nFailureLogLines = 30;

// QFile::copy does not overwrite, so an existing target counts as a failure. The first failure
// ends the copy and leaves the files already written. Empty folders are not recreated, since only
// files are visited.
bool bCopyFolder(const QString& strFrom, const QString& strTo)
{
    QDirIterator it(strFrom, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString strFile = it.next();
        const QString strTarget = strTo + "/" + QDir(strFrom).relativeFilePath(strFile);
        if (!QDir().mkpath(QFileInfo(strTarget).absolutePath()) || !QFile::copy(strFile, strTarget))
            return false;
    }
    return true;
}

// The newest log file anywhere below the folder.
QString strNewestLog(const QString& strFolder)
{
    QString strNewest;
    QDateTime oNewest;
    QDirIterator it(strFolder, {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString strFile = it.next();
        // Strictly newer, so the first file found wins a tie.
        if (strNewest.isEmpty() || it.fileInfo().lastModified() > oNewest)
        {
            oNewest = it.fileInfo().lastModified();
            strNewest = strFile;
        }
    }
    return strNewest;
}

} // namespace

QString SExampleRun::strPath(const QString& strName) const
{
    return QDir(strScriptFolder).filePath(strName);
}

QString SExampleRun::strOut(const QString& strName) const
{
    return QDir(strOutputFolder).filePath(strName);
}

bool SExampleRun::bLoggedError() const
{
    return strLog.contains("[Error");
}

bool bProgramCanStart()
{
    return !CSharpExecutor::strFindHostLibrary().isEmpty();
}

namespace
{

// LeakSanitizer's tracer stops every thread at exit to scan them, the hosted .NET runtime's
// too; it has crashed there, after the script had finished and its log was closed, which
// fails the run with no finding about the program itself.
bool bLeakCheckerCrashed(const QString& strOutput)
{
    return strOutput.contains("Tracer caught signal") &&
           strOutput.contains("LeakSanitizer has encountered a fatal error");
}

SExampleRun oRunOnce(const QString& strFolder, const QString& strScript, int iTimeoutSeconds)
{
    SExampleRun o;
    o.poDir = std::make_shared<QTemporaryDir>();
    o.strScriptFolder = o.poDir->filePath("example");
    const QString strWork = o.poDir->filePath("work");
    // Only the last suffix is dropped: emboss-logo.kvscript gives work/out/emboss-logo.
    o.strOutputFolder = strWork + "/out/" + QFileInfo(strScript).completeBaseName();
    // When the setup fails, iExit keeps its initial -1 and both texts stay empty.
    if (!o.poDir->isValid() || !QDir().mkpath(strWork) ||
        !bCopyFolder(QString(PLEXA_EXAMPLES_DIR "/") + strFolder, o.strScriptFolder))
        return o;

    QProcess oProcess;
    QProcessEnvironment oEnvironment = QProcessEnvironment::systemEnvironment();
    oEnvironment.remove("DISPLAY");
    oEnvironment.remove("WAYLAND_DISPLAY");
    oEnvironment.insert("PLEXA_USER_ROOT", o.poDir->filePath(".user"));
    // Under the leak checker: the hosted .NET runtime lives until the process ends.
    oEnvironment.insert("LSAN_OPTIONS", oEnvironment.value("LSAN_OPTIONS") +
                                            ":print_suppressions=0:suppressions=" PLEXA_TEST_DATA_DIR
                                            "/lsan-dotnet.supp");
    oProcess.setProcessEnvironment(oEnvironment);
    // A relative out/ path in the script resolves here, beside the copied example.
    oProcess.setWorkingDirectory(strWork);
    oProcess.setProcessChannelMode(QProcess::MergedChannels);
    oProcess.start(PLEXA_PROGRAM, {"-withoutui", QDir(o.strScriptFolder).filePath(strScript), "-logpath",
                                   o.poDir->filePath("logs")});
    // Takes milliseconds, so 300 s becomes 300000. It also returns false when the program never
    // started, which therefore ends as -1 too.
    if (!oProcess.waitForFinished(iTimeoutSeconds * 1000))
    {
        oProcess.kill();
        oProcess.waitForFinished();
        o.iExit = -1;
    }
    else
        o.iExit = oProcess.exitStatus() == QProcess::NormalExit ? oProcess.exitCode() : -2;
    o.strOutput = QString::fromUtf8(oProcess.readAll());
    // Without a log the name is empty, the open fails and strLog stays empty.
    QFile oLog(strNewestLog(o.poDir->path()));
    if (oLog.open(QIODevice::ReadOnly))
        o.strLog = QString::fromUtf8(oLog.readAll());
    if (o.iExit != 0)
    {
        const QStringList astrLines = o.strLog.split('\n');
        // A log of 100 lines is cut from index 70; one of 10 lines gives -20, raised to 0, so all
        // of it is kept.
        o.strOutput += "--- the log's last lines ---\n" +
                       astrLines.mid(std::max(0, int(astrLines.size()) - nFailureLogLines)).join('\n');
    }
    return o;
}

} // namespace

SExampleRun oRunExample(const QString& strFolder, const QString& strScript, int iTimeoutSeconds)
{
    // A second run replaces this result and releases its folder; its outcome is final, even if the
    // tracer fails again.
    SExampleRun o = oRunOnce(strFolder, strScript, iTimeoutSeconds);
    // Once more, in a fresh copy, when only the leak checker's own tracer failed.
    if (o.iExit != 0 && bLeakCheckerCrashed(o.strOutput))
        o = oRunOnce(strFolder, strScript, iTimeoutSeconds);
    return o;
}
