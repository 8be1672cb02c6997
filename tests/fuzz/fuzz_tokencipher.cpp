// libFuzzer target over the token cipher. Each input is read twice: as the
// enciphered byte form (the deciphering core) and as stored text (the base64
// wrapper). Nothing may crash or trip a sanitizer, a failed deciphering must
// give an empty result, and whatever deciphers successfully must encipher and
// decipher back to itself.
//
// The seed corpus in tests/fuzz/corpus/tokencipher is enciphered under
// fuzzKey, so that the fuzzer starts from inputs that pass the checks.

#include "fuzzcheck.h"
#include "crypto/tokencipher.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

constexpr quint64 fuzzKey = 0x0123456789ABCDEFull;

void checkBytes(const QByteArray &input)
{
    TokenCipher cipher(fuzzKey);
    const QByteArray plain = cipher.decipherToBytes(input);
    if (cipher.lastStatus() != TokenCipher::CipherOk) {
        require(plain.isNull(), "failed deciphering gave bytes");
        return;
    }

    // With the application's settings, and with the settings picked by the
    // last input byte.
    TokenCipher writer(fuzzKey);
    TokenCipher reader(fuzzKey);
    require(reader.decipherToBytes(writer.encipherToBytes(plain)) == plain,
            "round trip with the default settings changed the bytes");
    require(reader.lastStatus() == TokenCipher::CipherOk, "round trip failed");

    const int choice = static_cast<quint8>(input.at(input.size() - 1));
    writer.setCompressionPolicy(static_cast<TokenCipher::CompressionPolicy>(choice % 3));
    writer.setIntegrityMode(static_cast<TokenCipher::IntegrityMode>(choice / 3 % 3));
    require(reader.decipherToBytes(writer.encipherToBytes(plain)) == plain,
            "round trip with chosen settings changed the bytes");
    require(reader.lastStatus() == TokenCipher::CipherOk, "round trip failed");
}

void checkText(const QString &input)
{
    TokenCipher cipher(fuzzKey);
    const QString plain = cipher.decipherToText(input);
    if (cipher.lastStatus() != TokenCipher::CipherOk) {
        require(plain.isEmpty(), "failed deciphering gave text");
        return;
    }
    TokenCipher writer(fuzzKey);
    TokenCipher reader(fuzzKey);
    require(reader.decipherToText(writer.encipherToText(plain)) == plain,
            "text round trip changed the text");
    require(reader.lastStatus() == TokenCipher::CipherOk, "text round trip failed");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    discardQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    checkBytes(input);
    checkText(QString::fromLatin1(input));
    return 0;
}
