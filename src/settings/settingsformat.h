#pragma once

#include <QDataStream>

class QSettings;

// settings.ini is the same file under the Qt 5 and the Qt 6 build, byte for
// byte, so that it moves between them unchanged.

// The data stream version of stored values. QSettings streams a Status
// variant at Qt_4_0 under both Qt versions: a "@Variant(" line holds the
// user-type code 127, the type name "Status" and then the status itself.
constexpr QDataStream::Version storedValueStreamVersion = QDataStream::Qt_4_0;

// Makes plain text values UTF-8, as Qt 6 always writes and reads them (Qt 5
// would otherwise escape every non-ASCII character and read bytes as
// Latin-1). Call before the settings object is first read.
void pinSettingsText(QSettings &settings);
