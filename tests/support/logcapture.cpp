/*
 * Hooks into Qt's message handling while a LogCapture lives, storing each message and passing it
 * on to the handler that was there before. The lines sit in static lists, since a message handler
 * is a plain function without an object. A new capture empties the current lists, while the one
 * for the whole process keeps growing.
 */
#include "logcapture.h"

namespace {

QStringList &current()
{
    static QStringList lines;
    return lines;
}

struct Entry {
    QtMsgType type;
    QString category;
    QString message;
};

QList<Entry> &currentEntries()
{
    static QList<Entry> entries;
    return entries;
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
    currentEntries().append(
        {type, QString::fromUtf8(context.category ? context.category : "default"), message});
    everything().append(message);
    if (forward())
        forward()(type, context, message);
}

} // namespace

LogCapture::LogCapture()
{
    current().clear();
    currentEntries().clear();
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

bool LogCapture::contains(QtMsgType type, const QString &category, const QString &text) const
{
    for (const Entry &entry : currentEntries()) {
        // One message must meet all three conditions. The category is compared whole, so "app"
        // does not find "app.net", while the text may be any part of the message.
        if (entry.type == type && entry.category == category && entry.message.contains(text))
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
                // One hit is enough: a line holding two of the texts is listed once.
                break;
            }
        }
    }
    return found;
}
