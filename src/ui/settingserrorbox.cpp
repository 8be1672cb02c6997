/*
 * Each failure blocks in its own box, so the next appears once the last is closed. A result other
 * than Ok or AccessError reads "Format Error".
 */
#include "ui/settingserrorbox.h"

#include <QMessageBox>

void showSettingsError(SettingsResult result)
{
    if (result == SettingsResult::Ok)
        return;
    QMessageBox box;
    box.setText(result == SettingsResult::AccessError ? QStringLiteral("Access Error")
                                                      : QStringLiteral("Format Error"));
    box.exec();
}

void showSettingsErrors(const SettingsResults &results)
{
    for (const SettingsResult result : results)
        showSettingsError(result);
}
