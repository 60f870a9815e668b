#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// The traditional PKWARE stream cipher of the zip format. Debian's minizip encrypts
// unreadably and cannot decrypt, so entries with a password are enciphered here and
// handed to minizip as raw bytes.
class YZipCipher
{
public:
    // The 12-byte header that leads every enciphered entry.
    static constexpr int nHeaderSize = 12;

    explicit YZipCipher(const QByteArray& baPassword);

    void Encrypt(unsigned char* pData, std::size_t nLength);
    void Decrypt(unsigned char* pData, std::size_t nLength);

private:
    unsigned char KeyByte() const;
    void UpdateKeys(unsigned char cPlain);

    std::uint32_t m_aKeys[3];
};
