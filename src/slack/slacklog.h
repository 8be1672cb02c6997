#pragma once

#include <QLoggingCategory>

// Everything Nudora logs about Slack; failures at warning level. Never a
// token, a code or a verifier.
Q_DECLARE_LOGGING_CATEGORY(lcSlack)
