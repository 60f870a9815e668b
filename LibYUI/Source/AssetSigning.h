#pragma once

// The two protected containers assets come in, both signed with Ed25519 (a detached
// signature over the enciphered bytes) and enciphered with XSalsa20, the same 32-byte key
// serving as public key and cipher key:
//
//   app package        nonce (24) | signature (64) | enciphered zip archive
//   signed asset file  "KSAF" (4) | nonce (24) | signature (64) | enciphered payload
//
// The key ships with the program, so the cipher only obscures; the signature is what proves
// that a package or file comes from the holder of the secret key.

#include <QByteArray>
#include <QString>

namespace AssetSigning
{

constexpr int nKeyBytes = 32;
constexpr int nNonceBytes = 24;
constexpr int nSignatureBytes = 64;
constexpr int nPackageHeaderBytes = nNonceBytes + nSignatureBytes;       // 88
constexpr int nSignedAssetHeaderBytes = 4 + nNonceBytes + nSignatureBytes; // 92
inline const char* const szSignedAssetMagic = "KSAF";

// The deciphered zip archive of a package, or a null array when the file is too short,
// the key is not nKeyBytes long or the signature does not hold.
QByteArray abOpenPackage(const QByteArray& abFile, const QByteArray& abKey);

enum class EUnwrap
{
    ePlain,         // no magic: the contents as they are
    eUnwrapped,     // a valid signed file: its payload
    eTooShort,      // 92 bytes or fewer
    eNoKey,         // no signed-file key configured
    eBadSignature,  // the signature does not hold
    eDoubleSigned,  // the payload is itself a signed file
};
// Unwraps a signed asset file into abOut (the contents unchanged for a plain file, empty on
// any failure).
EUnwrap eUnwrapSignedAsset(const QByteArray& abFile, const QByteArray& abKey, QByteArray& abOut);

// The writers of both layouts, with a fresh random nonce. abSecretKey is a libsodium
// Ed25519 secret key (64 bytes; its public half is the key readers hold). Null when the key
// is not 64 bytes long.
QByteArray abWritePackage(const QByteArray& abZip, const QByteArray& abSecretKey);
QByteArray abWriteSignedAsset(const QByteArray& abPayload, const QByteArray& abSecretKey);

// A fresh key pair: public key (32 bytes) and secret key (64 bytes).
void MakeKeyPair(QByteArray& abPublicKey, QByteArray& abSecretKey);

} // namespace AssetSigning
