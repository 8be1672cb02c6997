#include "logcapture.h"

namespace {

QStringList &current()
{
    static QStringList lines;
    return lines;
}

QStringList &everything()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler &forward()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    current().append(message);
    everything().append(message);
    if (forward())
        forward()(type, context, message);
}

} // namespace

LogCapture::LogCapture()
{
    current().clear();
    previous = qInstallMessageHandler(capture);
    forward() = previous;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
}

QStringList LogCapture::lines() const
{
    return current();
}

bool LogCapture::contains(const QString &text) const
{
    for (const QString &line : current()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

QStringList LogCapture::allLines()
{
    return everything();
}

QStringList LogCapture::allLinesContainingAny(const QStringList &texts)
{
    QStringList found;
    for (const QString &line : everything()) {
        for (const QString &text : texts) {
            if (line.contains(text)) {
                found.append(line);
                break;
            }
        }
    }
    return found;
}
