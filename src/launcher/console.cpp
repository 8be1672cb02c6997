#include "launcher/console.h"

void printText(std::FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stream);
    std::fflush(stream);
}

#ifndef Q_OS_WIN
void attachParentConsole()
{
    // The streams a program is started with are its console already.
}
#endif
