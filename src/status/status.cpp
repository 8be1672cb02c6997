#include "status/status.h"

#include <QDataStream>

Status::Status()
    : name(QLatin1String(""))
    , color(Qt::white)
    , slackEmoji(QLatin1String(""))
{}

Status::Status(const QString &statusName, const QColor &statusColor, const QString &emoji)
    : name(statusName)
    , color(statusColor)
    , slackEmoji(emoji)
{}

const StatusArray defaultStatuses = {
    Status(QStringLiteral("Available"), QColor(Qt::green), QStringLiteral(":wave:")),
    Status(QStringLiteral("Busy"), QColor(Qt::yellow), QStringLiteral(":face_with_monocle:")),
    Status(QStringLiteral("Do Not Disturb"), QColor(Qt::red), QStringLiteral(":no_entry_sign:")),
};

QDataStream &operator<<(QDataStream &stream, const Status &status)
{
    stream << status.name << status.color << status.slackEmoji;
    return stream;
}

namespace {

// Reads a colour, refusing a colour specification that QColor does not know:
// QColor would take any byte as its specification and hold a value outside
// its own enumeration.
bool readColor(QDataStream &stream, QColor &color)
{
    if (stream.version() < QDataStream::Qt_4_0) {
        stream >> color;
        return stream.status() == QDataStream::Ok;
    }
    qint8 spec = 0;
    quint16 components[5] = {};
    stream >> spec;
    for (quint16 &component : components)
        stream >> component;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (spec < QColor::Invalid || spec > QColor::ExtendedRgb) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    // Checked: hand the same fields to QColor's own reader.
    QByteArray bytes;
    QDataStream checked(&bytes, QIODevice::WriteOnly);
    checked.setVersion(stream.version());
    checked << spec;
    for (quint16 component : components)
        checked << component;
    QDataStream reader(bytes);
    reader.setVersion(stream.version());
    reader >> color;
    return reader.status() == QDataStream::Ok;
}

} // namespace

// Reads into temporaries and assigns only a complete, well-formed status: a
// truncated or corrupt value leaves the status as it was and the stream in an
// error state.
QDataStream &operator>>(QDataStream &stream, Status &status)
{
    QString name;
    QColor color;
    QString slackEmoji;
    stream >> name;
    if (stream.status() != QDataStream::Ok || !readColor(stream, color))
        return stream;
    stream >> slackEmoji;
    if (stream.status() != QDataStream::Ok)
        return stream;
    status.name = name;
    status.color = color;
    status.slackEmoji = slackEmoji;
    return stream;
}

void registerStatusType()
{
    qRegisterMetaType<Status>("Status");
    qRegisterMetaTypeStreamOperators<Status>("Status");
}
