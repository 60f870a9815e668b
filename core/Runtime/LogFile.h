#pragma once

// The engine's one text log per run, with the shaper timing table.
//
// Locks: the log mutex serialises all file work (lines, moves, renames, the CSV export) and
// is innermost: nothing that logs or takes another engine lock runs under it. The timing
// table has its own mutex, also innermost. The logger callback runs without any lock.
//
// The running log holds an advisory lock (flock) on its file, so the retention sweep of
// any engine on the machine leaves logs that are still open alone.
//
// The log knows only its folder and how many logs to keep there; the runtime's start
// (Runtime/RuntimeStart.h) opens the process log in the environment's logs folder.

#include <QFile>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>

class YLogFile : public QFile
{
public:
    using FLoggerCallback = void (*)(const char* szLine);
    // Who logged a line: the engine itself, or an app through the flat interface.
    enum class ESource
    {
        Engine,
        App
    };
    // Sees every line as the log writes it (time, blank, text), whether it goes to the file
    // or to the logger callback: a run without a window echoes lines on the terminal with
    // it. Called on the logging thread without any lock; it must not log.
    using FLineObserver = void (*)(const QString& strLine, ESource eSource);

    // Opens (creating when needed) a log at strPath, appends to what it holds, writes the
    // opening line. A file that cannot be opened makes a log that drops every line.
    explicit YLogFile(const QString& strPath);
    // Opens a new log in strFolder under a name no other engine has taken
    // (strClaimNewLogPath), then sweeps the folder down to iKeepCount logs (DeleteOldLogs).
    YLogFile(const QString& strFolder, int iKeepCount);
    // Writes the closing line.
    ~YLogFile() override;

    // The process log: the first call starts the runtime (YStartRuntime), which opens it in
    // the logs folder of the application environment; opening runs the retention sweep,
    // once per run. Never destroyed: it writes its closing line at exit. Defined with the
    // runtime's start (RuntimeStart.cpp).
    static YLogFile* poGlobal();

    // Name of a new log file started at this local time: "PlexaCore_yyyy-MM-dd_hh-mm-ss-zzz.log".
    static QString strNewLogFileName();
    // A path in the folder under a new log name that no other engine has taken; the file is
    // created empty.
    static QString strClaimNewLogPath(const QString& strFolder);

    // Logs a printf-style message under a category (null: empty). Callers pass literal
    // formats; outside text goes through "%s" or LogText.
    void Log(const char* szCategory, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));
    // Logs a prepared text as it is ('%' has no meaning in it).
    void LogText(const char* szCategory, const QString& strText, ESource eSource = ESource::Engine);
    // "[" + category cut or padded to 12 + "] " + message.
    static QString strLineText(const char* szCategory, const QString& strMessage);

    // Time, blank, text and a line feed (unless the text ends with one), flushed at once.
    void WriteLine(const QString& strText);
    // Sets or clears (null) the logger callback; with one set, lines go only to it.
    void SetCallback(FLoggerCallback pfnCallback);
    // Sets or clears (null) the line observer.
    void SetLineObserver(FLineObserver pfnObserver);

    // The shaper timing table.
    void AddShaperTime(const QString& strShaper, int iMilliseconds);
    std::map<QString, int> mapShaperTimes() const;
    // Empties the table.
    void ResetShaperTimes();
    // The table message (rows by time, largest first) and writing it to the log.
    QString strPerformanceTable() const;
    void WritePerformanceTable();
    // The CSV "Shaper,Total time" with a line per shaper, written beside and renamed over.
    // To the log's own path it goes to the "_Performance.csv" sibling instead.
    void ExportPerformanceCSV(const QString& strPath);
    void ExportPerformanceCSVNextToLog();

    // Moves the log file keeping its lines, then logs "Log file moved to: ...".
    void MoveTo(const QString& strNewPath);
    // Renames the log: the last strOld in its path becomes strNew. Logs nothing.
    void RenameReplacing(const QString& strOld, const QString& strNew);
    // Opens the log in the desktop's default viewer; a warning when there is none.
    void OpenInViewer();

    // The retention sweep over the folder the log was opened in, with its keep-count; nothing
    // for a log opened at a path.
    void DeleteOldLogs();
    // The sweep itself: of the files in strFolder, newest first, the newest iLimit ".log"
    // files stay; ".log" and ".csv" files older than the next log go. The running log
    // (strKeepPath) and logs another process holds open are never deleted.
    static void DeleteOldLogsIn(const QString& strFolder, int iLimit, const QString& strKeepPath);

    // The current path of the log file.
    QString strPath() const;
    // Writes the closing line and closes the file; later lines are dropped.
    void Close();

private:
    YLogFile(const QString& strPath, const QString& strSweptFolder, int iKeepCount);
    // Writes a line that carries its time already (a line feed added unless it ends with one).
    void WriteStamped(QString strLine);
    void MoveLocked(const QString& strNewPath);
    void OpenLocked();

    // Serialises all file work; innermost.
    mutable std::mutex m_oMutex;
    std::atomic<FLoggerCallback> m_pfnCallback{nullptr};
    std::atomic<FLineObserver> m_pfnLineObserver{nullptr};
    // Guards m_mapShaperTimes; innermost.
    mutable std::mutex m_oTableMutex;
    std::map<QString, int> m_mapShaperTimes;
    // The folder and keep-count of the retention sweep; empty and 0 for a log opened at a path.
    const QString m_strSweptFolder;
    const int m_iKeepCount = 0;
};
