#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The reversible cipher that turns the Slack token into the text stored in
// settings.ini and back. Keyed by a 64-bit number; the payload is compressed
// when that makes it shorter, guarded by a CRC-16 (or SHA-1) field, preceded
// by one random byte and chained byte by byte with the key bytes and the
// previous output byte. The byte form is fixed: tokens stored by one build
// must be read by the next.
//
// Enciphered form:
//   offset 0   version byte 0x03
//   offset 1   flags: 0x01 compressed, 0x02 CRC-16 field, 0x04 SHA-1 field
//   offset 2   chained body: random byte, integrity field (0, 2 or 20 bytes),
//              payload (plain, or qCompress level 9)
class TokenCipher
{
public:
    enum CompressionPolicy { CompressIfSmaller = 0, CompressAlways = 1, CompressNever = 2 };
    enum IntegrityMode { IntegrityNone = 0, IntegrityCrc16 = 1, IntegritySha1 = 2 };
    enum CipherStatus {
        CipherOk = 0,
        CipherNoKey = 1,
        CipherInvalidVersion = 2,
        CipherIntegrityMismatch = 3
    };

    // A cipher without a key: every operation fails with "No key set.".
    TokenCipher();
    explicit TokenCipher(quint64 key);

    void setCipherKey(quint64 key);
    void setCompressionPolicy(CompressionPolicy policy) { compressionPolicy = policy; }
    void setIntegrityMode(IntegrityMode mode) { integrityMode = mode; }
    CipherStatus lastStatus() const { return status; }

    QByteArray encipherToBytes(const QByteArray &plain);
    QByteArray encipherToBytes(const QString &plain);
    QString encipherToText(const QString &plain);
    QString encipherToText(const QByteArray &plain);

    // A failed operation returns a null array (an empty text from the text
    // forms) and records why in lastStatus(). Input shorter than three bytes,
    // such as the empty text, fails quietly with CipherInvalidVersion.
    // Deciphering follows the flags of its input, whatever this cipher's
    // compression policy and integrity mode.
    QByteArray decipherToBytes(const QByteArray &cipher);
    QByteArray decipherToBytes(const QString &cipherText);
    QString decipherToText(const QString &cipherText);
    QString decipherToText(const QByteArray &cipher);

private:
    void deriveKeyBytes();

    quint64 key = 0;
    QVector<quint8> keyBytes;
    CompressionPolicy compressionPolicy = CompressIfSmaller;
    IntegrityMode integrityMode = IntegrityCrc16;
    CipherStatus status = CipherOk;
};
