#include "crypto/tokencipher.h"

#include "crypto/cipherrandom.h"

#include "logcapture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Every byte differs, so a wrong key byte order shows in the output.
constexpr quint64 testKey = 0x0123456789ABCDEFull;
constexpr quint8 testKeyByte0 = 0xEF;

quint8 keyByte(quint64 key, int index)
{
    return static_cast<quint8>(key >> (8 * index));
}

// The random byte of an enciphered array: the first chained byte is the
// random byte XOR key byte 0 (nothing precedes it in the chain).
quint8 randomByteOf(const QByteArray &enciphered, quint64 key)
{
    return static_cast<quint8>(static_cast<quint8>(enciphered.at(2)) ^ keyByte(key, 0));
}

// CRC-16 of ISO 3309 (X.25): reflected polynomial 0x1021, initial value and
// final XOR 0xFFFF. Written bit by bit, independently of qChecksum.
quint16 referenceCrc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0x8408)
                            : static_cast<quint16>(crc >> 1);
    }
    return static_cast<quint16>(crc ^ 0xFFFF);
}

// An encoder written from the format description, to compare the cipher's
// bytes with.
QByteArray referenceEncipher(quint64 key, quint8 random, const QByteArray &plain,
                             TokenCipher::CompressionPolicy policy, TokenCipher::IntegrityMode mode)
{
    QByteArray payload = plain;
    quint8 flags = 0;
    const QByteArray compressed = qCompress(plain, 9);
    if (policy == TokenCipher::CompressAlways ||
        (policy == TokenCipher::CompressIfSmaller && compressed.size() < plain.size())) {
        payload = compressed;
        flags |= 0x01;
    }

    QByteArray field;
    if (mode == TokenCipher::IntegrityCrc16) {
        flags |= 0x02;
        const quint16 crc = referenceCrc16(payload);
        field.append(static_cast<char>(crc >> 8));
        field.append(static_cast<char>(crc & 0xFF));
    } else if (mode == TokenCipher::IntegritySha1) {
        flags |= 0x04;
        field = QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
    }

    const QByteArray body = QByteArray(1, static_cast<char>(random)) + field + payload;
    QByteArray out;
    out.append(static_cast<char>(0x03));
    out.append(static_cast<char>(flags));
    quint8 previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        const quint8 chained = static_cast<quint8>(body.at(i)) ^ keyByte(key, i % 8) ^ previous;
        out.append(static_cast<char>(chained));
        previous = chained;
    }
    return out;
}

// Every chained byte (offset 2 on) XORed with one value: what another random
// byte does to an enciphered array.
QByteArray withChainedBytesXored(QByteArray bytes, quint8 value)
{
    for (int i = 2; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<quint8>(bytes.at(i)) ^ value);
    return bytes;
}

const QByteArray shortToken("xoxp-1234567890");

QByteArray repetitiveText()
{
    return QByteArray("Do Not Disturb ").repeated(40);
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

// Bytes that do not compress, from a fixed linear congruential sequence.
QByteArray noiseBytes(int size)
{
    QByteArray bytes(size, '\0');
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

uint firstRandomByteForSeed(uint seed)
{
    seedCipherRandom(seed);
    return nextCipherRandomByte();
}

void seedGenerator(uint seed)
{
    seedCipherRandom(seed);
}

} // namespace

Q_DECLARE_METATYPE(TokenCipher::CompressionPolicy)
Q_DECLARE_METATYPE(TokenCipher::IntegrityMode)

class TestTokenCipher : public QObject
{
    Q_OBJECT

private slots:
    void referenceCrcMatchesIso3309CheckValue()
    {
        // The published check value of CRC-16/X-25 (ISO 3309).
        QCOMPARE(referenceCrc16("123456789"), quint16(0x906E));
    }

    void enumerationValues()
    {
        QCOMPARE(int(TokenCipher::CompressIfSmaller), 0);
        QCOMPARE(int(TokenCipher::CompressAlways), 1);
        QCOMPARE(int(TokenCipher::CompressNever), 2);
        QCOMPARE(int(TokenCipher::IntegrityNone), 0);
        QCOMPARE(int(TokenCipher::IntegrityCrc16), 1);
        QCOMPARE(int(TokenCipher::IntegritySha1), 2);
        QCOMPARE(int(TokenCipher::CipherOk), 0);
        QCOMPARE(int(TokenCipher::CipherNoKey), 1);
        QCOMPARE(int(TokenCipher::CipherInvalidVersion), 2);
        QCOMPARE(int(TokenCipher::CipherIntegrityMismatch), 3);
    }

    void encipherMatchesReference_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<TokenCipher::CompressionPolicy>("policy");
        QTest::addColumn<TokenCipher::IntegrityMode>("mode");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("size"); // -1: compressed, size left to zlib

        const auto ifSmaller = TokenCipher::CompressIfSmaller;
        const auto crc = TokenCipher::IntegrityCrc16;
        const int n = shortToken.size();
        QTest::newRow("empty") << QByteArray() << ifSmaller << crc << 0x02 << 5;
        QTest::newRow("short token") << shortToken << ifSmaller << crc << 0x02 << n + 5;
        QTest::newRow("long repetitive") << repetitiveText() << ifSmaller << crc << 0x03 << -1;
        QTest::newRow("noise") << noiseBytes(300) << ifSmaller << crc << 0x02 << 305;
        QTest::newRow("compress always")
            << shortToken << TokenCipher::CompressAlways << crc << 0x03 << -1;
        QTest::newRow("compress never") << repetitiveText() << TokenCipher::CompressNever << crc
                                        << 0x02 << repetitiveText().size() + 5;
        QTest::newRow("sha1") << shortToken << ifSmaller << TokenCipher::IntegritySha1 << 0x04
                              << n + 23;
        QTest::newRow("sha1 compressed")
            << repetitiveText() << ifSmaller << TokenCipher::IntegritySha1 << 0x05 << -1;
        QTest::newRow("no integrity")
            << shortToken << ifSmaller << TokenCipher::IntegrityNone << 0x00 << n + 3;
    }

    void encipherMatchesReference()
    {
        QFETCH(QByteArray, plain);
        QFETCH(TokenCipher::CompressionPolicy, policy);
        QFETCH(TokenCipher::IntegrityMode, mode);
        QFETCH(int, flags);
        QFETCH(int, size);

        TokenCipher cipher(testKey);
        cipher.setCompressionPolicy(policy);
        cipher.setIntegrityMode(mode);
        const QByteArray out = cipher.encipherToBytes(plain);

        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherOk);
        QVERIFY(out.size() >= 3);
        QCOMPARE(out.at(0), char(0x03));
        QCOMPARE(int(static_cast<quint8>(out.at(1))), flags);
        if (size >= 0)
            QCOMPARE(out.size(), size);
        QCOMPARE(out, referenceEncipher(testKey, randomByteOf(out, testKey), plain, policy, mode));
    }

    // A short text that compression does not shorten: n + 5 bytes, in
    // 4 * ceil((n + 5) / 3) base64 characters.
    void shortTextForm_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("one character") << QStringLiteral("x");
        QTest::newRow("two characters") << QStringLiteral("xo");
        QTest::newRow("short token") << QString::fromLatin1(shortToken);
        QTest::newRow("token-like, 40 characters")
            << QStringLiteral("xoxp-4096-8192-16384-a1b2c3d4e5f6a7b8c9d");
        QTest::newRow("non-ASCII") << QStringLiteral("caf\u00e9 \u2615");
    }

    void shortTextForm()
    {
        QFETCH(QString, plain);
        const QByteArray utf8 = plain.toUtf8();
        const int n = utf8.size();
        QVERIFY2(qCompress(utf8, 9).size() >= n, "pick a text that does not compress");

        TokenCipher cipher(testKey);
        const QString text = cipher.encipherToText(plain);
        QCOMPARE(text.size(), 4 * ((n + 5 + 2) / 3));

        const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
        QCOMPARE(bytes.size(), n + 5);
        QCOMPARE(bytes.at(1), char(0x02));
        QCOMPARE(bytes,
                 referenceEncipher(testKey, randomByteOf(bytes, testKey), utf8,
                                   TokenCipher::CompressIfSmaller, TokenCipher::IntegrityCrc16));
        // Standard alphabet, "=" padding, no line breaks.
        QCOMPARE(text, QString::fromLatin1(bytes.toBase64()));

        TokenCipher reader(testKey);
        QCOMPARE(reader.decipherToText(text), plain);
        QCOMPARE(reader.lastStatus(), TokenCipher::CipherOk);
    }

    // A compressed form of exactly the plain size is not kept.
    void equalSizeStaysPlain()
    {
        const QByteArray pattern = QByteArray("Busy ").repeated(40);
        QByteArray plain;
        for (int n = 1; n <= pattern.size() && plain.isEmpty(); ++n) {
            if (qCompress(pattern.left(n), 9).size() == n)
                plain = pattern.left(n);
        }
        QVERIFY2(!plain.isEmpty(), "no prefix compresses to its own size");

        TokenCipher cipher(testKey);
        const QByteArray out = cipher.encipherToBytes(plain);
        QCOMPARE(out.at(1), char(0x02));
        QCOMPARE(out.size(), plain.size() + 5);
        QCOMPARE(TokenCipher(testKey).decipherToBytes(out), plain);
    }

    // Bytes written out literally, for random byte 0x00 (another random byte
    // XORs every chained byte with itself), so that a change of the format
    // cannot slip through in the cipher and the reference encoder alike.
    void goldenEncipher_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("goldenHex");
        QTest::newRow("empty") << QByteArray() << QByteArray("0302ef2289");
        QTest::newRow("short token")
            << shortToken << QByteArray("0302eff7d6272f12416db34cd4693b485c65b34e");
    }

    void goldenEncipher()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, goldenHex);
        TokenCipher cipher(testKey);
        const QByteArray out = cipher.encipherToBytes(plain);
        const quint8 random = static_cast<quint8>(static_cast<quint8>(out.at(2)) ^ testKeyByte0);
        QCOMPARE(out.toHex(),
                 withChainedBytesXored(QByteArray::fromHex(goldenHex), random).toHex());
    }

    void goldenDecipher_data()
    {
        QTest::addColumn<QString>("cipherText");
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QStringLiteral("AwLvIok=") << QString();
        QTest::newRow("short token, random 0x5a")
            << QStringLiteral("AwK1rYx9dUgbN+kWjjNhEgY/6RQ=") << QString::fromLatin1(shortToken);
        QTest::newRow("compressed")
            << QStringLiteral("AwPvRbM6XRhDOg+x0w2aFBhI19NU873VvO9wHKA+WbXF7Qs=")
            << QStringLiteral("Do Not Disturb ").repeated(8);
        QTest::newRow("sha1") << QStringLiteral("AwSYiS7JT7EscVHbD9Eht/kPYoqFHe7Tn+Z5mUGgptI=")
                              << QStringLiteral("xoxp-sha1");
        QTest::newRow("no integrity, UTF-8")
            << QStringLiteral("AwDuQIplwS0uzbri") << QStringLiteral("caf\u00e9 \u2615");
    }

    void goldenDecipher()
    {
        QFETCH(QString, cipherText);
        QFETCH(QString, plain);
        TokenCipher cipher(testKey);
        QCOMPARE(cipher.decipherToText(cipherText), plain);
        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherOk);
        QCOMPARE(cipher.decipherToBytes(cipherText), plain.toUtf8());
        QCOMPARE(cipher.decipherToBytes(QByteArray::fromBase64(cipherText.toLatin1())),
                 plain.toUtf8());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<TokenCipher::CompressionPolicy>("policy");
        QTest::addColumn<TokenCipher::IntegrityMode>("mode");

        const QList<QPair<const char *, QByteArray>> texts = {
            {"empty", QByteArray()},
            {"one byte", QByteArray("x")},
            {"nul byte", QByteArray(1, '\0')},
            {"short token", shortToken},
            {"all byte values", allByteValues()},
            {"noise 20000", noiseBytes(20000)},
            {"repetitive 100000", QByteArray("0123456789abcdef").repeated(6250)},
        };
        const QList<QPair<const char *, TokenCipher::CompressionPolicy>> policies = {
            {"if smaller", TokenCipher::CompressIfSmaller},
            {"always", TokenCipher::CompressAlways},
            {"never", TokenCipher::CompressNever},
        };
        const QList<QPair<const char *, TokenCipher::IntegrityMode>> modes = {
            {"crc16", TokenCipher::IntegrityCrc16},
            {"sha1", TokenCipher::IntegritySha1},
            {"none", TokenCipher::IntegrityNone},
        };
        for (const auto &text : texts) {
            for (const auto &policy : policies) {
                for (const auto &mode : modes) {
                    QTest::addRow("%s, %s, %s", text.first, policy.first, mode.first)
                        << text.second << policy.second << mode.second;
                }
            }
        }
    }

    // The reader keeps its default settings: deciphering follows the flags
    // of its input.
    void roundTrip()
    {
        QFETCH(QByteArray, plain);
        QFETCH(TokenCipher::CompressionPolicy, policy);
        QFETCH(TokenCipher::IntegrityMode, mode);

        TokenCipher writer(testKey);
        writer.setCompressionPolicy(policy);
        writer.setIntegrityMode(mode);
        TokenCipher reader(testKey);

        const QByteArray bytes = writer.encipherToBytes(plain);
        QCOMPARE(reader.decipherToBytes(bytes), plain);
        QCOMPARE(reader.lastStatus(), TokenCipher::CipherOk);

        const QString text = writer.encipherToText(plain);
        QCOMPARE(reader.decipherToBytes(text), plain);
        QCOMPARE(reader.lastStatus(), TokenCipher::CipherOk);
    }

    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("token") << QStringLiteral("xoxp-1234-5678-abcdef");
        QTest::newRow("non-ASCII") << QStringLiteral("gr\u00fc\u00dfe \U0001F44B");
        QTest::newRow("embedded NUL") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        QTest::newRow("long") << QStringLiteral("Busy ").repeated(500);
    }

    void textRoundTrip()
    {
        QFETCH(QString, plain);
        const QString text = TokenCipher(testKey).encipherToText(plain);
        QCOMPARE(TokenCipher(testKey).decipherToText(text), plain);
        const QByteArray bytes = TokenCipher(testKey).encipherToBytes(plain);
        QCOMPARE(TokenCipher(testKey).decipherToText(bytes), plain);
    }

    // One changed chained byte changes the plain byte at its position and the
    // next by the same value. The integrity field catches that everywhere but
    // where the change hits both the last CRC byte and the first payload byte
    // (offset 4 with a CRC), which a CRC cannot always tell from a valid pair.
    void tamperedByteFailsIntegrity_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<TokenCipher::IntegrityMode>("mode");
        QTest::addColumn<int>("uncheckedOffset");
        QTest::newRow("crc, empty") << QByteArray() << TokenCipher::IntegrityCrc16 << 4;
        QTest::newRow("crc, short token") << shortToken << TokenCipher::IntegrityCrc16 << 4;
        QTest::newRow("crc, compressed") << repetitiveText() << TokenCipher::IntegrityCrc16 << 4;
        QTest::newRow("sha1, short token") << shortToken << TokenCipher::IntegritySha1 << -1;
    }

    void tamperedByteFailsIntegrity()
    {
        QFETCH(QByteArray, plain);
        QFETCH(TokenCipher::IntegrityMode, mode);
        QFETCH(int, uncheckedOffset);

        TokenCipher writer(testKey);
        writer.setIntegrityMode(mode);
        const QByteArray bytes = writer.encipherToBytes(plain);
        TokenCipher reader(testKey);
        LogCapture log;
        for (int offset = 2; offset < bytes.size(); ++offset) {
            if (offset == uncheckedOffset)
                continue;
            for (quint8 delta : {quint8(0x01), quint8(0x5A), quint8(0x80), quint8(0xFF)}) {
                QByteArray tampered = bytes;
                tampered[offset] =
                    static_cast<char>(static_cast<quint8>(tampered.at(offset)) ^ delta);
                const QByteArray result = reader.decipherToBytes(tampered);
                if (!result.isNull() || reader.lastStatus() != TokenCipher::CipherIntegrityMismatch)
                    QFAIL(qPrintable(QStringLiteral("offset %1, delta %2 not caught")
                                         .arg(offset)
                                         .arg(int(delta))));
            }
        }
        QVERIFY(log.lines().isEmpty());
    }

    void wrongVersionByte_data()
    {
        QTest::addColumn<quint8>("version");
        QTest::newRow("0x00") << quint8(0x00);
        QTest::newRow("0x02") << quint8(0x02);
        QTest::newRow("0x04") << quint8(0x04);
        QTest::newRow("0x83") << quint8(0x83);
    }

    void wrongVersionByte()
    {
        QFETCH(quint8, version);
        TokenCipher cipher(testKey);
        QByteArray bytes = cipher.encipherToBytes(shortToken);
        bytes[0] = static_cast<char>(version);
        QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
        QVERIFY(cipher.decipherToBytes(bytes).isNull());
        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherInvalidVersion);
        QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
        QVERIFY(cipher.decipherToText(QString::fromLatin1(bytes.toBase64())).isEmpty());
    }

    // The deciphered bytes differ from the stored ones by the XOR of the two
    // keys, whatever the random byte, so these outcomes are fixed.
    void otherKeyDoesNotGiveTokenBack_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<quint64>("otherKey");
        QTest::newRow("key byte 0 differs") << shortToken << (testKey ^ 0x01);
        QTest::newRow("key byte 1 differs") << shortToken << (testKey ^ 0x0100);
        QTest::newRow("key byte 7 differs") << shortToken << (testKey ^ 0x8000000000000000ull);
        QTest::newRow("zero key") << shortToken << quint64(0);
        QTest::newRow("bytes reversed") << shortToken << quint64(0xEFCDAB8967452301ull);
        QTest::newRow("compressed, other key")
            << repetitiveText() << quint64(0x1122334455667788ull);
    }

    void otherKeyDoesNotGiveTokenBack()
    {
        QFETCH(QByteArray, plain);
        QFETCH(quint64, otherKey);
        const QString text = TokenCipher(testKey).encipherToText(plain);
        TokenCipher reader(otherKey);
        QVERIFY(reader.decipherToBytes(text) != plain);
        QCOMPARE(reader.lastStatus(), TokenCipher::CipherIntegrityMismatch);
    }

    void shortOrMalformedInputGivesEmptyResult_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("version only") << QByteArray("\x03", 1);
        QTest::newRow("version and flags") << QByteArray("\x03\x02", 2);
    }

    void shortOrMalformedInputGivesEmptyResult()
    {
        QFETCH(QByteArray, bytes);
        TokenCipher cipher(testKey);
        LogCapture log;
        QVERIFY(cipher.decipherToBytes(bytes).isNull());
        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherInvalidVersion);
        QVERIFY(cipher.decipherToText(QString::fromLatin1(bytes.toBase64())).isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    void nonBase64TextGivesEmptyResult_data()
    {
        QTest::addColumn<QString>("text");
        // Decoding skips what is not base64; prose leaves letters that decode
        // to bytes without the version byte.
        QTest::addColumn<bool>("versionWarning");
        QTest::newRow("punctuation") << QStringLiteral("!!!!@@@@") << false;
        QTest::newRow("prose") << QStringLiteral("not a cyphertext at all") << true;
        QTest::newRow("non-Latin-1") << QStringLiteral("\u20ac\u20ac\u20ac\u20ac\u2615") << false;
        QTest::newRow("control characters") << QStringLiteral("\u0001\u0002\u0003\n\t") << false;
    }

    void nonBase64TextGivesEmptyResult()
    {
        QFETCH(QString, text);
        QFETCH(bool, versionWarning);
        if (versionWarning) {
            QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
            QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
        }
        TokenCipher cipher(testKey);
        LogCapture log;
        QVERIFY(cipher.decipherToText(text).isEmpty());
        QVERIFY(cipher.lastStatus() != TokenCipher::CipherOk);
        QVERIFY(cipher.decipherToBytes(text).isNull());
        QCOMPARE(log.lines().size(), versionWarning ? 2 : 0);
    }

    void integrityFieldTooShort_data()
    {
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("crc flag, nothing after the random byte") << quint8(0x02) << QByteArray();
        QTest::newRow("crc flag, one byte after the random byte")
            << quint8(0x02) << QByteArray("a");
        QTest::newRow("sha1 flag, 19 bytes after the random byte")
            << quint8(0x04) << QByteArray(19, 'a');
    }

    // An array without an integrity field, relabelled as carrying one.
    void integrityFieldTooShort()
    {
        QFETCH(quint8, flags);
        QFETCH(QByteArray, plain);
        TokenCipher cipher(testKey);
        cipher.setIntegrityMode(TokenCipher::IntegrityNone);
        cipher.setCompressionPolicy(TokenCipher::CompressNever);
        QByteArray bytes = cipher.encipherToBytes(plain);
        bytes[1] = static_cast<char>(flags);
        QVERIFY(cipher.decipherToBytes(bytes).isNull());
        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherIntegrityMismatch);
    }

    void flagBitsBeyondTheFormat_data()
    {
        QTest::addColumn<TokenCipher::IntegrityMode>("mode");
        QTest::addColumn<quint8>("extraFlags");
        QTest::newRow("crc with sha1 bit: crc wins") << TokenCipher::IntegrityCrc16 << quint8(0x04);
        QTest::newRow("crc with bits 3 to 7") << TokenCipher::IntegrityCrc16 << quint8(0xF8);
        QTest::newRow("sha1 with bits 3 to 7") << TokenCipher::IntegritySha1 << quint8(0xF8);
    }

    void flagBitsBeyondTheFormat()
    {
        QFETCH(TokenCipher::IntegrityMode, mode);
        QFETCH(quint8, extraFlags);
        TokenCipher cipher(testKey);
        cipher.setIntegrityMode(mode);
        QByteArray bytes = cipher.encipherToBytes(shortToken);
        bytes[1] = static_cast<char>(static_cast<quint8>(bytes.at(1)) | extraFlags);
        QCOMPARE(cipher.decipherToBytes(bytes), shortToken);
        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherOk);
    }

    void compressedPayloadThatDoesNotDecompress()
    {
        TokenCipher cipher(testKey);
        cipher.setCompressionPolicy(TokenCipher::CompressNever);
        QByteArray bytes = cipher.encipherToBytes(QByteArray("\x00\x00\x00\x10garbage!", 12));
        bytes[1] = static_cast<char>(static_cast<quint8>(bytes.at(1)) | 0x01);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^qUncompress")));
        QVERIFY(cipher.decipherToBytes(bytes).isEmpty());
        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherOk);
    }

    void noKeyFailsBothWays()
    {
        TokenCipher cipher;
        QTest::ignoreMessage(QtWarningMsg, "No key set.");
        QVERIFY(cipher.encipherToBytes(shortToken).isNull());
        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherNoKey);

        const QByteArray valid = TokenCipher(testKey).encipherToBytes(shortToken);
        QVERIFY(!valid.isEmpty());
        TokenCipher other;
        QTest::ignoreMessage(QtWarningMsg, "No key set.");
        QVERIFY(other.decipherToBytes(valid).isNull());
        QCOMPARE(other.lastStatus(), TokenCipher::CipherNoKey);

        QTest::ignoreMessage(QtWarningMsg, "No key set.");
        QVERIFY(other.encipherToText(QString::fromLatin1(shortToken)).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "No key set.");
        QVERIFY(other.decipherToText(QString::fromLatin1(valid.toBase64())).isEmpty());
        // Even the empty text: without a key nothing is deciphered.
        QTest::ignoreMessage(QtWarningMsg, "No key set.");
        QVERIFY(other.decipherToText(QString()).isEmpty());

        other.setCipherKey(testKey);
        QCOMPARE(other.decipherToBytes(valid), shortToken);
        QCOMPARE(other.lastStatus(), TokenCipher::CipherOk);

        QTest::ignoreMessage(QtWarningMsg, "No key set.");
        TokenCipher late;
        QVERIFY(late.encipherToBytes(shortToken).isNull());
        late.setCipherKey(testKey);
        QVERIFY(!late.encipherToBytes(shortToken).isEmpty());
        QCOMPARE(late.lastStatus(), TokenCipher::CipherOk);
    }

    void zeroKeyIsAKey()
    {
        TokenCipher cipher(0);
        const QByteArray bytes = cipher.encipherToBytes(shortToken);
        QCOMPARE(cipher.lastStatus(), TokenCipher::CipherOk);
        QCOMPARE(bytes,
                 referenceEncipher(0, randomByteOf(bytes, 0), shortToken,
                                   TokenCipher::CompressIfSmaller, TokenCipher::IntegrityCrc16));
        TokenCipher keyless;
        keyless.setCipherKey(0);
        QCOMPARE(keyless.decipherToBytes(bytes), shortToken);
        QCOMPARE(keyless.lastStatus(), TokenCipher::CipherOk);
    }

    void twoEncipheringsDifferByTheRandomBytes()
    {
        TokenCipher cipher(testKey);
        const QByteArray first = cipher.encipherToBytes(repetitiveText());
        QByteArray second;
        // The next draws give another random byte within a few tries.
        for (int tries = 0; tries < 64; ++tries) {
            second = cipher.encipherToBytes(repetitiveText());
            if (second.at(2) != first.at(2))
                break;
        }
        QCOMPARE(second.size(), first.size());
        const quint8 difference = randomByteOf(first, testKey) ^ randomByteOf(second, testKey);
        QVERIFY(difference != 0);
        QCOMPARE(second, withChainedBytesXored(first, difference));

        TokenCipher reader(testKey);
        QCOMPARE(reader.decipherToBytes(first), repetitiveText());
        QCOMPARE(reader.decipherToBytes(second), repetitiveText());
    }

    void emptyTextDeciphersQuietly()
    {
        TokenCipher cipher(testKey);
        LogCapture log;
        QCOMPARE(cipher.decipherToText(QString()), QString());
        QCOMPARE(cipher.decipherToText(QStringLiteral("")), QString());
        QVERIFY(cipher.decipherToBytes(QString()).isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    // Both constructors seed the generator with the low 16 bits of the
    // millisecond clock, so the first random byte is one that a seed taken
    // during construction gives.
    void constructorsSeedFromTheClock_data()
    {
        QTest::addColumn<bool>("withKey");
        QTest::newRow("key constructor") << true;
        QTest::newRow("default constructor and setCipherKey") << false;
    }

    void constructorsSeedFromTheClock()
    {
        QFETCH(bool, withKey);
        seedGenerator(777);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        TokenCipher cipher = withKey ? TokenCipher(testKey) : TokenCipher();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        if (!withKey)
            cipher.setCipherKey(testKey);
        const uint random = randomByteOf(cipher.encipherToBytes(shortToken), testKey);

        QList<uint> expected;
        for (qint64 ms = qMin(before, after); ms <= qMax(before, after); ++ms)
            expected.append(firstRandomByteForSeed(static_cast<uint>(ms & 0xFFFF)));
        QVERIFY2(expected.contains(random), qPrintable(QString::number(random)));
    }

    void setCipherKeyDoesNotReseed()
    {
        TokenCipher cipher;
        const uint expected = firstRandomByteForSeed(4242);
        seedGenerator(4242);
        cipher.setCipherKey(testKey);
        QCOMPARE(uint(randomByteOf(cipher.encipherToBytes(shortToken), testKey)), expected);
    }
};

QTEST_GUILESS_MAIN(TestTokenCipher)
#include "tst_tokencipher.moc"
