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

QDataStream &operator>>(QDataStream &stream, Status &status)
{
    stream >> status.name >> status.color >> status.slackEmoji;
    return stream;
}

void registerStatusType()
{
    qRegisterMetaType<Status>("Status");
    qRegisterMetaTypeStreamOperators<Status>("Status");
}
