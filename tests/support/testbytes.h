#pragma once

#include <QByteArray>
#include <QtGlobal>

// Byte forms that tests spell out on their own, apart from the code under
// test.

// The four bytes of a length prefix: the value, most significant byte first.
QByteArray bigEndian(quint32 value);

// A 65-byte report to the light: the given leading bytes (hex, spaces
// ignored), then zeros.
QByteArray lightReport(const char *leadingHex);

// The 65 bytes of the light's colour report for red, green and blue.
QByteArray lightColorReport(int red, int green, int blue);
