#include "status/status.h"

#include <QDataStream>
#include <QIODevice>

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

// Reads a colour. QColor's reader takes any byte as the colour's type (its
// spec) and would then hold a value outside its own enumeration, so a colour
// of an unknown type is refused before it is read.
bool readColor(QDataStream &stream, QColor &color)
{
    char type = 0;
    QIODevice *device = stream.device();
    if (stream.version() >= QDataStream::Qt_4_0 && device && device->peek(&type, 1) == 1) {
        const auto spec = static_cast<qint8>(type);
        if (spec < QColor::Invalid || spec > QColor::ExtendedRgb) {
            stream.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
    }
    stream >> color;
    return stream.status() == QDataStream::Ok;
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
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 takes the stream operators into the type's registration itself.
    qRegisterMetaTypeStreamOperators<Status>("Status");
#endif
}
