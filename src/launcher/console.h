#pragma once

#include <QString>

#include <cstdio>

// Writes `text` to `stream` in the locale's encoding, ending it with a line
// break if it has none, and flushes. Empty text writes nothing.
void printText(std::FILE *stream, const QString &text);

// On Windows a GUI program starts with no console: when the program was
// started from one, stdout and stderr are pointed at it, each unless it was
// redirected already (to a file or a pipe). Elsewhere it does nothing. Call it
// first thing in main().
void attachParentConsole();
