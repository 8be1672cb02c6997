#pragma once

#include <QByteArray>
#include <QString>

// The raw lines of settings.ini's top-level keys (those before any section and
// in the section General). QSettings writes the whole file on every sync and
// writes back a value it could not read in a form of its own; these let the
// settings store put such a line back byte for byte.
namespace IniLines {

// The whole line of key, continuation lines included and its line end
// excluded, or a null array when the file has no such line.
QByteArray find(const QByteArray &file, const QString &key);

// The file with the line of key replaced by line; unchanged when the file has
// no line for key.
QByteArray replace(const QByteArray &file, const QString &key, const QByteArray &line);

} // namespace IniLines
