/*
 * Keeps the manifest document and the archive in step: bOpen starts both, and bClose finishes the
 * document in memory before adding it to the archive. m_bOpen marks the time between, so a
 * repeated bClose does nothing.
 */
#include "Archive/ProjectFileWriter.h"

namespace Kv
{

CProjectFileWriter::CProjectFileWriter() = default;

CProjectFileWriter::~CProjectFileWriter()
{
    bClose();
}

bool CProjectFileWriter::bOpen(const QString& strPath)
{
    bClose();
    if (!m_oZip.bOpen(strPath))
        return false;
    m_baManifest.clear();
    m_oManifest.setBuffer(&m_baManifest);
    m_oManifest.open(QIODevice::WriteOnly);
    m_oXml.setDevice(&m_oManifest);
    m_oXml.setAutoFormatting(true);
    m_oXml.writeStartDocument();
    m_bOpen = true;
    return true;
}

bool CProjectFileWriter::bClose()
{
    if (!m_bOpen)
        return true;
    m_bOpen = false;
    m_oXml.writeEndDocument();
    m_oXml.setDevice(nullptr);
    m_oManifest.close();
    const bool bManifest = m_oZip.bAddFile("manifest.xml", m_baManifest.constData(), m_baManifest.size());
    // Runs even when the manifest could not be added, so the archive does not stay open.
    const bool bClosed = m_oZip.bClose();
    return bManifest && bClosed;
}

} // namespace Kv
