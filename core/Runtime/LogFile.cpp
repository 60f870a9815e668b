#include "Runtime/LogFile.h"

#include "Runtime/CoreName.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int nCategoryWidth = 12;

QString strClock()
{
    const QTime t = QTime::currentTime();
    return QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
}

// True when some open file description other than ours holds a lock on the file.
bool bLockedByOther(const QString& strPath)
{
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool bLocked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return bLocked;
}

struct SFolderFile
{
    int64_t nModifiedMs;
    QString strName;
};

// The plain files of a folder (hidden ones too, no symbolic links), newest first to the
// millisecond, equal times by name: the order of a folder listing sorted by time. Listed and
// timed with the system's own calls, each file's time read once: a listing sorted by time
// reads each file's time as local time at every comparison, a look at the time zone file
// each.
std::vector<SFolderFile> aoPlainFilesNewestFirst(const QString& strFolder)
{
    std::vector<SFolderFile> ao;
    DIR* pDir =
        ::opendir(QFile::encodeName(strFolder.isEmpty() ? QStringLiteral(".") : strFolder).constData());
    if (!pDir)
        return ao;
    const int fd = ::dirfd(pDir);
    while (const dirent* p = ::readdir(pDir))
    {
        struct stat o;
        if (::fstatat(fd, p->d_name, &o, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(o.st_mode))
            continue;
        ao.push_back(
            {int64_t(o.st_mtim.tv_sec) * 1000 + o.st_mtim.tv_nsec / 1000000, QFile::decodeName(p->d_name)});
    }
    ::closedir(pDir);
    std::sort(ao.begin(), ao.end(),
              [](const SFolderFile& a, const SFolderFile& b)
              {
                  return a.nModifiedMs != b.nModifiedMs ? a.nModifiedMs > b.nModifiedMs
                                                        : a.strName.compare(b.strName) < 0;
              });
    return ao;
}

} // namespace

YLogFile::YLogFile(const QString& strPath) : YLogFile(strPath, QString(), 0) {}

YLogFile::YLogFile(const QString& strFolder, int iKeepCount)
    : YLogFile(strClaimNewLogPath(strFolder), strFolder, iKeepCount)
{
    DeleteOldLogs();
}

YLogFile::YLogFile(const QString& strPath, const QString& strSweptFolder, int iKeepCount)
    : QFile(strPath), m_strSweptFolder(strSweptFolder), m_iKeepCount(iKeepCount)
{
    std::lock_guard oLock(m_oMutex);
    OpenLocked();
    if (isOpen())
    {
        write(QString(strClock() + QStringLiteral(" [LogFile     ] Opening log file\n")).toUtf8());
        flush();
    }
}

YLogFile::~YLogFile()
{
    Close();
}

void YLogFile::OpenLocked()
{
    if (!open(QIODevice::ReadWrite))
        return;
    // Held while the file is open; other engines' sweeps skip locked logs.
    ::flock(handle(), LOCK_EX | LOCK_NB);
    if (size() == 0)
    {
        write("\xEF\xBB\xBF", 3);
        flush();
    }
    seek(size());
}

void YLogFile::Close()
{
    std::lock_guard oLock(m_oMutex);
    if (!isOpen())
        return;
    write("Closing log file.\n");
    flush();
    close();
}

// Names only have millisecond resolution: two engines started in the same millisecond would
// write into one file, and the second could not hold its lock, so another engine's retention
// sweep could delete the log under it. The file is created exclusively; a name taken already
// waits for the next millisecond.
QString YLogFile::strClaimNewLogPath(const QString& strFolder)
{
    QString strPath;
    for (int iTry = 0; iTry < 1000; ++iTry)
    {
        strPath = strFolder + QDir::separator() + strNewLogFileName();
        QFile oFile(strPath);
        if (oFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !oFile.exists())
            return strPath;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return strPath;
}

QString YLogFile::strNewLogFileName()
{
    const QDateTime o = QDateTime::currentDateTime();
    const QDate d = o.date();
    const QTime t = o.time();
    return QLatin1String(szYCoreFolderName) + QString::asprintf("_%04d-%02d-%02d_%02d-%02d-%02d-%03d.log",
                                                                d.year(), d.month(), d.day(), t.hour(),
                                                                t.minute(), t.second(), t.msec());
}

QString YLogFile::strLineText(const char* szCategory, const QString& strMessage)
{
    const QString strCategory =
        QString::fromUtf8(szCategory ? szCategory : "").left(nCategoryWidth).leftJustified(nCategoryWidth);
    return QLatin1Char('[') + strCategory + QStringLiteral("] ") + strMessage;
}

void YLogFile::Log(const char* szCategory, const char* szFormat, ...)
{
    va_list ap;
    va_start(ap, szFormat);
    const QString strMessage = QString::vasprintf(szFormat ? szFormat : "", ap);
    va_end(ap);
    LogText(szCategory, strMessage);
}

void YLogFile::LogText(const char* szCategory, const QString& strText, ESource eSource)
{
    const QString strLine = strLineText(szCategory, strText);
    // One time stamp for the observer and the file, so both show the same line.
    const QString strStamped = strClock() + QLatin1Char(' ') + strLine;
    if (FLineObserver pfn = m_pfnLineObserver.load())
        pfn(strStamped, eSource);
    if (FLoggerCallback pfn = m_pfnCallback.load())
    {
        pfn(strLine.toUtf8().constData());
        return;
    }
    WriteStamped(strStamped);
}

void YLogFile::WriteLine(const QString& strText)
{
    WriteStamped(strClock() + QLatin1Char(' ') + strText);
}

void YLogFile::WriteStamped(QString strLine)
{
    if (!strLine.endsWith(QLatin1Char('\n')))
        strLine += QLatin1Char('\n');
    const QByteArray ab = strLine.toUtf8();
    std::lock_guard oLock(m_oMutex);
    if (!isOpen())
        return;
    write(ab);
    flush();
}

void YLogFile::SetCallback(FLoggerCallback pfnCallback)
{
    m_pfnCallback = pfnCallback;
}

void YLogFile::SetLineObserver(FLineObserver pfnObserver)
{
    m_pfnLineObserver = pfnObserver;
}

void YLogFile::AddShaperTime(const QString& strShaper, int iMilliseconds)
{
    std::lock_guard oLock(m_oTableMutex);
    m_mapShaperTimes[strShaper] += iMilliseconds;
}

std::map<QString, int> YLogFile::mapShaperTimes() const
{
    std::lock_guard oLock(m_oTableMutex);
    return m_mapShaperTimes;
}

void YLogFile::ResetShaperTimes()
{
    std::lock_guard oLock(m_oTableMutex);
    m_mapShaperTimes.clear();
}

QString YLogFile::strPerformanceTable() const
{
    const std::map<QString, int> map = mapShaperTimes();
    int w = 6;
    for (const auto& [strName, iMs] : map)
        w = std::max(w, int(strName.size()));
    std::vector<std::pair<QString, int>> vecRows(map.begin(), map.end());
    std::sort(vecRows.begin(), vecRows.end(),
              [](const auto& a, const auto& b)
              {
                  if (a.second != b.second)
                      return a.second > b.second;
                  return a.first > b.first;
              });
    QString str = QStringLiteral("\n\n  ");
    str += QStringLiteral("Shaper") + QString(w - 4, QLatin1Char(' ')) + QStringLiteral(" Total time ");
    str += QStringLiteral("\n  ");
    str += QString(w + 1, QLatin1Char('-')) + QLatin1Char(' ') + QString(12, QLatin1Char('-'));
    str += QStringLiteral("\n  ");
    for (const auto& [strName, iMs] : vecRows)
    {
        const QString strMs = QString::number(iMs);
        const int nBlanks = std::max(0, int(w + 14 - strName.size() - strMs.size()));
        str += strName + QString(nBlanks, QLatin1Char(' ')) + strMs + QStringLiteral("\n  ");
    }
    return str;
}

void YLogFile::WritePerformanceTable()
{
    LogText("Performance", strPerformanceTable());
}

void YLogFile::ExportPerformanceCSV(const QString& strPath)
{
    const QString strOwn = this->strPath();
    if (QFileInfo(strPath).absoluteFilePath() == QFileInfo(strOwn).absoluteFilePath())
    {
        QString strSibling = strOwn;
        strSibling.replace(QLatin1String(".log"), QLatin1String("_Performance.csv"));
        Log("Performance", "The CSV and log file cannot have the same file name. Exporting CSV to %s",
            strSibling.toUtf8().constData());
        // A log whose name has no ".log" would still point at itself.
        if (QFileInfo(strSibling).absoluteFilePath() != QFileInfo(strOwn).absoluteFilePath())
            ExportPerformanceCSV(strSibling);
        return;
    }
    QString strCsv = QStringLiteral("Shaper,Total time\n");
    for (const auto& [strName, iMs] : mapShaperTimes())
        strCsv += strName + QLatin1Char(',') + QString::number(iMs) + QLatin1Char('\n');
    QString strError;
    {
        std::lock_guard oLock(m_oMutex);
        YSafeSaveFile oFile(strPath);
        // A path that cannot be opened gives no file and no report.
        if (!oFile.bOpen() || (oFile.bWrite(strCsv.toUtf8()) && oFile.bCommit()))
            return;
        strError = oFile.strError();
    }
    // Reported outside the log mutex: receivers of the error log.
    YSetError(QStringLiteral("Cannot write the performance CSV \"%1\": %2; the previous file is unchanged")
                  .arg(strPath, strError));
}

void YLogFile::ExportPerformanceCSVNextToLog()
{
    QString str = strPath();
    str.replace(QLatin1String(".log"), QLatin1String("_Performance.csv"));
    ExportPerformanceCSV(str);
}

QString YLogFile::strPath() const
{
    std::lock_guard oLock(m_oMutex);
    return fileName();
}

void YLogFile::MoveLocked(const QString& strNewPath)
{
    const bool bWasOpen = isOpen();
    QByteArray abContent;
    if (bWasOpen)
    {
        seek(0);
        abContent = readAll();
        close();
    }
    const QString strOld = fileName();
    // QFile::rename refuses an existing target, so no other file is ever replaced.
    if (strNewPath != strOld && QFile::rename(strOld, strNewPath))
        setFileName(strNewPath);
    if (!bWasOpen)
        return;
    OpenLocked();
    // A move that had to copy may have left an empty file: the lines come back.
    if (isOpen() && size() <= 3 && abContent.size() > 3)
    {
        resize(0);
        write(abContent);
        flush();
    }
}

void YLogFile::MoveTo(const QString& strNewPath)
{
    {
        std::lock_guard oLock(m_oMutex);
        MoveLocked(strNewPath);
    }
    Log("Info", "Log file moved to: %s", strNewPath.toUtf8().constData());
}

void YLogFile::RenameReplacing(const QString& strOld, const QString& strNew)
{
    std::lock_guard oLock(m_oMutex);
    QString strPath = fileName();
    const int n = strOld.isEmpty() ? -1 : strPath.lastIndexOf(strOld);
    if (n < 0)
        return;
    strPath.replace(n, strOld.size(), strNew);
    MoveLocked(strPath);
}

void YLogFile::OpenInViewer()
{
    const QString strFile = strPath();
    bool bOpened = false;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        bOpened = QDesktopServices::openUrl(QUrl::fromLocalFile(strFile));
    else
    {
        // Without a GUI application the desktop's handler is reached directly.
        const QString strOpener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        bOpened = !strOpener.isEmpty() && QProcess::startDetached(strOpener, {strFile});
    }
    if (!bOpened)
        Log("Warning", "No viewer could open the log file: %s", strFile.toUtf8().constData());
}

void YLogFile::DeleteOldLogs()
{
    if (!m_strSweptFolder.isEmpty())
        DeleteOldLogsIn(m_strSweptFolder, m_iKeepCount, strPath());
}

void YLogFile::DeleteOldLogsIn(const QString& strFolder, int iLimit, const QString& strKeepPath)
{
    const QDir oFolder(strFolder);
    const QString strKeep = QFileInfo(strKeepPath).absoluteFilePath();
    int iCounter = iLimit;
    for (const SFolderFile& oFile : aoPlainFilesNewestFirst(strFolder))
    {
        // Worked out from the name alone: no look at the disk.
        const QString strSuffix = QFileInfo(oFile.strName).suffix();
        const bool bLog = strSuffix == QLatin1String("log");
        if (bLog)
            --iCounter;
        if (iCounter >= 0 || !(bLog || strSuffix == QLatin1String("csv")))
            continue;
        const QString strFile = QFileInfo(oFolder, oFile.strName).absoluteFilePath();
        if (strFile == strKeep || (bLog && bLockedByOther(strFile)))
            continue;
        QFile::remove(strFile);
    }
}
