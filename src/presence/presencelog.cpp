/*
 * Defines the logging category under which the presence code writes its messages.
 */
#include "presence/presencelog.h"

Q_LOGGING_CATEGORY(lcPresence, "nudora.presence")
