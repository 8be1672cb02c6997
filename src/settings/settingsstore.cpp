/*
 * Wraps one QSettings object: changes are made in memory first, then syncSettings() brings them to
 * the file and turns the outcome into a SettingsResult. write() notes each key it sets in
 * writtenKeys, and a sync uses that set to find the status lines this object has not written and
 * to put their original bytes back after QSettings has rewritten the file. errorReported makes
 * later syncs compare file versions, because QSettings::status() goes on reporting the first error
 * it met.
 */
#include "settings/settingsstore.h"

#include "settings/inilines.h"
#include "settings/settingsformat.h"
#include "settings/settingslog.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QSettings>
#include <QStringList>

#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcSettings, "nudora.settings")

namespace {

using KeptLines = std::vector<std::pair<QString, QByteArray>>;

// The lines of the status keys in the file that were not written through the
// store, as the file holds them. Once all three were written there is nothing
// to keep, and the file is not read.
KeptLines unwrittenStatusLines(const QString &fileName, const QSet<QString> &writtenKeys)
{
    QStringList unwritten;
    for (int number = 1; number <= 3; ++number) {
        if (!writtenKeys.contains(statusKey(number)))
            unwritten.append(statusKey(number));
    }
    KeptLines kept;
    if (unwritten.isEmpty())
        return kept;
    const QByteArray bytes = SettingsFile::read(fileName);
    for (const QString &key : unwritten) {
        const QByteArray line = IniLines::find(bytes, key);
        // A null array means the file has no line for the key, so there is nothing to put back.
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
    const QByteArray synced = SettingsFile::read(fileName);
    QByteArray restored = synced;
    for (const auto &keyLine : kept) {
        // A line the sync left alone compares equal and is skipped. Where the sync dropped the
        // line, replace() finds no place for it and changes nothing, so a removed status does not
        // come back.
        if (IniLines::find(restored, keyLine.first) != keyLine.second)
            restored = IniLines::replace(restored, keyLine.first, keyLine.second);
    }
    if (restored != synced && !SettingsFile::replace(fileName, restored))
        qCWarning(lcSettings) << "Cannot keep the unreadable statuses in" << fileName;
}

SettingsResult resultOf(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        return SettingsResult::Ok;
    case QSettings::AccessError:
        return SettingsResult::AccessError;
    case QSettings::FormatError:
        return SettingsResult::FormatError;
    }
    return SettingsResult::AccessError;
}

} // namespace

QString statusKey(int number)
{
    return QStringLiteral("status%1").arg(number);
}

SettingsStore::SettingsStore(const QString &fileName)
    : settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
    // The statuses are stored as streamed Status values, which QSettings can
    // read and write only once the type and its stream operators are known.
    registerStatusType();
    pinSettingsText(*settings);
    // Belongs here, before this object saves anything, because the temporary file of a running
    // save would match the same name pattern.
    SettingsFile::removeLeftovers(fileName);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::fileName() const
{
    return settings->fileName();
}

SettingsResults SettingsStore::ensureDefaultStatuses()
{
    SettingsResults results;
    for (int number = 1; number <= 3; ++number) {
        // Tests for the key, not for a readable value: a status that is present but cannot be read
        // is left in place rather than overwritten with the default.
        if (settings->contains(statusKey(number)))
            continue;
        write(statusKey(number), QVariant::fromValue(defaultStatuses[number - 1]));
        // Each missing status gets a sync of its own, so the results hold one entry per default
        // written and are empty when all three keys exist.
        results.append(syncSettings());
        logReadBack(number);
    }
    return results;
}

StatusArray SettingsStore::loadStatuses() const
{
    StatusArray statuses;
    for (int number = 1; number <= 3; ++number) {
        Status &status = statuses[number - 1];
        status = readStatus(number);
        qDebug() << status.name << status.color << status.slackEmoji;
    }
    return statuses;
}

StatusArray SettingsStore::loadStatusesOrDefaults() const
{
    StatusArray statuses;
    for (int number = 1; number <= 3; ++number) {
        // Only an absent key takes the default; one that is present but unreadable gives a
        // default-constructed Status, as in loadStatuses().
        statuses[number - 1] = settings->contains(statusKey(number)) ? readStatus(number)
                                                                     : defaultStatuses[number - 1];
    }
    return statuses;
}

SettingsResults SettingsStore::saveStatuses(const StatusArray &statuses)
{
    // Writing all three puts them all in writtenKeys, so from this sync on no old status line is
    // kept or restored.
    for (int number = 1; number <= 3; ++number)
        write(statusKey(number), QVariant::fromValue(statuses[number - 1]));
    const SettingsResult result = syncSettings();
    for (int number = 1; number <= 3; ++number)
        logReadBack(number);
    // One sync covers the three writes, so its result is repeated for each status.
    return SettingsResults(3, result);
}

SettingsResult SettingsStore::replaceValues(const QVector<std::pair<QString, QVariant>> &values)
{
    QVector<QVariant> previous;
    for (const auto &keyValue : values) {
        // Read before the key is touched. An invalid QVariant here means the key was absent, while
        // an invalid one in values asks for its removal.
        previous.append(settings->value(keyValue.first));
        if (keyValue.second.isValid())
            write(keyValue.first, keyValue.second);
        else
            settings->remove(keyValue.first);
    }
    const SettingsResult result = syncSettings();
    if (result == SettingsResult::Ok)
        return result;
    // After a failed sync the old values return to the QSettings object, so value() no longer
    // gives the rejected ones. No second sync is made here, and the caller still gets the result
    // of the failed one.
    for (int index = 0; index < values.size(); ++index) {
        if (previous[index].isValid())
            settings->setValue(values[index].first, previous[index]);
        else
            settings->remove(values[index].first);
    }
    return result;
}

SettingsResult SettingsStore::removeValues(const QStringList &keys)
{
    for (const QString &key : keys)
        settings->remove(key);
    return syncSettings();
}

QVariant SettingsStore::value(const QString &key, const QVariant &defaultValue) const
{
    return settings->value(key, defaultValue);
}

SettingsResult SettingsStore::setValue(const QString &key, const QVariant &value)
{
    write(key, value);
    return syncSettings();
}

SettingsResult SettingsStore::syncSettings()
{
    const QString file = fileName();
    // Must come before sync(), while the file still holds the original bytes.
    const KeptLines kept = unwrittenStatusLines(file, writtenKeys);
    SettingsFile::createPrivateIfMissing(file);
    // Whether the sync replaced the file matters only once an error has been
    // reported.
    SettingsFile::Version before;
    if (errorReported)
        before = SettingsFile::version(file);
    settings->sync();
    const bool replaced = errorReported && SettingsFile::version(file) != before;
    // Also after a format error: QSettings writes the file all the same.
    restoreLines(file, kept);
    // Comes after both sync() and restoreLines(), as either may have put a new file in place.
    SettingsFile::keepPrivate(file);

    const SettingsResult result = resultOf(settings->status());
    // Say a first sync fails with AccessError: errorReported is still false, so replaced is false
    // and the error is returned. If the next sync succeeds, status() still gives AccessError, but
    // the file's version has changed and the result is Ok. If it fails again, the version is the
    // same and AccessError is returned once more.
    if (result == SettingsResult::Ok || replaced)
        return SettingsResult::Ok;
    errorReported = true;
    return result;
}

Status SettingsStore::readStatus(int number) const
{
    const QVariant value = settings->value(statusKey(number), QVariant());
    // A missing key gives an invalid QVariant, which does not convert, so it too ends as a
    // default-constructed Status.
    if (value.canConvert<Status>())
        return value.value<Status>();
    return Status();
}

void SettingsStore::logReadBack(int number) const
{
    // Goes through readStatus(), so the log shows what a load would now return.
    const Status stored = readStatus(number);
    qDebug() << "STATUS" << stored.name << stored.color << stored.slackEmoji;
}

void SettingsStore::write(const QString &key, const QVariant &value)
{
    // Without this mark the next sync would take the key's old line for one to keep and put it
    // back over a new status.
    writtenKeys.insert(key);
    settings->setValue(key, value);
}
