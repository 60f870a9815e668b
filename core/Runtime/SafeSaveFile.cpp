#include "Runtime/SafeSaveFile.h"

#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// After the rename the folder's entry must reach the disk too, or a crash can bring back
// the earlier file. Best effort: some file systems cannot sync a folder.
void SyncFolderOf(const QString& strPath)
{
    const QByteArray abFolder = QFile::encodeName(QFileInfo(strPath).absolutePath());
    const int fd = ::open(abFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

YSafeSaveFile::YSafeSaveFile(const QString& strPath) : m_strPath(strPath), m_oFile(strPath)
{
    // A target that cannot be replaced by a rename (its folder is read-only) fails the
    // save rather than being overwritten in place.
    m_oFile.setDirectWriteFallback(false);
}

YSafeSaveFile::~YSafeSaveFile()
{
    Cancel();
}

bool YSafeSaveFile::bOpen()
{
    return open(QIODevice::WriteOnly);
}

bool YSafeSaveFile::open(OpenMode eMode)
{
    if (isOpen())
    {
        Fail(QStringLiteral("the file is already open"));
        return false;
    }
    m_strError.clear();
    m_nWriteBackStart = 0;
    // Unbuffered: every write reaches the file at once and reports its own count, so no
    // bytes wait in a buffer whose late flush could fail unseen.
    if (!m_oFile.open(eMode | QIODevice::Unbuffered))
    {
        Fail(m_oFile.errorString());
        return false;
    }
    return QIODevice::open(eMode | QIODevice::Unbuffered);
}

void YSafeSaveFile::close()
{
    Cancel();
}

qint64 YSafeSaveFile::size() const
{
    return m_oFile.size();
}

bool YSafeSaveFile::seek(qint64 nPos)
{
    if (!isOpen() || !QIODevice::seek(nPos))
        return false;
    if (!m_oFile.seek(nPos))
    {
        Fail(m_oFile.errorString());
        return false;
    }
    return true;
}

qint64 YSafeSaveFile::readData(char* pData, qint64 nMaxLength)
{
    return m_oFile.read(pData, nMaxLength);
}

qint64 YSafeSaveFile::writeData(const char* pData, qint64 nLength)
{
    if (bFailed())
        return -1;
    qint64 nDone = 0;
    while (nDone < nLength)
    {
        // A short count carries no cause; the next write fails with the system's.
        const qint64 nWritten = m_oFile.write(pData + nDone, nLength - nDone);
        if (nWritten <= 0)
        {
            Fail(nWritten < 0 ? m_oFile.errorString() : QStringLiteral("the file took no more bytes"));
            return -1;
        }
        nDone += nWritten;
    }
    StartWriteBack();
    return nDone;
}

void YSafeSaveFile::StartWriteBack()
{
#ifdef __linux__
    // Whole pages below the furthest byte written; the page that holds it may still change.
    const qint64 nEnd = m_oFile.pos() & ~qint64(nWriteBackStep - 1);
    if (nEnd < m_nWriteBackStart + nWriteBackStep)
        return;
    // Only starts writing: a failure on the way is kept by the system and reported by the
    // sync in bCommit.
    ::sync_file_range(m_oFile.handle(), m_nWriteBackStart, nEnd - m_nWriteBackStart, SYNC_FILE_RANGE_WRITE);
    m_nWriteBackStart = nEnd;
#endif
}

bool YSafeSaveFile::bWrite(const char* pBytes, qint64 nLength)
{
    if (!isOpen())
    {
        Fail(QStringLiteral("the file is not open for writing"));
        return false;
    }
    return nLength == 0 || write(pBytes, nLength) == nLength;
}

bool YSafeSaveFile::bWrite(const QByteArray& abBytes)
{
    return bWrite(abBytes.constData(), abBytes.size());
}

void YSafeSaveFile::Fail(const QString& strCause)
{
    if (m_strError.isEmpty())
        m_strError = strCause.isEmpty() ? QStringLiteral("unknown write error") : strCause;
}

bool YSafeSaveFile::bCommit()
{
    if (!isOpen())
    {
        Fail(QStringLiteral("the file is not open for writing"));
        return false;
    }
    if (!bFailed() && !m_oFile.flush())
        Fail(m_oFile.errorString());
    // Delayed allocation and network file systems report a full disk only here.
    if (!bFailed() && ::fsync(m_oFile.handle()) != 0)
        Fail(qt_error_string(errno));
    if (bFailed())
    {
        Cancel();
        return false;
    }
    QIODevice::close();
    if (!m_oFile.commit())
    {
        Fail(m_oFile.errorString());
        return false;
    }
    SyncFolderOf(m_strPath);
    return true;
}

void YSafeSaveFile::Cancel()
{
    if (m_oFile.isOpen())
        m_oFile.cancelWriting();
    // Without a commit QSaveFile removes the new file and leaves the target untouched;
    // commit here only runs that removal.
    if (m_oFile.isOpen())
        m_oFile.commit();
    if (isOpen())
        QIODevice::close();
}
