#pragma once

// A project file being written: a zip archive whose "manifest.xml" entry is an XML
// document that the writers of objects extend, while their bulk data goes into entries of
// the same archive. Objects that several items refer to are written once, under the
// identifier the object store gives them.
//
// The archive is built beside its path and renamed over it by bClose: a file already at
// the path stays as it was until then, and stays so when the save fails.

#include "Archive/ZipWriter.h"
#include "Memory/SharedObjectStore.h"

#include <QBuffer>
#include <QXmlStreamWriter>

namespace Kv
{

class CProjectFileWriter
{
public:
    CProjectFileWriter();
    // Closes an archive still open; its result is lost.
    ~CProjectFileWriter();
    CProjectFileWriter(const CProjectFileWriter&) = delete;
    CProjectFileWriter& operator=(const CProjectFileWriter&) = delete;

    // Starts a new archive at the path (saving one still open first) and an auto-formatted
    // manifest document in memory. False when the archive cannot be started; the writer
    // is then closed.
    bool bOpen(const QString& strPath);
    // Ends the manifest (closing the elements still open), stores it as the last entry,
    // "manifest.xml", and saves the archive. True when no archive was open.
    bool bClose();

    bool bIsOpen() const { return m_bOpen; }
    QXmlStreamWriter& oXml() { return m_oXml; }
    YZipWriter& oZip() { return m_oZip; }
    // Objects already written, by object and identifier; kept across archives until the
    // writer is destroyed.
    YSharedObjectStore& oObjectStore() { return m_oObjectStore; }

private:
    QByteArray m_baManifest;
    QBuffer m_oManifest;
    QXmlStreamWriter m_oXml;
    YZipWriter m_oZip;
    YSharedObjectStore m_oObjectStore;
    bool m_bOpen = false;
};

} // namespace Kv
