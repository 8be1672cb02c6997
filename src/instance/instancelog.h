#pragma once

#include <QLoggingCategory>

// The one-instance channel and the running instance's life.
Q_DECLARE_LOGGING_CATEGORY(lcInstance)
