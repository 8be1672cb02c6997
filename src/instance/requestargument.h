#pragma once

#include <QString>

// The forms of the arguments that a status or colour request carries, shared
// by the command line (--status, --color), the running instance and MQTT.

// Whether a status argument is a status number, "1" to "3".
bool isStatusNumber(const QString &argument);
// Whether a colour argument is a colour written as #rrggbb.
bool isColorArgument(const QString &argument);
