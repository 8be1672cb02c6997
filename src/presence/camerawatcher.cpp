/*
 * Follows device nodes through one inotify descriptor and looks into /proc to learn whether they
 * stream. start() watches the folder, then its nodes, and runs a first check(); from then on
 * readEvents() keeps the node table and either checks at once or starts the timer, whose
 * followUp() spaces out further checks. check() forms the verdict and hands it to setInUse().
 * stop() closes the descriptor and empties the table; start() also calls it when the folder cannot
 * be watched.
 */
#include "presence/camerawatcher.h"

#include "presence/presencelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Removals are not asked for here: a node's own watch reports them with IN_IGNORED.
constexpr uint32_t folderEvents = IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_ONLYDIR;
constexpr uint32_t nodeEvents = IN_OPEN | IN_CLOSE;

bool isCameraNode(const QString &name)
{
    // Matches video0 and video12, but not video or media0.
    static const QRegularExpression pattern(QStringLiteral("^video[0-9]+$"));
    return pattern.match(name).hasMatch();
}

// The numeric entries of /proc but this process.
QList<QByteArray> otherProcesses()
{
    QList<QByteArray> pids;
    const QByteArray own = QByteArray::number(QCoreApplication::applicationPid());
    DIR *proc = opendir("/proc");
    if (!proc)
        return pids;
    while (const dirent *entry = readdir(proc)) {
        const QByteArray name(entry->d_name);
        if (!name.isEmpty() && name != own &&
            std::all_of(name.cbegin(), name.cend(), [](char c) { return c >= '0' && c <= '9'; }))
            pids.append(name);
    }
    closedir(proc);
    return pids;
}

// Whether the process holds one of the nodes open.
bool holdsNode(const QByteArray &pid, const QList<QByteArray> &nodePaths)
{
    const QByteArray folder = "/proc/" + pid + "/fd";
    DIR *fds = opendir(folder.constData());
    // A process that has ended, or whose descriptors this user may not list, counts as not holding
    // a node.
    if (!fds)
        return false;
    bool holds = false;
    char target[4096];
    while (const dirent *entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = folder + '/' + entry->d_name;
        // readlink() adds no terminator, so the length bounds the path. A failure, as for a
        // descriptor closed meanwhile, gives -1 and is skipped.
        const ssize_t length = readlink(link.constData(), target, sizeof target);
        if (length > 0 && nodePaths.contains(QByteArray(target, static_cast<int>(length)))) {
            holds = true;
            break;
        }
    }
    closedir(fds);
    return holds;
}

// Whether the process has one of the nodes mapped: the path ends a line of
// its maps, after the blank that separates it from the inode.
bool mapsNode(const QByteArray &pid, const QList<QByteArray> &nodePaths)
{
    QFile maps(QString::fromLatin1("/proc/" + pid + "/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    for (const QByteArray &path : nodePaths) {
        // The blank and the newline anchor both ends: a search for /dev/video1 does not hit
        // /dev/video10, nor a longer path that ends in /dev/video1.
        const QByteArray line = ' ' + path + '\n';
        if (text.contains(line))
            return true;
    }
    return false;
}

} // namespace

constexpr std::chrono::milliseconds CameraWatcher::followUpOffsets[];

CameraWatcher::CameraWatcher(const QString &nodeFolder, QObject *parent)
    : CallSource(parent)
    , folder(nodeFolder)
    , followUpTimer(new QTimer(this))
{
    followUpTimer->setSingleShot(true);
    connect(followUpTimer, &QTimer::timeout, this, &CameraWatcher::followUp);
}

CameraWatcher::~CameraWatcher()
{
    stop();
}

void CameraWatcher::start()
{
    if (inotifyFd >= 0)
        return;
    // The links in /proc show resolved paths, so node paths must be built from the resolved folder
    // to compare equal. The result is empty for a folder that does not exist, which leaves
    // folderWatch at -1.
    canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // Non-blocking because readEvents() reads until nothing is left; a blocking descriptor would
    // hang the thread there.
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd >= 0 && !canonicalFolder.isEmpty())
        folderWatch = inotify_add_watch(inotifyFd, QFile::encodeName(canonicalFolder).constData(),
                                        folderEvents);
    if (inotifyFd < 0 || folderWatch < 0) {
        qCWarning(lcPresence).noquote() << "Cannot watch the cameras in" << folder << "-"
                                        << QString::fromLocal8Bit(std::strerror(errno));
        stop();
        return;
    }
    notifier = new QSocketNotifier(inotifyFd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &CameraWatcher::readEvents);
    // The folder watch is already set, so a node that appears during the listing is not missed.
    // One met both ways gets the same watch number and stays a single entry. QDir::System is what
    // includes device nodes.
    const QStringList present = QDir(canonicalFolder).entryList(QDir::System | QDir::Files);
    for (const QString &name : present)
        watchNode(name);
    check();
}

void CameraWatcher::stop()
{
    // The notifier goes before the descriptor it listens on is closed.
    delete notifier;
    notifier = nullptr;
    if (inotifyFd >= 0)
        close(inotifyFd);
    inotifyFd = -1;
    folderWatch = -1;
    nodes.clear();
    followUpTimer->stop();
    setInUse(false);
}

void CameraWatcher::watchNode(const QString &name)
{
    if (!isCameraNode(name))
        return;
    const QString path = canonicalFolder + QLatin1Char('/') + name;
    // Fails while the node's permissions are not yet set; the change of
    // permissions brings the node here again.
    const int watch = inotify_add_watch(inotifyFd, QFile::encodeName(path).constData(), nodeEvents);
    if (watch >= 0)
        nodes.insert(watch, path);
}

void CameraWatcher::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool opened = false;
    bool changed = false;
    for (;;) {
        const ssize_t length = read(inotifyFd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Records differ in length: len counts the name that follows the structure, padding
            // included.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->wd == folderWatch) {
                // Without a name the event concerns the folder itself, not a node in it.
                if (event->len > 0)
                    watchNode(QFile::decodeName(event->name));
            } else if (event->mask & IN_IGNORED) {
                // The node went away (its watch ends with it).
                nodes.remove(event->wd);
                // If this was the last node, check() finds no paths and reports the camera as not
                // in use.
                changed = true;
            } else if (event->mask & IN_OPEN) {
                opened = true;
            } else if (event->mask & IN_CLOSE) {
                changed = true;
            }
        }
    }
    if (opened) {
        // A new open restarts the series from its first offset, even while an earlier one is still
        // running.
        followUpStep = 0;
        followUpTimer->start(followUpOffsets[0]);
    }
    if (changed)
        check();
}

void CameraWatcher::followUp()
{
    check();
    constexpr int steps = static_cast<int>(std::size(followUpOffsets));
    // The offsets count from the open, the timer from the previous check: after the one at 250 ms
    // it waits 1000 - 250 = 750 ms, then 2, 7 and 20 seconds.
    if (++followUpStep < steps)
        followUpTimer->start(followUpOffsets[followUpStep] - followUpOffsets[followUpStep - 1]);
}

void CameraWatcher::check()
{
    QList<QByteArray> paths;
    for (const QString &path : qAsConst(nodes))
        paths.append(QFile::encodeName(path));
    bool streams = false;
    // Without a node there is no need to walk /proc.
    if (!paths.isEmpty()) {
        const QList<QByteArray> pids = otherProcesses();
        streams = std::any_of(pids.cbegin(), pids.cend(), [&paths](const QByteArray &pid) {
            return holdsNode(pid, paths) && mapsNode(pid, paths);
        });
    }
    setInUse(streams);
}
