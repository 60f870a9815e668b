#pragma once

#include "Archive/ZipCipher.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include <minizip/unzip.h>

class QIODevice;

// Decodes the current entry of a minizip archive: takes its raw bytes from minizip,
// deciphers them when the entry is enciphered, inflates them, and checks the result
// against the sizes and CRC of the archive's directory. Every failure is reported with
// YSetError once and leaves the stream failed.
class YZipEntryStream
{
public:
    // poDevice, when given, is the archive's own device: the entry's stored bytes are read
    // from it directly instead of through minizip, which copies them a byte at a time.
    YZipEntryStream(unzFile pUnz, const QString& strName, const QString& strArchive,
                    QIODevice* poDevice = nullptr);
    ~YZipEntryStream();
    YZipEntryStream(const YZipEntryStream&) = delete;
    YZipEntryStream& operator=(const YZipEntryStream&) = delete;

    // Opens minizip's current entry. The archive's byte count bounds what the entry's
    // header may claim.
    bool bOpen(std::uint64_t nArchiveSize, const QByteArray& baPassword);

    std::uint64_t nSize() const { return m_oInfo.uncompressed_size; }

    // Reads up to nCount bytes; fewer only at the end of the entry. -1 on damage.
    std::int64_t nRead(char* pBuffer, std::uint64_t nCount);

private:
    bool bFail(const QString& strWhat);
    bool bRefill();
    bool bCheckEnd();

    unzFile m_pUnz;
    QIODevice* m_poDevice = nullptr;
    std::uint64_t m_nRawPos = 0; // where the next stored byte lies in the device
    QString m_strName;
    QString m_strArchive;
    unz_file_info64 m_oInfo{};
    bool m_bOpen = false;
    bool m_bFailed = false;
    bool m_bDeflated = false;
    bool m_bInflating = false;
    bool m_bStreamEnded = false;
    bool m_bChecked = false;
    std::optional<YZipCipher> m_oCipher;
    z_stream m_oInflate{};
    std::vector<unsigned char> m_vecInput;
    std::size_t m_nInputPos = 0;
    std::size_t m_nInputEnd = 0;
    std::uint64_t m_nRawLeft = 0; // raw bytes minizip has not handed over yet
    std::uint64_t m_nProduced = 0;
    std::uint32_t m_nCrc = 0;
};
