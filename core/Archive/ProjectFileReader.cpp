#include "Archive/ProjectFileReader.h"

namespace Kv
{

CProjectFileReader::CProjectFileReader() = default;

CProjectFileReader::~CProjectFileReader()
{
    m_oZip.bClose();
    m_baManifest.clear();
}

bool CProjectFileReader::bOpen(const QString& strPath)
{
    return bLoadManifest(m_oZip.bOpen(strPath));
}

bool CProjectFileReader::bOpen(const QByteArray& baArchive)
{
    return bLoadManifest(m_oZip.bOpenFromMemory(baArchive));
}

bool CProjectFileReader::bLoadManifest(bool bOpened)
{
    m_oXml.clear();
    m_baManifest.clear();
    if (!bOpened)
        return false;
    if (!m_oZip.bReadFile(QStringLiteral("manifest.xml"), m_baManifest))
    {
        m_baManifest.clear();
        m_oZip.bClose();
        return false;
    }
    m_oXml.addData(m_baManifest);
    return true;
}

QByteArray CProjectFileReader::oLoad(const QString& strName)
{
    std::lock_guard oLock(m_oLoadMutex);
    QByteArray ab;
    // Asking first keeps a name the archive lacks from being reported as an error: the
    // asset manager asks every provider for every asset.
    if (!m_oZip.bHasEntry(strName) || !m_oZip.bReadFile(strName, ab))
        return {};
    return ab;
}

} // namespace Kv
