/*
 * Reads from the registry whether an app uses the microphone or the webcam, and reads again when
 * those records change. start() builds a Capability per device, bundling a key, an event and a
 * notifier. A change signals the event, the notifier wakes the watcher's thread, the watch is
 * armed anew and check() asks the capabilities again. stop() destroys them, which releases their
 * handles.
 */
#include "presence/consentstorewatcher_win.h"

#include "presence/presencelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWinEventNotifier>

#include <windows.h>

namespace {

const wchar_t consentStore[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\";

// Whether the app's key says the device is in use: LastUsedTimeStop is 0.
bool inUse(HKEY app)
{
    quint64 stop = 0;
    DWORD type = 0;
    DWORD size = sizeof stop;
    const LONG result = RegQueryValueExW(app, L"LastUsedTimeStop", nullptr, &type,
                                         reinterpret_cast<BYTE *>(&stop), &size);
    // A missing value or one of another type counts as not in use. Testing stop alone would not
    // do, as it is 0 before the query too.
    return result == ERROR_SUCCESS && type == REG_QWORD && stop == 0;
}

// The names of the subkeys of key.
QStringList subkeys(HKEY key)
{
    QStringList names;
    wchar_t name[512];
    for (DWORD index = 0;; ++index) {
        // Set anew for each call: it goes in as the buffer's size in characters and comes back as
        // the name's length.
        DWORD length = sizeof name / sizeof name[0];
        const LONG result =
            RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_SUCCESS)
            names.append(QString::fromWCharArray(name, static_cast<int>(length)));
    }
    return names;
}

// Whether a subkey of key, other than skip, says its app uses the device.
bool anyInUse(HKEY key, const QString &skip)
{
    const QStringList names = subkeys(key);
    for (const QString &name : names) {
        if (name.compare(skip, Qt::CaseInsensitive) == 0)
            continue;
        HKEY app = nullptr;
        // wchar_t is UTF-16 on Windows, as QString is, so the cast suffices. A key that cannot be
        // opened, perhaps removed since the listing, is passed over.
        if (RegOpenKeyExW(key, reinterpret_cast<const wchar_t *>(name.utf16()), 0, KEY_READ,
                          &app) != ERROR_SUCCESS)
            continue;
        const bool used = inUse(app);
        RegCloseKey(app);
        if (used)
            return true;
    }
    return false;
}

} // namespace

// One capability's key with its change notification armed.
struct ConsentStoreWatcher::Capability {
    HKEY key = nullptr;
    HANDLE changed = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;

    ~Capability()
    {
        // The notifier waits on the event, so it goes first. Closing the key signals a pending
        // event, so the event's handle is closed last.
        notifier.reset();
        if (key)
            RegCloseKey(key);
        if (changed)
            CloseHandle(changed);
    }

    // Asks for the next change below the key; one notification per arming.
    bool arm()
    {
        // The first TRUE includes the subkeys, where the apps' values lie; the last makes the call
        // return at once and signal the event later.
        return RegNotifyChangeKeyValue(key, TRUE,
                                       REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, changed,
                                       TRUE) == ERROR_SUCCESS;
    }

    bool inUse() const
    {
        // Desktop programs, by their path: this one is left out.
        const QString ownName = QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
                                    .replace(QLatin1Char('\\'), QLatin1Char('#'));
        // Packaged apps have their keys directly at this level. NonPackaged only groups others, so
        // it is skipped here and searched one level down.
        bool used = anyInUse(key, QStringLiteral("NonPackaged"));
        HKEY nonPackaged = nullptr;
        if (!used &&
            RegOpenKeyExW(key, L"NonPackaged", 0, KEY_READ, &nonPackaged) == ERROR_SUCCESS) {
            // A program at C:\Apps\a.exe is looked up as C:#Apps#a.exe; anyInUse() ignores case in
            // the comparison.
            used = anyInUse(nonPackaged, ownName);
            RegCloseKey(nonPackaged);
        }
        return used;
    }
};

ConsentStoreWatcher::ConsentStoreWatcher(QObject *parent)
    : CallSource(parent)
{}

// Defined here because destroying the unique_ptrs needs the complete Capability, which the header
// only declares.
ConsentStoreWatcher::~ConsentStoreWatcher() = default;

void ConsentStoreWatcher::start()
{
    // An empty list stands for stopped, so when no capability could be watched a later start()
    // tries again.
    if (!capabilities.empty())
        return;
    for (const wchar_t *name : {L"microphone", L"webcam"}) {
        auto capability = std::make_unique<Capability>();
        const std::wstring path = std::wstring(consentStore) + name;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_NOTIFY,
                          &capability->key) != ERROR_SUCCESS) {
            // Older systems keep no such records: nothing to watch.
            qCInfo(lcPresence).noquote()
                << "No consent store for" << QString::fromWCharArray(name) << "; not watched.";
            capability->key = nullptr;
            continue;
        }
        // Auto-reset and unsignalled at first: the wait that sees a change also clears the event
        // for the next arming.
        capability->changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!capability->changed || !capability->arm()) {
            qCWarning(lcPresence).noquote()
                << "Cannot watch the consent store for" << QString::fromWCharArray(name);
            continue;
        }
        Capability *watched = capability.get();
        capability->notifier = std::make_unique<QWinEventNotifier>(capability->changed);
        // Armed before reading, so a change during check() signals again instead of being lost.
        // The plain pointer holds because the capability owns this notifier and stays at its heap
        // address when the vector grows.
        connect(capability->notifier.get(), &QWinEventNotifier::activated, this, [this, watched] {
            watched->arm();
            check();
        });
        capabilities.push_back(std::move(capability));
    }
    check();
}

void ConsentStoreWatcher::stop()
{
    capabilities.clear();
    setInUse(false);
}

void ConsentStoreWatcher::check()
{
    bool used = false;
    // The first capability in use settles the answer and the rest are not read; with none watched
    // it is false.
    for (const auto &capability : capabilities)
        used = used || capability->inUse();
    setInUse(used);
}
