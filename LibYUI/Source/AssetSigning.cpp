/*
 * Seals byte arrays and opens them again with libsodium. abWrite lays out an optional magic, a
 * nonce, a signature and the enciphered body for both formats; bVerifyAndDecipher reads them at
 * offsets its callers pass, so both sides must agree on the sizes. The public key both checks the
 * signature and serves as the cipher key, while writing takes the secret key.
 */
#include "AssetSigning.h"

#include <sodium.h>

#include <cstring>

namespace AssetSigning
{

namespace
{

bool bSodiumReady()
{
    // sodium_init answers 0 the first time, 1 when already done and -1 on failure, so both good
    // answers pass. The static keeps the result for later calls.
    static const bool s_bReady = sodium_init() >= 0;
    return s_bReady;
}

const unsigned char* pBytes(const QByteArray& ab, int iOffset = 0)
{
    return reinterpret_cast<const unsigned char*>(ab.constData()) + iOffset;
}

unsigned char* pBytes(QByteArray& ab, int iOffset = 0)
{
    return reinterpret_cast<unsigned char*>(ab.data()) + iOffset;
}

// Verifies the signature over abFile's bytes from iBody on and deciphers them.
bool bVerifyAndDecipher(const QByteArray& abFile, int iNonce, int iSignature, int iBody, const QByteArray& abKey,
                        QByteArray& abOut)
{
    // The size check keeps the body length from going negative, which the unsigned type below
    // would turn into a huge count.
    if (!bSodiumReady() || abKey.size() != nKeyBytes || abFile.size() < iBody)
        return false;
    const unsigned long long nBody = (unsigned long long)(abFile.size() - iBody);
    if (crypto_sign_verify_detached(pBytes(abFile, iSignature), pBytes(abFile, iBody), nBody, pBytes(abKey)) != 0)
        return false;
    abOut = QByteArray(int(nBody), Qt::Uninitialized);
    // XOR with the same key stream undoes itself, so this is the call abWrite enciphers with.
    crypto_stream_xor(pBytes(abOut), pBytes(abFile, iBody), nBody, pBytes(abFile, iNonce), pBytes(abKey));
    return true;
}

// Header (magic or nothing), fresh nonce, signature over the enciphered body, body.
QByteArray abWrite(const QByteArray& abMagic, const QByteArray& abPlain, const QByteArray& abSecretKey)
{
    if (!bSodiumReady() || abSecretKey.size() != int(crypto_sign_SECRETKEYBYTES))
        return {};
    // The public half of a libsodium secret key is its last 32 bytes.
    const QByteArray abKey = abSecretKey.right(nKeyBytes);
    const int iNonce = abMagic.size();
    const int iSignature = iNonce + nNonceBytes;
    const int iBody = iSignature + nSignatureBytes;
    QByteArray ab(iBody + abPlain.size(), '\0');
    std::memcpy(ab.data(), abMagic.constData(), size_t(abMagic.size()));
    // The key stream depends on key and nonce alone; a repeated nonce would give two payloads the
    // same stream.
    randombytes_buf(pBytes(ab, iNonce), nNonceBytes);
    crypto_stream_xor(pBytes(ab, iBody), pBytes(abPlain), (unsigned long long)abPlain.size(), pBytes(ab, iNonce),
                      pBytes(abKey));
    // Must follow the enciphering, because the reader verifies the body before it deciphers it.
    crypto_sign_detached(pBytes(ab, iSignature), nullptr, pBytes(ab, iBody), (unsigned long long)abPlain.size(),
                         pBytes(abSecretKey));
    return ab;
}

} // namespace

QByteArray abOpenPackage(const QByteArray& abFile, const QByteArray& abKey)
{
    QByteArray abZip;
    if (abFile.size() < nPackageHeaderBytes ||
        !bVerifyAndDecipher(abFile, 0, nNonceBytes, nPackageHeaderBytes, abKey, abZip))
        return {};
    return abZip;
}

EUnwrap eUnwrapSignedAsset(const QByteArray& abFile, const QByteArray& abKey, QByteArray& abOut)
{
    abOut.clear();
    if (!abFile.startsWith(szSignedAssetMagic))
    {
        abOut = abFile;
        return EUnwrap::ePlain;
    }
    // An empty payload is refused too: a file of exactly the header's size counts as too short.
    if (abFile.size() <= nSignedAssetHeaderBytes)
        return EUnwrap::eTooShort;
    if (abKey.size() != nKeyBytes)
        return EUnwrap::eNoKey;
    QByteArray abPayload;
    // The nonce is read at 4, so the magic abWrite puts in front must be four bytes long.
    if (!bVerifyAndDecipher(abFile, 4, 4 + nNonceBytes, nSignedAssetHeaderBytes, abKey, abPayload))
        return EUnwrap::eBadSignature;
    if (abPayload.startsWith(szSignedAssetMagic))
        return EUnwrap::eDoubleSigned;
    abOut = abPayload;
    return EUnwrap::eUnwrapped;
}

QByteArray abWritePackage(const QByteArray& abZip, const QByteArray& abSecretKey)
{
    return abWrite(QByteArray(), abZip, abSecretKey);
}

QByteArray abWriteSignedAsset(const QByteArray& abPayload, const QByteArray& abSecretKey)
{
    return abWrite(QByteArray(szSignedAssetMagic), abPayload, abSecretKey);
}

void MakeKeyPair(QByteArray& abPublicKey, QByteArray& abSecretKey)
{
    // Sized beforehand, because libsodium writes both keys straight into these buffers.
    abPublicKey = QByteArray(int(crypto_sign_PUBLICKEYBYTES), '\0');
    abSecretKey = QByteArray(int(crypto_sign_SECRETKEYBYTES), '\0');
    if (bSodiumReady())
        crypto_sign_keypair(pBytes(abPublicKey), pBytes(abSecretKey));
}

} // namespace AssetSigning
