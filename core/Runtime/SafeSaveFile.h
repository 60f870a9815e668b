#pragma once

// The one way the engine replaces a file: "write beside, verify, rename".
//
// Writes go to a new file beside the target. Every write is checked for its full count
// (a short count is retried, so the system's own cause surfaces), and the first failure is
// kept and makes every later write fail. bCommit refuses a save that saw any failure,
// syncs the new file to disk and only then renames it over the target. A save that fails
// or is never committed removes the new file and leaves the earlier one byte for byte.
//
// The file is a random-access QIODevice, so format writers that seek back (zip archives)
// or stream (XML, JSON) write through it directly; their writes are checked the same way.
//
//     YSafeSaveFile oFile(strPath);
//     if (!oFile.bOpen() || !oFile.bWrite(abBytes) || !oFile.bCommit())
//         YSetError(... + oFile.strError());

#include <QIODevice>
#include <QSaveFile>
#include <QString>

class YSafeSaveFile : public QIODevice
{
public:
    explicit YSafeSaveFile(const QString& strPath);
    // Cancels a save that was not committed.
    ~YSafeSaveFile() override;
    YSafeSaveFile(const YSafeSaveFile&) = delete;
    YSafeSaveFile& operator=(const YSafeSaveFile&) = delete;

    const QString& strPath() const { return m_strPath; }

    // Starts the file beside the target (write-only). False with strError when it cannot.
    bool bOpen();
    // Writes all bytes or fails (and the save with it).
    bool bWrite(const char* pBytes, qint64 nLength);
    bool bWrite(const QByteArray& abBytes);

    // Marks the save failed with a cause a writer above saw (a format library's own
    // error, a count that does not add up). The first cause is kept.
    void Fail(const QString& strCause);
    bool bFailed() const { return !m_strError.isEmpty(); }
    // The cause of the first failure, in the system's words where it has some
    // ("No space left on device"); empty while nothing failed.
    const QString& strError() const { return m_strError; }

    // Syncs the new file to disk and renames it over the target. False (the target
    // untouched, the new file removed) when anything failed on the way or now.
    bool bCommit();
    // Drops the new file; the target stays as it was.
    void Cancel();

    // QIODevice: a random-access device over the new file.
    bool open(OpenMode eMode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 nPos) override;

protected:
    qint64 readData(char* pData, qint64 nMaxLength) override;
    qint64 writeData(const char* pData, qint64 nLength) override;

private:
    // Hands the pages written so far to the disk without waiting, every nWriteBackStep
    // bytes, so that bCommit's sync finds most of a large file written already.
    void StartWriteBack();
    static constexpr qint64 nWriteBackStep = 8 << 20;

    const QString m_strPath;
    QSaveFile m_oFile;
    QString m_strError;
    qint64 m_nWriteBackStart = 0; // bytes below were handed to the disk
};
