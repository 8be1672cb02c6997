/*
 * Builds expected byte sequences by hand for tests to compare with.
 */
#include "testbytes.h"

#include <QDataStream>
#include <QIODevice>

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes integers big-endian by default, so 258 gives 00 00 01 02.
    out << value;
    return bytes;
}

QByteArray lightReport(const char *leadingHex)
{
    QByteArray bytes = QByteArray::fromHex(leadingHex);
    // Three leading bytes, for instance, are followed by 62 zeros.
    bytes.append(QByteArray(65 - bytes.size(), '\0'));
    return bytes;
}

QByteArray lightColorReport(int red, int green, int blue)
{
    QByteArray bytes(65, '\0');
    bytes[1] = 0x0A;
    bytes[2] = 0x04;
    bytes[6] = static_cast<char>(blue);
    bytes[7] = static_cast<char>(green);
    bytes[8] = static_cast<char>(red);
    return bytes;
}
