#pragma once

#include <QByteArray>
#include <QIODevice>

class YSafeSaveFile;

// The device a zip archive being written sits on, as the archive library sees it: the safe-save
// file, except that while held (Hold) the bytes written are kept back in memory instead of
// reaching the file, so that the writer can fill in fields of the archive's directory before
// it goes out (Release). Positions count the held bytes as if they were in the file.
class YZipArchiveDevice : public QIODevice
{
public:
    explicit YZipArchiveDevice(YSafeSaveFile& oFile);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    // While held only the current position can be sought.
    bool seek(qint64 nPos) override;

    // Keeps back what is written from now on.
    void Hold();
    // Stops holding back; the bytes held so far, to be written by the caller.
    QByteArray abRelease();

protected:
    qint64 readData(char* pData, qint64 nMaxLength) override;
    qint64 writeData(const char* pData, qint64 nLength) override;

private:
    YSafeSaveFile& m_oFile;
    QByteArray m_abHeld;
    bool m_bHolding = false;
};
