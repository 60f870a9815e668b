#pragma once

// A project file being read: its archive, its "manifest.xml" loaded into an XML reader that
// callers position on the element they read, and the objects read so far by identifier.
//
// The reader is also an asset provider: registered with the asset manager, it answers
// with the archive's entries. Its users read through oXml() and oZip() before they
// register it; from then on only oLoad touches the archive.

#include "Archive/ZipReader.h"
#include "Memory/SharedObjectStore.h"
#include "Runtime/AssetProvider.h"

#include <QXmlStreamReader>

#include <mutex>

namespace Kv
{

class CProjectFileReader : public IYAssetProvider
{
public:
    CProjectFileReader();
    ~CProjectFileReader() override;
    CProjectFileReader(const CProjectFileReader&) = delete;
    CProjectFileReader& operator=(const CProjectFileReader&) = delete;

    // Opens the archive and loads its manifest. False when the archive cannot be read or
    // has no readable "manifest.xml"; the reader is then closed with an empty manifest.
    bool bOpen(const QString& strPath);
    // The same for an archive in memory, whose bytes are shared with the caller's array,
    // not copied.
    bool bOpen(const QByteArray& baArchive);

    // The whole entry of exactly this name; empty when no archive is open or it has no
    // such entry. Safe to call from several threads at once.
    QByteArray oLoad(const QString& strName) override;

    QXmlStreamReader& oXml() { return m_oXml; }
    YZipReader& oZip() { return m_oZip; }
    const QByteArray& baManifest() const { return m_baManifest; }
    YSharedObjectStore& oObjectStore() { return m_oObjectStore; }

private:
    // Loads the manifest of the archive m_oZip has just opened (bOpened).
    bool bLoadManifest(bool bOpened);

    QByteArray m_baManifest;
    QXmlStreamReader m_oXml;
    YZipReader m_oZip;
    YSharedObjectStore m_oObjectStore;
    // Serialises the archive reads of oLoad: the zip reader keeps its position between
    // calls, and asset loads come from any thread.
    std::mutex m_oLoadMutex;
};

} // namespace Kv
