#pragma once

#include <QString>

#include <cstdio>

// Writes `text` to `stream` in the locale's encoding, ending it with a line
// break if it has none, and flushes. Empty text writes nothing.
void printText(std::FILE *stream, const QString &text);
