/*
 * Sets the UTF-8 codec on Qt 5 and does nothing on Qt 6, which has no such setter.
 */
#include "settings/settingsformat.h"

#include <QSettings>

void pinSettingsText(QSettings &settings)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#else
    Q_UNUSED(settings)
#endif
}
