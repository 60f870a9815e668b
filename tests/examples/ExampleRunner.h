// Runs a script of examples/ through the PlexaCore program, headless, in a folder of its own.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

struct SExampleRun
{
    int iExit = -1;     // the program's exit code; -1 when it did not end in time, -2 on a crash
    QString strOutput;  // standard output and standard error; after a failed run, the log's
                        // last lines too, so that a failing test shows why
    QString strLog;     // the program's log file
    std::shared_ptr<QTemporaryDir> poDir; // the copy of the example's folder the script ran in

    // A file the script wrote or read, by its path relative to the script's folder.
    QString strPath(const QString& strName) const;
    // Whether the log holds an error line.
    bool bLoggedError() const;
};

// Copies examples/<strFolder> (with its input files) into a fresh temporary folder and runs
// <strScript> there: relative paths in the script land in that copy, never in the sources.
// The program's user folders lie inside the copy too. Waits at most iTimeoutSeconds.
SExampleRun oRunExample(const QString& strFolder, const QString& strScript, int iTimeoutSeconds = 300);

// Whether the program can start here (it needs the .NET host); tests skip when it cannot.
bool bProgramCanStart();
