#pragma once

// A project file being read: its archive, and its "manifest.xml" loaded into an XML
// reader that callers position on the element they read.

#include "Archive/ZipReader.h"

#include <QXmlStreamReader>

namespace Kv
{

class CProjectFileReader
{
public:
    CProjectFileReader();
    ~CProjectFileReader();
    CProjectFileReader(const CProjectFileReader&) = delete;
    CProjectFileReader& operator=(const CProjectFileReader&) = delete;

    // Opens the archive and loads its manifest; false when either fails.
    bool bOpen(const QString& strPath);

    QXmlStreamReader& oXml() { return m_oXml; }
    YZipReader& oZip() { return m_oZip; }

private:
    QByteArray m_baManifest;
    QXmlStreamReader m_oXml;
    YZipReader m_oZip;
};

} // namespace Kv
