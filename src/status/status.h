#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

#include <array>

class QDataStream;

// One of the three statuses the user switches between: the name shown on its
// button, the colour of the light and the Slack emoji code (colons included).
struct Status {
    QString name;
    QColor color;
    QString slackEmoji;

    // Empty (not null) texts and opaque white.
    Status();
    Status(const QString &name, const QColor &color, const QString &slackEmoji);
};

using StatusArray = std::array<Status, 3>;

// The three statuses the application starts with; index 0 is status 1.
extern const StatusArray defaultStatuses;

// The stream form is the three fields back to back (name, colour, emoji code)
// in the stream's own encoding of each type. It is also the form stored in
// settings.ini, so it must not change.
QDataStream &operator<<(QDataStream &stream, const Status &status);
QDataStream &operator>>(QDataStream &stream, Status &status);

// Registers Status under the type name "Status" with both stream operators,
// so that QVariant and QSettings can store it. Must run before any status is
// read from or written to the settings file.
void registerStatusType();

Q_DECLARE_METATYPE(Status)
