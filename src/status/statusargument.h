#pragma once

#include "status/status.h"

#include <QString>

// The status number (1 to 3) that a --status argument (or an MQTT command)
// names in `statuses`: a number "1" to "3", or a status name compared without regard to case (the
// first of equal names). 0 when it names none.
int statusNumberFor(const QString &argument, const StatusArray &statuses);
// The text that lists the names a --status argument may take, for messages;
// an argument longer than a name could reasonably be is shown cut short.
QString unknownStatusText(const QString &argument, const StatusArray &statuses);
