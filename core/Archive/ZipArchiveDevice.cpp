#include "Archive/ZipArchiveDevice.h"

#include "Runtime/SafeSaveFile.h"

#include <limits>

YZipArchiveDevice::YZipArchiveDevice(YSafeSaveFile& oFile) : m_oFile(oFile)
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 YZipArchiveDevice::size() const
{
    return m_oFile.size() + m_abHeld.size();
}

bool YZipArchiveDevice::seek(qint64 nPos)
{
    if (m_bHolding)
        return nPos == pos();
    return QIODevice::seek(nPos) && m_oFile.seek(nPos);
}

void YZipArchiveDevice::Hold()
{
    m_bHolding = true;
}

QByteArray YZipArchiveDevice::abRelease()
{
    m_bHolding = false;
    QByteArray ab;
    ab.swap(m_abHeld);
    // The held bytes are not in the file yet: the position goes back to where they start,
    // and writing them moves it on again.
    QIODevice::seek(pos() - ab.size());
    return ab;
}

qint64 YZipArchiveDevice::readData(char*, qint64)
{
    return -1;
}

qint64 YZipArchiveDevice::writeData(const char* pData, qint64 nLength)
{
    if (!m_bHolding)
        return m_oFile.write(pData, nLength);
    if (nLength > qint64(std::numeric_limits<int>::max()) - m_abHeld.size())
        return -1;
    m_abHeld.append(pData, int(nLength));
    return nLength;
}
