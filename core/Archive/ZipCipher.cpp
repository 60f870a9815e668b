/*
 * Enciphers and deciphers bytes in place with three running keys, stirred first by the password
 * and then by each plain byte. The keys carry over between calls, so one object serves one stream,
 * in order and in one direction.
 */
#include "Archive/ZipCipher.h"

#include <zlib.h>

namespace
{
// One table step without the inversions of zlib's crc32(), which therefore cannot replace it.
std::uint32_t Crc32Byte(std::uint32_t nCrc, unsigned char c)
{
    static const z_crc_t* const pTable = get_crc_table();
    return pTable[(nCrc ^ c) & 0xFFu] ^ (nCrc >> 8);
}
} // namespace

YZipCipher::YZipCipher(const QByteArray& baPassword) : m_aKeys{0x12345678u, 0x23456789u, 0x34567890u}
{
    for (char c : baPassword)
        UpdateKeys(static_cast<unsigned char>(c));
}

unsigned char YZipCipher::KeyByte() const
{
    // A third key of 0x34567890 gives n = 0x7892 and the key byte 0xAB.
    const std::uint32_t n = (m_aKeys[2] | 2u) & 0xFFFFu;
    return static_cast<unsigned char>((n * (n ^ 1u)) >> 8);
}

void YZipCipher::UpdateKeys(unsigned char cPlain)
{
    m_aKeys[0] = Crc32Byte(m_aKeys[0], cPlain);
    m_aKeys[1] = (m_aKeys[1] + (m_aKeys[0] & 0xFFu)) * 134775813u + 1u;
    m_aKeys[2] = Crc32Byte(m_aKeys[2], static_cast<unsigned char>(m_aKeys[1] >> 24));
}

void YZipCipher::Encrypt(unsigned char* pData, std::size_t nLength)
{
    for (std::size_t i = 0; i < nLength; ++i)
    {
        // Saved before the overwrite, because the keys advance on the plain byte.
        const unsigned char cPlain = pData[i];
        pData[i] = cPlain ^ KeyByte();
        UpdateKeys(cPlain);
    }
}

void YZipCipher::Decrypt(unsigned char* pData, std::size_t nLength)
{
    for (std::size_t i = 0; i < nLength; ++i)
    {
        const unsigned char cPlain = pData[i] ^ KeyByte();
        pData[i] = cPlain;
        UpdateKeys(cPlain);
    }
}
