#pragma once

#include <QLoggingCategory>

// settings.ini: its reads, writes and repairs.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
