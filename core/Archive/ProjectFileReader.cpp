#include "Archive/ProjectFileReader.h"

namespace Kv
{

CProjectFileReader::CProjectFileReader() = default;
CProjectFileReader::~CProjectFileReader() = default;

bool CProjectFileReader::bOpen(const QString& strPath)
{
    m_oXml.clear();
    m_baManifest.clear();
    if (!m_oZip.bOpen(strPath))
        return false;
    if (!m_oZip.bReadFile("manifest.xml", m_baManifest))
    {
        m_oZip.bClose();
        return false;
    }
    m_oXml.addData(m_baManifest);
    return true;
}

} // namespace Kv
