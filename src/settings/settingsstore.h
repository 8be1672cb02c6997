#pragma once

#include "settings/settingsfile.h"
#include "status/status.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <utility>

class QSettings;

// What a write did to settings.ini.
enum class SettingsResult {
    Ok,
    AccessError, // the file or its folder could not be written
    FormatError, // the file could not be parsed when it was read
};

// One result per key written, in the order written.
using SettingsResults = QVector<SettingsResult>;

// The settings key of status number 1 to 3.
QString statusKey(int number);

// settings.ini: the three statuses (keys status1 to status3, serialized
// Status values) and whatever other top-level keys the application keeps
// (secrets among them only enciphered, by their owners). The store owns the one QSettings on
// the file; every write is followed at once by a sync, whose outcome is
// returned for the caller to show. The store never opens a window.
//
// Every sync keeps the file private to its owner (on Unix, taking nothing but
// group and others' permissions) and puts back, byte for byte, the lines of
// the status keys this store has not written: QSettings rewrites the whole
// file and would change a value it could not read.
//
// Used on the GUI thread only. Values set stay in effect for the rest of the
// run also when the file could not be written (those of replaceValues
// excepted).
class SettingsStore
{
public:
    // Opens the file, first removing what a killed save left beside it
    // (SettingsFile::removeLeftovers).
    explicit SettingsStore(const QString &fileName);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString fileName() const;

    // Writes the default of each missing status key, each synced before the
    // next; present keys, readable or not, are left as they are. On a first
    // start all three defaults are written. One result per key written.
    SettingsResults ensureDefaultStatuses();
    // The three statuses; a value that is not a Status reads as Status().
    // Logs each status.
    StatusArray loadStatuses() const;
    // The three statuses for editing: a missing key gives its own default, a
    // present key what it holds.
    StatusArray loadStatusesOrDefaults() const;
    // Writes the three statuses in one replacement of the file: a reader, or
    // the next start after a crash, sees all three old or all three new.
    // Reads each back into the log ("STATUS" ...). Returns one result per
    // status key; the three are the outcome of the one write.
    SettingsResults saveStatuses(const StatusArray &statuses);

    // Writes the keys and syncs once; an invalid QVariant removes its key.
    // All or nothing: when the write fails, every key keeps in effect what it
    // held before, so that nothing goes on with a value that is not in the
    // file (used for secrets; setValue keeps what was set).
    SettingsResult replaceValues(const QVector<std::pair<QString, QVariant>> &values);
    // Removes the keys and syncs.
    SettingsResult removeValues(const QStringList &keys);

    // Any other top-level key: its value, or defaultValue when it is absent.
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    // Writes key and syncs.
    SettingsResult setValue(const QString &key, const QVariant &value);

    // Syncs the file with what was set (see above for what every sync does).
    // QSettings keeps the first error it met for the rest of its life; once
    // an error has been reported, a sync counts as done when it replaced the
    // file.
    SettingsResult syncSettings();

private:
    Status readStatus(int number) const;
    void logReadBack(int number) const;
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> settings;
    // The keys set through this store; the status lines of the others are
    // kept as the file holds them.
    QSet<QString> writtenKeys;
    bool errorReported = false;
};
