#pragma once

#include "Memory/DefaultInitAllocator.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// One entry of a YZipWriter's archive while it is being filled. Its data is deflated as
// it arrives (each bSetData call appends) and held compressed until the writer puts the
// entry into the archive as raw deflate data. Entries handed out by YZipWriter::oAddEntry
// are filled on any thread, each by one thread at a time, without a lock.
class YZipEntry
{
public:
    ~YZipEntry();
    YZipEntry(const YZipEntry&) = delete;
    YZipEntry& operator=(const YZipEntry&) = delete;

    // Compresses the bytes and appends them to the entry; the bytes need not outlive
    // the call. False (with YSetError) when the entry was already written to its archive
    // or compression failed.
    bool bSetData(const char* pBytes, std::uint64_t nLength);

    // Makes room at once for the compressed form of nInputBytes more bytes of input, so
    // that an entry whose length is known is not grown and moved step by step. Only a
    // hint: when the room cannot be had the entry grows as it would without it.
    void Reserve(std::uint64_t nInputBytes);

private:
    friend class YZipWriter;
    struct SDeflate;

    YZipEntry(const QString& strName, std::uint32_t nDosTime, const QByteArray& baPassword);

    // Starts the deflate stream unless it runs; false (with YSetError) when it cannot.
    bool bStart();
    bool bDeflate(const char* pBytes, std::uint64_t nLength);
    // Ends the deflate stream; afterwards the entry takes no more data.
    bool bFinish();
    // Takes no more data and lets go of what it holds.
    void Retire();

    QString m_strName;
    std::uint32_t m_nDosTime;
    QByteArray m_baPassword; // enciphered with the traditional PKWARE cipher when not empty
    std::unique_ptr<SDeflate> m_poDeflate;
    // Grows without clearing the new room: deflate writes every byte before it is used.
    std::vector<unsigned char, Kv::CDefaultInitAllocator<unsigned char>> m_vecCompressed; // m_nCompressed bytes in use until finished
    std::size_t m_nCompressed = 0;
    std::uint32_t m_nCrc = 0;
    std::uint64_t m_nSize = 0;
    bool m_bFinished = false;
    bool m_bFailed = false;
};
