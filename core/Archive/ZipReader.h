#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class YZipEntryStream;

// Reads a zip archive from a file or from memory: whole entries by name, one entry as a
// stream, and the entry names in archive order. Every entry read is checked against the
// sizes and CRC of the archive's directory; a damaged or truncated archive is reported
// with YSetError and gives false (or 0) instead of data.
//
// Entry names come back exactly as stored. A caller that joins one to a folder checks it
// with bIsSafeEntryName first.
class YZipReader
{
public:
    YZipReader();
    ~YZipReader();
    YZipReader(const YZipReader&) = delete;
    YZipReader& operator=(const YZipReader&) = delete;

    // Opens an existing archive read-only. The password deciphers enciphered entries.
    bool bOpen(const QString& strPath, const QString& strPassword = QString());
    // Reads the archive from the array, which is shared, not copied.
    bool bOpenFromMemory(const QByteArray& baArchive, const QString& strPassword = QString());

    // Opens the archive this reader reads once more in oOther (the same file, or the same
    // bytes in memory, with the same password), so that another thread can read other
    // entries at the same time; each reader serves one thread at a time.
    bool bOpenAgain(YZipReader& oOther) const;

    // Whether an archive is open and has an entry of exactly this name; reports nothing.
    bool bHasEntry(const QString& strName) const;
    // Reads the whole entry. Closes an entry opened for streaming.
    bool bReadFile(const QString& strName, QByteArray& baOut);

    // Opens the entry for streaming with nRead; it becomes the current entry.
    bool bOpenEntry(const QString& strName);
    // The number of bytes read: nCount, fewer at the end of the entry, 0 when no entry is
    // open or its data is damaged.
    std::uint32_t nRead(void* pBuffer, std::uint32_t nCount);
    void CloseEntry();

    // Iteration in archive order; past the last entry the current entry is empty.
    void FirstEntry();
    void NextEntry();
    QString strEntryName() const;

    bool bClose();

    // True when the name, joined to a folder, stays inside it: not empty, relative, no
    // ".." component, no backslash and no drive prefix.
    static bool bIsSafeEntryName(const QString& strName);

private:
    struct SArchive;

    bool bAttach(std::unique_ptr<SArchive> poArchive, const QString& strPassword);
    static bool bIndex(SArchive& oArchive, bool bHasEndRecord);
    std::unique_ptr<YZipEntryStream> poOpenStream(const QString& strName);
    void SetCurrent(int iIndex);

    std::unique_ptr<SArchive> m_poArchive;
    std::unique_ptr<YZipEntryStream> m_poStream;
    QString m_strCurrent;
    int m_iIndex = -1;
};
