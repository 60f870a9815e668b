#pragma once

// A project file being written: a zip archive whose "manifest.xml" entry is an XML
// document that the writers of objects extend, while their bulk data goes into entries of
// the same archive.

#include "Archive/ZipWriter.h"

#include <QBuffer>
#include <QXmlStreamWriter>

namespace Kv
{

class CProjectFileWriter
{
public:
    CProjectFileWriter();
    ~CProjectFileWriter();
    CProjectFileWriter(const CProjectFileWriter&) = delete;
    CProjectFileWriter& operator=(const CProjectFileWriter&) = delete;

    // Starts a new archive at the path (closing one still open) and an auto-formatted
    // manifest document in memory.
    bool bOpen(const QString& strPath);
    // Ends the manifest, stores it as "manifest.xml" and finishes the archive. True when
    // no archive was open.
    bool bClose();

    bool bIsOpen() const { return m_bOpen; }
    QXmlStreamWriter& oXml() { return m_oXml; }
    YZipWriter& oZip() { return m_oZip; }

private:
    QByteArray m_baManifest;
    QBuffer m_oManifest;
    QXmlStreamWriter m_oXml;
    YZipWriter m_oZip;
    bool m_bOpen = false;
};

} // namespace Kv
