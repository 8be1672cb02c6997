#pragma once

#include "status/status.h"

#include <QByteArray>
#include <QColor>
#include <QString>

// A command received on <prefix>/set, read as `nudora --status` and
// `nudora --color` read their arguments: a status number "1" to "3", a
// status name in any case (the first of equal names), or a colour
// "#rrggbb". Nothing is trimmed.
struct MqttCommand {
    enum class Kind {
        Invalid, // why() says what was wrong; nothing is to be done
        Status,  // choose status `number`
        Color,   // pick `color`
    };
    Kind kind = Kind::Invalid;
    int number = 0;
    QColor color;
    // For Invalid: why, for the log (never holds the payload).
    QString problem;
};

// The longest payload read as a command.
constexpr int maxMqttCommandBytes = 256;

// Reads a payload of any bytes: longer than maxMqttCommandBytes or not
// UTF-8 is Invalid without a look at the text.
MqttCommand parseMqttCommand(const QByteArray &payload, const StatusArray &statuses);

// Whether `bytes` are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isWellFormedUtf8(const QByteArray &bytes);
