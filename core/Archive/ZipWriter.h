#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QDateTime;
class YZipEntry;

// Writes a zip archive. Entries are added one at a time (bOpenEntry, bWriteEntryData,
// bCloseEntry, or bAddFile), or handed out by oAddEntry for workers to fill in parallel;
// those are written, in the order handed out, when the writer is closed.
//
// The archive is written beside its path and renamed over it only when bClose has
// finished it: an existing file at the path stays as it was until then, and stays as it
// was when the save fails.
class YZipWriter
{
public:
    YZipWriter();
    ~YZipWriter();
    YZipWriter(const YZipWriter&) = delete;
    YZipWriter& operator=(const YZipWriter&) = delete;

    // An entry opened with bOpenEntry is enciphered with the password when it is not empty.
    bool bOpen(const QString& strPath, const QString& strPassword = QString());
    bool bOpenEntry(const QString& strName, const QDateTime* poModified = nullptr);
    // Appends to the open entry.
    bool bWriteEntryData(const char* pBytes, std::uint64_t nLength);
    bool bCloseEntry();
    bool bAddFile(const QString& strName, const char* pBytes, std::uint64_t nLength,
                  const QDateTime* poModified = nullptr);

    // Callable from any thread; null when no archive is open. The entry is never
    // enciphered.
    std::shared_ptr<YZipEntry> oAddEntry(const QString& strName, const QDateTime* poModified = nullptr);

    // Writes the parallel entries and the directory and renames the archive over its
    // path. False (with YSetError) when anything could not be written; the file at the
    // path is then untouched.
    bool bClose();
    // Drops the archive being written; the file at the path stays as it was.
    void Cancel() { Abandon(); }

private:
    struct SArchive;

    bool bWriteEntry(YZipEntry& oEntry);
    void Abandon();

    std::mutex m_oLock; // guards m_vecParallel while oAddEntry runs
    std::unique_ptr<SArchive> m_poArchive;
    std::shared_ptr<YZipEntry> m_poOpenEntry;
    QString m_strPath;
    QString m_strPassword;
    std::vector<std::shared_ptr<YZipEntry>> m_vecParallel;
    bool m_bFailed = false;
};
