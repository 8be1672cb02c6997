#pragma once

#include "settings/settingsstore.h"

// The user's view of a failed settings write: a modal message box without a
// parent, "Access Error" or "Format Error", with the standard OK button. The
// caller's code goes on once the user has closed it. Nothing is shown for
// SettingsResult::Ok.
void showSettingsError(SettingsResult result);
// One box for each failed result, in order.
void showSettingsErrors(const SettingsResults &results);
