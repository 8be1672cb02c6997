#include "status/settingsstore.h"

#include "status/inilines.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QString &directoryOverride()
{
    static QString directory;
    return directory;
}

Status readStatus(QSettings *settings, int number)
{
    const QVariant value = settings->value(statusKey(number), QVariant());
    if (value.canConvert<Status>())
        return value.value<Status>();
    return Status();
}

void showSettingsError(QSettings::Status status)
{
    QMessageBox box;
    box.setText(status == QSettings::AccessError ? QStringLiteral("Access Error")
                                                 : QStringLiteral("Format Error"));
    box.exec();
}

// QSettings keeps the first error it met for the rest of its life, so after
// one failed write every later one would be reported as failed too. Once an
// error has been shown, a sync is judged by whether it replaced the file
// (QSettings writes a new file and renames it over the old one).
const char *const errorShownProperty = "nudoraSettingsErrorShown";

struct FileVersion {
    bool exists = false;
    qint64 id = 0;
    qint64 modified = 0;
    qint64 size = 0;

    bool operator!=(const FileVersion &other) const
    {
        return exists != other.exists || id != other.id || modified != other.modified ||
               size != other.size;
    }
};

FileVersion fileVersion(const QString &fileName)
{
    FileVersion version;
#ifdef Q_OS_UNIX
    struct stat info = {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return version;
    version.exists = true;
    version.id = static_cast<qint64>(info.st_ino);
    version.modified = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    version.size = static_cast<qint64>(info.st_size);
#else
    const QFileInfo info(fileName);
    version.exists = info.exists();
    version.modified = info.lastModified().toMSecsSinceEpoch();
    version.size = info.size();
#endif
    return version;
}

// The file holds the Slack token: on Unix only its owner may read or write it.
constexpr QFile::Permissions privatePermissions = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions groupAndOthers = QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::WriteOther | QFile::ExeOther;

// Takes every permission away from group and others. Owner permissions are kept
// as they are: a file the user made read-only stays read-only.
void keepPrivate(const QString &fileName)
{
#ifdef Q_OS_UNIX
    if (!QFile::exists(fileName))
        return;
    const QFile::Permissions current = QFile::permissions(fileName);
    if (current & groupAndOthers)
        QFile::setPermissions(fileName, current & ownerPermissions);
#else
    Q_UNUSED(fileName)
#endif
}

// Creates a missing settings file empty and private before QSettings first
// writes it, so that the token never lies in a file others can read.
void createPrivateIfMissing(const QString &fileName)
{
#ifdef Q_OS_UNIX
    if (QFile::exists(fileName))
        return;
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.setPermissions(privatePermissions);
#else
    Q_UNUSED(fileName)
#endif
}

// The status keys this settings object has written; the others hold what the
// file held when it was read, and their lines are kept as they were.
const char *const writtenKeysProperty = "nudoraWrittenStatusKeys";

void markWritten(QSettings *settings, const QString &key)
{
    QStringList keys = settings->property(writtenKeysProperty).toStringList();
    if (!keys.contains(key))
        keys.append(key);
    settings->setProperty(writtenKeysProperty, keys);
}

using KeptLines = std::vector<std::pair<QString, QByteArray>>;

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of the status keys present in the file and not written in this
// run: QSettings rewrites them on sync, and a value it could not read (a
// foreign type name, a cut-off or corrupt status) would come back changed.
// Once this run has written all three, there is nothing to keep or to read.
KeptLines unwrittenStatusLines(QSettings *settings)
{
    const QStringList written = settings->property(writtenKeysProperty).toStringList();
    KeptLines kept;
    if (written.size() == 3)
        return kept;
    const QByteArray file = readFile(settings->fileName());
    for (int number = 1; number <= 3; ++number) {
        const QString key = statusKey(number);
        const QByteArray line = written.contains(key) ? QByteArray() : IniLines::find(file, key);
        if (!line.isNull())
            kept.emplace_back(key, line);
    }
    return kept;
}

// Puts the kept lines back where a sync changed them. A failure here leaves
// the file as QSettings wrote it.
void restoreLines(const QString &fileName, const KeptLines &kept)
{
    if (kept.empty())
        return;
    const QByteArray synced = readFile(fileName);
    QByteArray restored = synced;
    for (const auto &keyLine : kept) {
        if (IniLines::find(restored, keyLine.first) != keyLine.second)
            restored = IniLines::replace(restored, keyLine.first, keyLine.second);
    }
    if (restored == synced)
        return;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(restored) != restored.size() ||
        !file.commit())
        qDebug() << "Error: Problem keeping unreadable statuses in" << fileName;
}

void saveStatus(QSettings *settings, int number, const Status &status)
{
    markWritten(settings, statusKey(number));
    settings->setValue(statusKey(number), QVariant::fromValue(status));
    syncSettings(settings);
    const Status stored = readStatus(settings, number);
    qDebug() << "STATUS" << stored.name << stored.color << stored.slackEmoji;
}

} // namespace

QString settingsFilePath()
{
    const QString directory = directoryOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                                            : directoryOverride();
    return directory + QStringLiteral("/settings.ini");
}

void overrideSettingsDirectory(const QString &directory)
{
    directoryOverride() = directory;
}

QString statusKey(int number)
{
    return QStringLiteral("status%1").arg(number);
}

bool hasAllStatuses(QSettings *settings)
{
    bool all = true;
    for (int number = 1; number <= 3; ++number)
        all = settings->contains(statusKey(number)) && all;
    return all;
}

void ensureDefaultStatuses(QSettings *settings)
{
    for (int number = 1; number <= 3; ++number) {
        if (!settings->contains(statusKey(number)))
            saveStatus(settings, number, defaultStatuses[number - 1]);
    }
}

void loadStatuses(QSettings *settings, StatusArray &statuses)
{
    for (int number = 1; number <= 3; ++number) {
        Status &status = statuses[number - 1];
        status = readStatus(settings, number);
        qDebug() << status.name << status.color << status.slackEmoji;
    }
}

void loadStatusesOrDefaults(QSettings *settings, StatusArray &statuses)
{
    for (int number = 1; number <= 3; ++number) {
        statuses[number - 1] = settings->contains(statusKey(number)) ? readStatus(settings, number)
                                                                     : defaultStatuses[number - 1];
    }
}

void saveStatuses(QSettings *settings, const StatusArray &statuses)
{
    for (int number = 1; number <= 3; ++number)
        saveStatus(settings, number, statuses[number - 1]);
}

bool syncSettings(QSettings *settings)
{
    const QString fileName = settings->fileName();
    const KeptLines kept = unwrittenStatusLines(settings);
    createPrivateIfMissing(fileName);
    const FileVersion version = fileVersion(fileName);
    settings->sync();
    const bool replaced = fileVersion(fileName) != version;
    // Also after a format error: QSettings writes the file all the same.
    restoreLines(fileName, kept);
    keepPrivate(fileName);
    const QSettings::Status status = settings->status();
    const bool errorShown = settings->property(errorShownProperty).toBool();
    if (status == QSettings::NoError || (errorShown && replaced))
        return true;
    settings->setProperty(errorShownProperty, true);
    showSettingsError(status);
    return false;
}
