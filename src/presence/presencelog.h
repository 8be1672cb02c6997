#pragma once

#include <QLoggingCategory>

// Calls, screen lock and sleep: what the desktop tells about the user.
Q_DECLARE_LOGGING_CATEGORY(lcPresence)
