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

// desktopEntryPath() builds the path from this name for reading, writing and removing alike; under
// a new name, entries already written would no longer be found.
const QString entryFileName = QStringLiteral("io.github.nudora.Nudora.desktop");

// Gives an absolute path; the QCoreApplication object must exist before this is called.
QString thisProgram()
{
    return QCoreApplication::applicationFilePath();
}

QByteArray entryContents()
{
    // A single arg() call fills the text, so percent signs in the inserted path are not taken for
    // further place markers.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Nudora\n"
                          "Comment=Paint the status light in the colour of your status\n"
                          "Exec=%1\n"
                          "Icon=io.github.nudora.Nudora\n"
                          "Terminal=false\n")
        .arg(Autostart::desktopExecValue(thisProgram()))
        .toUtf8();
}

// The Exec value of the entry's [Desktop Entry] group, as written; empty when
// there is none.
QString storedExecValue(const QString &path)
{
    // A file that cannot be opened gives the same empty result as one without an Exec line.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Every group header switches the flag, so an Exec line in a later group, such as a
        // desktop action, is passed over.
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}

} // namespace

namespace Autostart {

// Two passes, which a reader undoes in reverse order: quoting first, then string escaping, which
// doubles the backslashes the quoting added. The path /opt/a$b becomes "/opt/a\$b" and then
// "/opt/a\\$b".
QString desktopExecValue(const QString &program)
{
    // The program is one quoted argument: inside the quotes '"', '`', '$' and
    // '\' are escaped with a backslash, and '%' is doubled (field codes).
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Then the value is escaped as a string value.
    QString value;
    for (const QChar c : quoted) {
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

QString desktopEntryPath()
{
    // The generic location carries no application subfolder; autostart must lie directly below the
    // config folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/") + entryFileName);
}

bool isEnabled()
{
    // Compares the escaped texts exactly, so an entry for an executable at another path counts as
    // disabled. A missing entry reads as empty, which cannot match a value that holds at least its
    // two quotes.
    return storedExecValue(desktopEntryPath()) == desktopExecValue(thisProgram());
}

// On failure error is written through without a check, so it must not be null; on success it is
// left untouched.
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
    // QSaveFile writes to a temporary file and replaces the entry only in commit(), so a failed
    // write leaves an existing entry as it was.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly) || entry.write(entryContents()) < 0 || !entry.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, entry.errorString());
        return false;
    }
    return true;
}

} // namespace Autostart
