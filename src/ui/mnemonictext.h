#pragma once

#include <QString>

// A status name as a button, action or menu shows it: "&" is a shortcut
// marker there, so it is doubled to show the name as it is.
QString mnemonicFreeText(const QString &name);
