#pragma once

#include <QLoggingCategory>

// The light and its device events; failures are logged at warning level.
Q_DECLARE_LOGGING_CATEGORY(lcLight)
