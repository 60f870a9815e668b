/*
 * Runs outside programs, waits for them and returns exit code and output. The Python helpers all
 * end in RunProgram and pass their script as text after -c, so no script file is written. With -c,
 * sys.argv[0] is "-c" itself and the caller's arguments start at sys.argv[1].
 */
#include "support/ZipCheck.h"

#include <QFile>
#include <QProcess>

namespace TestSupport
{

SRun RunProgram(const QString& strProgram, const QStringList& lstArgs)
{
    QProcess oProcess;
    oProcess.setProcessChannelMode(QProcess::MergedChannels);
    oProcess.start(strProgram, lstArgs);
    SRun oRun;
    // Blocks for at most 60000 ms. A program that cannot start or runs longer gives exit code -1
    // and no output; one still running is killed when oProcess is destroyed.
    if (!oProcess.waitForFinished(60000))
        return oRun;
    // After a crash exitCode() has no meaning, so -1 stands in for it.
    oRun.iExit = oProcess.exitStatus() == QProcess::NormalExit ? oProcess.exitCode() : -1;
    oRun.strOutput = QString::fromUtf8(oProcess.readAll());
    return oRun;
}

SRun PythonZipList(const QString& strArchive, const QString& strPassword)
{
    // testzip returns the name of the first bad entry or None. sys.exit with a text prints it to
    // standard error and ends with code 1, so the name reaches strOutput through the merged
    // channels.
    const QString strScript =
        QStringLiteral("import sys, zipfile, hashlib\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "if len(sys.argv) > 2: z.setpassword(sys.argv[2].encode())\n"
                       "bad = z.testzip()\n"
                       "if bad is not None: sys.exit('bad entry ' + bad)\n"
                       "for i in z.infolist():\n"
                       "    d = z.read(i.filename)\n"
                       "    print(i.filename, i.flag_bits & 1, len(d), hashlib.sha1(d).hexdigest(), "
                       "'%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)\n");
    QStringList lstArgs{QStringLiteral("-c"), strScript, strArchive};
    // An empty password adds no argument, and the script then skips setpassword because sys.argv
    // has only two entries.
    if (!strPassword.isEmpty())
        lstArgs << strPassword;
    return RunProgram(strPythonProgram(), lstArgs);
}

QString strPythonProgram()
{
    // The system's interpreter: a version manager's wrapper in PATH would cost seconds, and
    // the Debian packages the tests read files with belong to it.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

SRun RunPython(const QString& strScript, const QStringList& lstArgs)
{
    return RunProgram(strPythonProgram(), QStringList{QStringLiteral("-c"), strScript} + lstArgs);
}

QString strPythonOutput(const QString& strScript, const QStringList& lstArgs)
{
    const SRun o = RunPython(strScript, lstArgs);
    // The prefix keeps a failed run from passing for a result; a run that timed out gives the bare
    // prefix, having no output.
    return o.iExit == 0 ? o.strOutput.trimmed() : QStringLiteral("FAILED: ") + o.strOutput;
}

} // namespace TestSupport
