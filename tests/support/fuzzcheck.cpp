/*
 * Puts the name of a failed check on stderr before abort() kills the process, and silences Qt with
 * an empty handler.
 */
#include "fuzzcheck.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

void discardQtMessages()
{
    qInstallMessageHandler(discardMessage);
}
