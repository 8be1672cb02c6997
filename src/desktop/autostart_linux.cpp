// The XDG autostart entry (freedesktop.org Desktop Application Autostart and
// Desktop Entry specifications).

#include "desktop/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

const QString entryFileName = QStringLiteral("io.github.nudora.Nudora.desktop");

QString thisProgram()
{
    return QCoreApplication::applicationFilePath();
}

QByteArray entryContents()
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Nudora\n"
                          "Comment=Paint the status light in the colour of your status\n"
                          "Exec=%1\n"
                          "Icon=io.github.nudora.Nudora\n"
                          "Terminal=false\n")
        .arg(Autostart::desktopExecValue(thisProgram(), {Autostart::startArgument()}))
        .toUtf8();
}

// The Exec value of the entry's [Desktop Entry] group, as written; empty when
// there is none.
QString storedExecValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}

// One argument of an Exec value: in double quotes, with '"', '`', '$' and '\\'
// escaped by a backslash, and '%' doubled (a literal percent sign, not a field
// code).
QString quotedArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return quoted + QLatin1Char('"');
}

// A value of type string as the entry holds it; its escapes are undone before
// the Exec quoting is read.
QString escapedString(const QString &text)
{
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            value += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            value += QLatin1String("\\r");
        else
            value += c;
    }
    return value;
}

} // namespace

namespace Autostart {

QString desktopExecValue(const QString &program, const QStringList &arguments)
{
    QString exec = quotedArgument(program);
    for (const QString &argument : arguments)
        exec += QLatin1Char(' ') + quotedArgument(argument);
    // GLib looks the program of an entry up before it expands the field
    // codes, finds no folder "100%%" and refuses the entry; a shell, which it
    // finds, starts the program instead (as "$0", a word nothing expands,
    // with the arguments as "$@"). Without arguments the script is the one
    // earlier versions wrote, so that their entries still count.
    if (program.contains(QLatin1Char('%'))) {
        const QString script = arguments.isEmpty() ? QStringLiteral("exec \"$0\"")
                                                   : QStringLiteral("exec \"$0\" \"$@\"");
        exec = QStringLiteral("/bin/sh -c ") + quotedArgument(script) + QLatin1Char(' ') + exec;
    }
    return escapedString(exec);
}

QString desktopEntryPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/") + entryFileName);
}

bool isEnabled()
{
    const QString stored = storedExecValue(desktopEntryPath());
    return stored == desktopExecValue(thisProgram(), {startArgument()}) ||
           stored == desktopExecValue(thisProgram());
}

bool setEnabled(bool enabled, QString *error)
{
    const QString path = desktopEntryPath();
    if (!enabled) {
        QFile entry(path);
        if (!entry.exists() || entry.remove())
            return true;
        *error = QStringLiteral("Cannot remove %1: %2").arg(path, entry.errorString());
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the folder %1").arg(folder);
        return false;
    }
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly) || entry.write(entryContents()) < 0 || !entry.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, entry.errorString());
        return false;
    }
    return true;
}

} // namespace Autostart
