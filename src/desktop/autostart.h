#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Starting this executable, with startArgument(), when the user logs in.
// Linux: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/io.github.nudora.Nudora.desktop (default
// ~/.config/autostart); Windows: the value "Nudora" of the per-user Run key.
namespace Autostart {

// --in-tray (launcher/commandline.h): only the tray icon shows where the
// window can be kept there.
inline QString startArgument()
{
    return QStringLiteral("--in-tray");
}

// Whether the entry exists and starts this executable, with startArgument() or,
// as written by versions before it, with no argument.
bool isEnabled();
// Writes (with startArgument()) or removes the entry. Returns false, with the
// reason in *error, when that fails; removing an entry that does not exist
// succeeds.
bool setEnabled(bool enabled, QString *error);

#ifndef Q_OS_WIN
// The Exec value that starts `program` with `arguments`, each quoted and
// escaped as desktop entries require. A program whose path holds '%' is
// started through /bin/sh, the one form GLib both loads and expands right.
QString desktopExecValue(const QString &program, const QStringList &arguments = {});
// The path of the autostart entry.
QString desktopEntryPath();
#endif

} // namespace Autostart
