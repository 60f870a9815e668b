#pragma once

// Independent readers of the zip archives we write: runs Debian's unzip and Python's
// zipfile on them.

#include <QString>
#include <QStringList>

namespace TestSupport
{

struct SRun
{
    int iExit = -1; // -1 when the program did not finish normally
    QString strOutput;
};

// Runs the program with the arguments, standard output and error merged.
SRun RunProgram(const QString& strProgram, const QStringList& lstArgs);

// Python's zipfile: tests every entry's CRC, then prints per entry its name, the
// encryption bit, the size, a SHA-1 of the content and the time, one line each.
SRun PythonZipList(const QString& strArchive, const QString& strPassword = QString());

// The Python interpreter the tests run (the system's, with its Debian packages).
QString strPythonProgram();
// Runs the script with the arguments (sys.argv[1:]).
SRun RunPython(const QString& strScript, const QStringList& lstArgs);
// What the script printed, trimmed; "FAILED: " and its output when it did not end with 0.
QString strPythonOutput(const QString& strScript, const QStringList& lstArgs);

} // namespace TestSupport
