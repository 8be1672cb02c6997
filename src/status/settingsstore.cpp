#include "status/settingsstore.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QVariant>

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

// The file holds the Slack token: on Unix only its owner may read or write it.
constexpr QFile::Permissions privatePermissions = QFile::ReadOwner | QFile::WriteOwner;

void keepPrivate(const QString &fileName)
{
#ifdef Q_OS_UNIX
    if (QFile::exists(fileName) && QFile::permissions(fileName) != privatePermissions)
        QFile::setPermissions(fileName, privatePermissions);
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

void saveStatus(QSettings *settings, int number, const Status &status)
{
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
    createPrivateIfMissing(settings->fileName());
    settings->sync();
    keepPrivate(settings->fileName());
    const QSettings::Status status = settings->status();
    if (status == QSettings::NoError)
        return true;
    showSettingsError(status);
    return false;
}
