#pragma once

#include <QLoggingCategory>

// nudora.mqtt: the broker connection, refused logins and certificates, and
// commands that were ignored.
Q_DECLARE_LOGGING_CATEGORY(lcMqtt)
