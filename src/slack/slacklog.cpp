/*
 * Defines the logging category that the Slack code's warnings go through.
 */
#include "slack/slacklog.h"

Q_LOGGING_CATEGORY(lcSlack, "nudora.slack")
