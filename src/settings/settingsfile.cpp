#include "settings/settingsfile.h"

#include "buildconfig.h"
#include "settings/settingslog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString &directoryOverride()
{
    static QString directory;
    return directory;
}

#ifdef Q_OS_UNIX
constexpr QFile::Permissions privatePermissions = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions groupAndOthers = QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::WriteOther | QFile::ExeOther;

// Creates folder and its missing parents, each open to its owner only; leaves
// existing folders as they are.
void createPrivateFolders(const QString &folder)
{
    QStringList missing;
    for (QDir dir(folder); !dir.exists() && !dir.isRoot();
         dir.setPath(QFileInfo(dir.path()).path()))
        missing.prepend(dir.path());
    for (const QString &path : std::as_const(missing)) {
        if (!QDir().mkdir(path))
            return;
        QFile::setPermissions(path, ownerPermissions);
    }
}
#endif

// A regular file of this user's, or a link to one: the only kind of file the
// store changes beside QSettings.
bool isOwnRegularFile(const QFileInfo &info)
{
    if (!info.isFile())
        return false;
#ifdef Q_OS_UNIX
    return info.ownerId() == ::getuid();
#else
    return true;
#endif
}

// QSaveFile, which QSettings also writes through, names its temporary file
// after the file with a dot and six random letters. Compared by hand: a name
// filter or pattern would compile a regular expression at every start.
bool isTemporaryName(const QString &name, const QString &fileName)
{
    constexpr int randomLetters = 6;
    if (name.size() != fileName.size() + 1 + randomLetters || !name.startsWith(fileName) ||
        name.at(fileName.size()) != QLatin1Char('.'))
        return false;
    return std::all_of(name.cend() - randomLetters, name.cend(), [](QChar letter) {
        return letter.unicode() < 128 && letter.isLetterOrNumber();
    });
}

} // namespace

SettingsLocation builtSettingsLocation()
{
    return NUDORA_PORTABLE ? SettingsLocation::BesideExecutable
                           : SettingsLocation::UserConfiguration;
}

QString settingsFilePath(SettingsLocation location, const QString &executableDirectory)
{
    // The folder is named here rather than taken from AppConfigLocation, whose
    // answer follows the executable's file name and the organisation name.
    const QString directory =
        location == SettingsLocation::BesideExecutable
            ? executableDirectory
            : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/nudora");
    return directory + QStringLiteral("/settings.ini");
}

QString settingsFilePath()
{
    if (!directoryOverride().isEmpty())
        return directoryOverride() + QStringLiteral("/settings.ini");
    return settingsFilePath(builtSettingsLocation(), QCoreApplication::applicationDirPath());
}

void overrideSettingsDirectory(const QString &directory)
{
    directoryOverride() = directory;
}

namespace SettingsFile {

bool Version::operator==(const Version &other) const
{
    return exists == other.exists && id == other.id && modified == other.modified &&
           size == other.size;
}

Version version(const QString &fileName)
{
    Version version;
    const QFileInfo info(fileName);
    version.exists = info.exists();
    if (!version.exists)
        return version;
    version.modified = info.lastModified().toMSecsSinceEpoch();
    version.size = info.size();
#ifdef Q_OS_UNIX
    // st_ino is POSIX; a rename over the file always changes it, also within
    // the same millisecond.
    struct stat status = {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) == 0)
        version.id = static_cast<qint64>(status.st_ino);
#endif
    return version;
}

void createPrivateIfMissing(const QString &fileName)
{
#ifdef Q_OS_UNIX
    createPrivateFolders(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.setPermissions(privatePermissions);
#else
    Q_UNUSED(fileName)
#endif
}

void keepPrivate(const QString &fileName)
{
#ifdef Q_OS_UNIX
    if (!isOwnRegularFile(QFileInfo(fileName)))
        return;
    const QFile::Permissions current = QFile::permissions(fileName);
    if (current & groupAndOthers)
        QFile::setPermissions(fileName, current & ownerPermissions);
#else
    Q_UNUSED(fileName)
#endif
}

void removeLeftovers(const QString &fileName)
{
    const QFileInfo file(fileName);
    const QDir folder = file.absoluteDir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        const QFileInfo leftover(folder.filePath(name));
        if (!isTemporaryName(name, file.fileName()) || leftover.isSymLink() ||
            !isOwnRegularFile(leftover))
            continue;
        QFile stale(leftover.filePath());
        if (!stale.remove())
            qCWarning(lcSettings).noquote() << "Cannot remove the unfinished save"
                                            << leftover.filePath() << ":" << stale.errorString();
    }
}

QByteArray read(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool replace(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace SettingsFile
