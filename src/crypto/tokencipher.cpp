#include "crypto/tokencipher.h"

#include "crypto/cipherrandom.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcCipher, "nudora.cipher")

constexpr char versionByte = 0x03;
constexpr int flagCompressed = 0x01;
constexpr int flagCrc16 = 0x02;
constexpr int flagSha1 = 0x04;
constexpr int compressionLevel = 9;
constexpr int crcSize = 2;
constexpr int sha1Size = 20;
// Version byte, flags byte and the chained random byte.
constexpr int minimumSize = 3;

// The CRC of ISO 3309 over all bytes, as qChecksum computes it.
quint16 crc16(const QByteArray &bytes)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return qChecksum(bytes, Qt::ChecksumIso3309);
#else
    return qChecksum(bytes.constData(), static_cast<uint>(bytes.size()), Qt::ChecksumIso3309);
#endif
}

QByteArray crcField(const QByteArray &payload)
{
    const quint16 crc = crc16(payload);
    QByteArray field(crcSize, '\0');
    field[0] = static_cast<char>(crc >> 8);
    field[1] = static_cast<char>(crc & 0xFF);
    return field;
}

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// Every cipher reseeds the generator from the low 16 bits of the millisecond
// clock, and every enciphering draws one byte from it.
void seedRandomGenerator()
{
    seedCipherRandom(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch() & 0xFFFF));
}

} // namespace

TokenCipher::TokenCipher()
{
    seedRandomGenerator();
}

TokenCipher::TokenCipher(quint64 cipherKey)
    : key(cipherKey)
{
    seedRandomGenerator();
    deriveKeyBytes();
}

void TokenCipher::setCipherKey(quint64 newKey)
{
    key = newKey;
    deriveKeyBytes();
}

void TokenCipher::deriveKeyBytes()
{
    keyBytes.clear();
    keyBytes.resize(8);
    for (int i = 0; i < 8; ++i)
        keyBytes[i] = static_cast<quint8>((key >> (8 * i)) & 0xFF);
}

// Enciphered form: version byte, flags byte, then the chained body (random
// byte, integrity field, payload). Each body byte is XORed with the key byte
// of its position (mod 8) and with the previous enciphered byte, so a change
// of the random byte changes every chained byte by the same value.
QByteArray TokenCipher::encipherToBytes(const QByteArray &plain)
{
    if (keyBytes.isEmpty()) {
        qCWarning(lcCipher, "No key set.");
        status = CipherNoKey;
        return QByteArray();
    }

    QByteArray payload = plain;
    int flags = 0;

    if (compressionPolicy == CompressAlways) {
        payload = qCompress(payload, compressionLevel);
        flags |= flagCompressed;
    } else if (compressionPolicy == CompressIfSmaller) {
        const QByteArray compressed = qCompress(payload, compressionLevel);
        if (compressed.size() < payload.size()) {
            payload = compressed;
            flags |= flagCompressed;
        }
    }

    QByteArray field;
    if (integrityMode == IntegrityCrc16) {
        flags |= flagCrc16;
        field = crcField(payload);
    } else if (integrityMode == IntegritySha1) {
        flags |= flagSha1;
        field = sha1(payload);
    }

    QByteArray body;
    body.reserve(1 + field.size() + payload.size());
    body.append(static_cast<char>(nextCipherRandomByte()));
    body.append(field);
    body.append(payload);

    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(body[i] ^ keyBytes[i % 8] ^ previous);
        previous = body[i];
    }

    QByteArray result;
    result.reserve(2 + body.size());
    result.append(versionByte);
    result.append(static_cast<char>(flags));
    result.append(body);
    status = CipherOk;
    return result;
}

QByteArray TokenCipher::encipherToBytes(const QString &plain)
{
    return encipherToBytes(plain.toUtf8());
}

QString TokenCipher::encipherToText(const QString &plain)
{
    return encipherToText(plain.toUtf8());
}

QString TokenCipher::encipherToText(const QByteArray &plain)
{
    return QString::fromLatin1(encipherToBytes(plain).toBase64());
}

QByteArray TokenCipher::decipherToBytes(const QByteArray &cipher)
{
    if (keyBytes.isEmpty()) {
        qCWarning(lcCipher, "No key set.");
        status = CipherNoKey;
        return QByteArray();
    }
    // Too short to hold version, flags and random byte (the empty text of an
    // absent token among them): not a cyphertext, but not worth a warning.
    if (cipher.size() < minimumSize) {
        status = CipherInvalidVersion;
        return QByteArray();
    }
    if (cipher.at(0) != versionByte) {
        qCWarning(lcCipher, "Invalid version or not a cyphertext.");
        status = CipherInvalidVersion;
        return QByteArray();
    }

    const int flags = static_cast<quint8>(cipher.at(1));
    QByteArray body = cipher.mid(2);

    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        const char enciphered = body.at(i);
        body[i] = static_cast<char>(enciphered ^ keyBytes[i % 8] ^ previous);
        previous = enciphered;
    }
    body.remove(0, 1); // the random byte

    // The flags of the input decide, not this cipher's integrity mode. CRC
    // wins when both bits are set; enciphering never sets both.
    if (flags & flagCrc16) {
        if (body.size() < crcSize) {
            status = CipherIntegrityMismatch;
            return QByteArray();
        }
        const auto stored = static_cast<quint16>((static_cast<quint8>(body.at(0)) << 8) |
                                                 static_cast<quint8>(body.at(1)));
        body.remove(0, crcSize);
        if (stored != crc16(body)) {
            status = CipherIntegrityMismatch;
            return QByteArray();
        }
    } else if (flags & flagSha1) {
        if (body.size() < sha1Size) {
            status = CipherIntegrityMismatch;
            return QByteArray();
        }
        const QByteArray stored = body.left(sha1Size);
        body.remove(0, sha1Size);
        if (stored != sha1(body)) {
            status = CipherIntegrityMismatch;
            return QByteArray();
        }
    }

    if (flags & flagCompressed)
        body = qUncompress(body);

    status = CipherOk;
    return body;
}

QByteArray TokenCipher::decipherToBytes(const QString &cipherText)
{
    return decipherToBytes(QByteArray::fromBase64(cipherText.toLatin1()));
}

QString TokenCipher::decipherToText(const QString &cipherText)
{
    return decipherToText(QByteArray::fromBase64(cipherText.toLatin1()));
}

QString TokenCipher::decipherToText(const QByteArray &cipher)
{
    const QByteArray plain = decipherToBytes(cipher);
    return QString::fromUtf8(plain.constData(), plain.size());
}
