// Runs a script of examples/ through the PlexaCore program, headless, in a folder of its own.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

struct SExampleRun
{
    int iExit = -1;    // the program's exit code; -1 when it did not end in time, -2 on a crash
    QString strOutput; // standard output and standard error; after a failed run, the log's
                       // last lines too, so that a failing test shows why
    QString strLog;    // the program's log file
    std::shared_ptr<QTemporaryDir> poDir; // the copy of the example's folder, the working folder and the logs
    QString strScriptFolder;              // the copy of the example's folder
    QString strOutputFolder;              // out/<script name>/ under the working folder

    // A file beside the script (an input), by its path relative to the script's folder.
    QString strPath(const QString& strName) const;
    // A file the script wrote, by its name in the script's output folder.
    QString strOut(const QString& strName) const;
    // Whether the log holds an error line.
    bool bLoggedError() const;
};

// Copies examples/<strFolder> (with its input files) into a fresh temporary folder and runs
// <strScript> from another folder beside it, as a user runs an example from anywhere: the
// script finds its inputs beside itself and writes into out/<script name>/ under the working
// folder, never into the sources. The program's user folders and the log lie in the temporary
// folder too. Waits at most iTimeoutSeconds.
SExampleRun oRunExample(const QString& strFolder, const QString& strScript, int iTimeoutSeconds = 300);

// Whether the program can start here (it needs the .NET host); tests skip when it cannot.
bool bProgramCanStart();
