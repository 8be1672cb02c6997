/*
 * Keeps logind's service name, object path and interface names as inline constants, so that every
 * file including this builds its D-Bus calls from the same strings.
 */
#pragma once

#include <QString>

// logind's names on the system bus.
namespace logind {

inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString managerPath = QStringLiteral("/org/freedesktop/login1");
inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
inline const QString userInterface = QStringLiteral("org.freedesktop.login1.User");

} // namespace logind
