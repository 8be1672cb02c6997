#include "logcapture.h"
#include "settingsfolder.h"
#include "settings/inilines.h"
#include "settings/settingsstore.h"
#include "testfiles.h"
#include "teststatuses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// Snapshots settings.ini each time a status has been written and read back.
QStringList snapshotsOnReadBack;
QString snapshotPath;
void snapshotHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("\"STATUS\"")) ||
        message.startsWith(QLatin1String("STATUS")))
        snapshotsOnReadBack.append(QString::fromLatin1(readFile(snapshotPath)));
}

// The line QSettings writes for a status.
QByteArray statusLine(int number, const Status &status)
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("line.ini"));
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(statusKey(number), QVariant::fromValue(status));
    }
    for (const QByteArray &line : readFile(file).split('\n')) {
        if (line.startsWith(statusKey(number).toLatin1() + '='))
            return line;
    }
    return QByteArray();
}

#ifdef Q_OS_LINUX
// Watches one file in a folder through the kernel's notifications: the times
// it was replaced by a rename and the times it was written in place.
class FileWrites
{
public:
    FileWrites(const QString &folder, const QString &fileName)
        : fd(inotify_init1(IN_NONBLOCK))
        , name(QFile::encodeName(fileName))
    {
        if (fd >= 0)
            inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_MODIFY | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool isValid() const { return fd >= 0; }
    int replacements()
    {
        readEvents();
        return renames;
    }
    int writesInPlace()
    {
        readEvents();
        return modifications;
    }

private:
    void readEvents()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t offset = 0; offset < length;) {
                inotify_event event;
                std::memcpy(&event, buffer + offset, sizeof event);
                if (event.len > 0 && QByteArray(buffer + offset + sizeof event) == name) {
                    renames += (event.mask & IN_MOVED_TO) ? 1 : 0;
                    modifications += (event.mask & IN_MODIFY) ? 1 : 0;
                }
                offset += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
    }

    int fd = -1;
    QByteArray name;
    int renames = 0;
    int modifications = 0;
};
#endif

const Status customised(QStringLiteral("Gone fishing"), QColor(1, 2, 3), QStringLiteral(":fish:"));
const StatusArray allCustomised = {customised, customised, customised};

SettingsResults results(int count, SettingsResult result)
{
    return SettingsResults(count, result);
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SettingsFolder> settingsFolder;
    QString path;

    // A file or folder of that name beside settings.ini.
    QString inFolder(const QString &name) const
    {
        return QDir(settingsFolder->path()).filePath(name);
    }

private slots:
    void init()
    {
        settingsFolder = std::make_unique<SettingsFolder>();
        QVERIFY(settingsFolder->isValid());
        path = settingsFilePath();
    }

    void cleanup() { settingsFolder.reset(); }

    void pathIsBesideTheExecutableByDefault()
    {
        overrideSettingsDirectory(QString());
        QCOMPARE(settingsFilePath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/settings.ini"));
        overrideSettingsDirectory(settingsFolder->path());
        QCOMPARE(settingsFilePath(), settingsFolder->path() + QStringLiteral("/settings.ini"));
    }

    void firstStartWritesTheDefaults()
    {
        {
            SettingsStore store(path);
            QVERIFY(!hasAllStatusKeys(path));
            QCOMPARE(store.ensureDefaultStatuses(), results(3, SettingsResult::Ok));
            QVERIFY(hasAllStatusKeys(path));
        }
        const QByteArray text = readFile(path);
        QVERIFY(text.startsWith("[General]"));
        QVERIFY(!text.contains("token"));
        QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.allKeys(), QStringList({"status1", "status2", "status3"}));
        const StatusArray loaded = SettingsStore(path).loadStatuses();
        for (int i = 0; i < 3; ++i)
            QVERIFY(sameStatus(loaded[i], defaultStatuses[i]));
    }

    void secondStartWritesNothing()
    {
        SettingsStore(path).ensureDefaultStatuses();
        const QByteArray before = readFile(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        QTest::qWait(20);
        LogCapture log;
        QCOMPARE(SettingsStore(path).ensureDefaultStatuses(), SettingsResults());
        QCOMPARE(readFile(path), before);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        QVERIFY(!log.contains(QStringLiteral("STATUS")));
    }

    // A missing key gets its own default; the user's other statuses stay.
    void missingKeyIsRestoredAlone()
    {
        SettingsStore(path).saveStatuses(allCustomised);
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.remove(QStringLiteral("status2"));
            settings.sync();
        }
        SettingsStore store(path);
        QCOMPARE(store.ensureDefaultStatuses(), results(1, SettingsResult::Ok));
        const StatusArray loaded = SettingsStore(path).loadStatuses();
        QVERIFY(sameStatus(loaded[0], customised));
        QVERIFY(sameStatus(loaded[1], defaultStatuses[1]));
        QVERIFY(sameStatus(loaded[2], customised));
    }

    void plainTextValueReadsAsEmptyWhiteAndIsKept()
    {
        SettingsStore(path).ensureDefaultStatuses();
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("status1"), QStringLiteral("just text"));
            settings.sync();
        }
        SettingsStore store(path);
        store.ensureDefaultStatuses();
        const StatusArray loaded = store.loadStatuses();
        QCOMPARE(loaded[0].name, QString());
        QCOMPARE(loaded[0].color, QColor(Qt::white));
        QCOMPARE(loaded[0].slackEmoji, QString());
        QVERIFY(sameStatus(loaded[1], defaultStatuses[1]));
        QVERIFY(readFile(path).contains("status1=just text"));
    }

    void unwritableDirectoryReportsEachKey()
    {
        // A plain file where the folder should be: nothing can be written there,
        // even by root.
        const QString notAFolder = inFolder(QStringLiteral("not-a-folder"));
        QVERIFY(writeFile(notAFolder, "x"));
        overrideSettingsDirectory(notAFolder);
        SettingsStore store(settingsFilePath());
        QCOMPARE(store.ensureDefaultStatuses(), results(3, SettingsResult::AccessError));
        const StatusArray loaded = store.loadStatuses();
        for (int i = 0; i < 3; ++i)
            QVERIFY(sameStatus(loaded[i], defaultStatuses[i]));
        QVERIFY(!QFile::exists(settingsFilePath()));
    }

    // QSettings rewrites the whole file on every sync. A status line that it
    // could not read comes through every later write unchanged, byte for
    // byte, until the user saves that status: at the first key and at the
    // last, beside a plain text value that QSettings reads (and writes back
    // unchanged).
    void unreadableStatusLineIsKept_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("line");
        for (const int number : {1, 3}) {
            const QByteArray key = statusKey(number).toLatin1();
            const QByteArray valid = statusLine(number, customised);
            QByteArray wrongType = valid;
            wrongType.replace("\\aStatus", "\\aStatuz");
            const QList<QPair<const char *, QByteArray>> rows = {
                {"foreign type name", wrongType},
                {"cut short", valid.left(valid.size() / 2) + ')'},
                {"unterminated", valid.left(valid.size() / 2)},
                {"binary", key + QByteArray("=\x01\x02\xfe\xff\x7f\\x\\0@", 10)},
                {"continued", valid.left(40) + "\\\n" + valid.mid(40)},
                {"spaced", ' ' + key + " = " + valid.mid(key.size() + 1)},
                {"invalid", key + "=@Invalid()"},
            };
            for (const auto &row : rows)
                QTest::addRow("%s, %s", row.first, key.constData()) << number << row.second;
        }
    }

    void unreadableStatusLineIsKept()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, line);
        const QByteArray plainText = statusKey(4 - number).toLatin1() + "=just text";
        const QByteArray first = number == 1 ? line : plainText;
        const QByteArray last = number == 1 ? plainText : line;
        QVERIFY(writeFile(path, "[General]\r\n" + first + "\r\n" + last + "\r\n"));
        SettingsStore store(path);
        // status2 is missing: only it gets its default.
        QCOMPARE(store.ensureDefaultStatuses(), results(1, SettingsResult::Ok));
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("abc")),
                 SettingsResult::Ok);
        QCOMPARE(readFile(path), "[General]\n" + first + '\n' + statusLine(2, defaultStatuses[1]) +
                                     '\n' + last + "\ntoken=abc\n");
        QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("token")).toString(), QStringLiteral("abc"));
        StatusArray loaded = SettingsStore(path).loadStatuses();
        QVERIFY(sameStatus(loaded[1], defaultStatuses[1]));
        // The plain text reads as a status without a name.
        QCOMPARE(loaded[3 - number].name, QString());

        // A save replaces it.
        QCOMPARE(store.saveStatuses(allCustomised), results(3, SettingsResult::Ok));
        QVERIFY(!readFile(path).contains(line + '\n'));
        loaded = SettingsStore(path).loadStatuses();
        for (const Status &status : loaded)
            QVERIFY(sameStatus(status, customised));
    }

    // QSettings keeps reporting the first error it met; a write that works
    // again after the folder came back shows no box.
    void accessErrorIsShownOnlyWhileItLasts()
    {
        const QString folder = inFolder(QStringLiteral("folder"));
        const QString away = inFolder(QStringLiteral("away"));
        QVERIFY(QDir().mkpath(folder));
        overrideSettingsDirectory(folder);
        path = settingsFilePath();
        SettingsStore store(path);
        store.ensureDefaultStatuses();
        QVERIFY(QDir().rename(folder, away));
        QVERIFY(writeFile(folder, "x"));
        QCOMPARE(store.saveStatuses(allCustomised), results(3, SettingsResult::AccessError));
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("abc")),
                 SettingsResult::AccessError);
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(away, folder));
        QCOMPARE(store.saveStatuses(allCustomised), results(3, SettingsResult::Ok));
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("abc")),
                 SettingsResult::Ok);
        const StatusArray loaded = SettingsStore(path).loadStatuses();
        for (const Status &status : loaded)
            QVERIFY(sameStatus(status, customised));
    }

    void saveThenLoadGivesTheSameStatuses()
    {
        const StatusArray saved = {
            Status(QStringLiteral("One & only"), QColor(10, 20, 30), QStringLiteral(":one:")),
            Status(QString(QLatin1String("")), QColor(0, 0, 0), QString(QLatin1String(""))),
            Status(QStringLiteral("Ünïcödé \U0001F600"), QColor(255, 254, 253),
                   QStringLiteral(":+1:"))};
        SettingsStore store(path);
        store.saveStatuses(saved);
        const StatusArray sameRun = store.loadStatuses();
        const StatusArray nextRun = SettingsStore(path).loadStatuses();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(sameStatus(sameRun[i], saved[i]));
            QVERIFY(sameStatus(nextRun[i], saved[i]));
        }
    }

    void keysAreWrittenInOrderEachSyncedBeforeTheNext()
    {
        snapshotsOnReadBack.clear();
        snapshotPath = path;
        const QtMessageHandler previous = qInstallMessageHandler(snapshotHandler);
        SettingsStore(path).ensureDefaultStatuses();
        qInstallMessageHandler(previous);
        QCOMPARE(snapshotsOnReadBack.size(), 3);
        for (int written = 1; written <= 3; ++written) {
            const QString &snapshot = snapshotsOnReadBack[written - 1];
            for (int key = 1; key <= 3; ++key)
                QCOMPARE(snapshot.contains(statusKey(key) + QLatin1Char('=')), key <= written);
        }
    }

    // The three statuses of a save go to the file in one replacement: at
    // every moment the file holds all three old ones or all three new ones.
    void saveReplacesTheFileOnce()
    {
        const StatusArray saved = {
            Status(QStringLiteral("One"), QColor(1, 1, 1), QStringLiteral(":one:")),
            Status(QStringLiteral("Two"), QColor(2, 2, 2), QStringLiteral(":two:")),
            Status(QStringLiteral("Three"), QColor(3, 3, 3), QStringLiteral(":three:"))};
        SettingsStore store(path);
        store.ensureDefaultStatuses();
#ifdef Q_OS_LINUX
        FileWrites writes(settingsFolder->path(), QStringLiteral("settings.ini"));
        QVERIFY(writes.isValid());
#endif
        snapshotsOnReadBack.clear();
        snapshotPath = path;
        const QtMessageHandler previous = qInstallMessageHandler(snapshotHandler);
        const SettingsResults result = store.saveStatuses(saved);
        qInstallMessageHandler(previous);
        QCOMPARE(result, results(3, SettingsResult::Ok));
#ifdef Q_OS_LINUX
        QCOMPARE(writes.replacements(), 1);
        QCOMPARE(writes.writesInPlace(), 0);
#endif
        // From the first read-back on, the file holds the whole save.
        QCOMPARE(snapshotsOnReadBack.size(), 3);
        for (const QString &snapshot : snapshotsOnReadBack) {
            for (int number = 1; number <= 3; ++number) {
                QCOMPARE(IniLines::find(snapshot.toLatin1(), statusKey(number)),
                         statusLine(number, saved[number - 1]));
            }
        }
    }

    // A key that starts with a status key is another key: its line is
    // neither kept in place of the status line nor replaced by it.
    void similarKeysAreOtherKeys()
    {
        const QByteArray wrongType =
            QByteArray(statusLine(1, customised)).replace("\\aStatus", "\\aStatuz");
        const QByteArray file = "[General]\nstatus10=ten\nstatus1_old=old\n" + wrongType +
                                "\nstatus2=just text\nstatus3=just text\n";
        QVERIFY(writeFile(path, file));
        SettingsStore store(path);
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("abc")),
                 SettingsResult::Ok);
        const QByteArray text = readFile(path);
        QCOMPARE(IniLines::find(text, statusKey(1)), wrongType);
        QCOMPARE(IniLines::find(text, QStringLiteral("status10")), QByteArray("status10=ten"));
        QCOMPARE(IniLines::find(text, QStringLiteral("status1_old")),
                 QByteArray("status1_old=old"));
    }

    void readBackIsLogged()
    {
        LogCapture log;
        SettingsStore(path).saveStatuses(defaultStatuses);
        int lines = 0;
        for (const QString &line : log.lines())
            lines += line.contains(QLatin1String("STATUS")) ? 1 : 0;
        QCOMPARE(lines, 3);
        QVERIFY(log.contains(QStringLiteral("Do Not Disturb")));
    }

    // A save killed between writing and renaming leaves a whole copy of the
    // file (token included) beside it; the next start removes exactly those.
    void leftoversOfKilledSavesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("letters") << "settings.ini.AbCdEf"
                                 << "file" << true;
        QTest::newRow("letters and digits") << "settings.ini.a1B2c3"
                                            << "file" << true;
        QTest::newRow("QSettings' lock") << "settings.ini.lock"
                                         << "file" << false;
        QTest::newRow("five") << "settings.ini.AbCdE"
                              << "file" << false;
        QTest::newRow("seven") << "settings.ini.AbCdEfG"
                               << "file" << false;
        QTest::newRow("not a letter") << "settings.ini.Ab-dEf"
                                      << "file" << false;
        QTest::newRow("not an ASCII letter")
            << QStringLiteral("settings.ini.Ab\u00e9dEf") << "file" << false;
        QTest::newRow("another file's") << "setting5.ini.AbCdEf"
                                        << "file" << false;
        QTest::newRow("a folder") << "settings.ini.AbCdEf"
                                  << "folder" << false;
#ifdef Q_OS_UNIX
        QTest::newRow("a link") << "settings.ini.AbCdEf"
                                << "link" << false;
#endif
    }

    void leftoversOfKilledSavesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        const QString leftover = inFolder(name);
        const QString target = inFolder(QStringLiteral("target"));
        writeFile(target, "token=secret\n");
        if (kind == QLatin1String("file"))
            writeFile(leftover, "token=secret\n");
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(leftover));
        else
            QVERIFY(QFile::link(target, leftover));

        SettingsStore store(path);
        QCOMPARE(!QFileInfo(leftover).exists() && !QFileInfo(leftover).isSymLink(), removed);
        QVERIFY(QFile::exists(target));
    }

#ifdef Q_OS_UNIX
    // Only a regular file of the user's is made private: a folder in its
    // place keeps its mode.
    void folderInPlaceKeepsItsMode()
    {
        QVERIFY(QDir().mkdir(path));
        const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther;
        QVERIFY(QFile::setPermissions(path, mode));
        SettingsStore store(path);
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("abc")),
                 SettingsResult::AccessError);
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 mode);
    }

    // The file will hold the Slack token: only its owner may read it.
    void fileIsPrivateToItsOwner()
    {
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        SettingsStore store(path);
        store.ensureDefaultStatuses();
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
        QFile::setPermissions(path, ownerOnly | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("abc")),
                 SettingsResult::Ok);
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    }

    // Keeping the file private takes group and others' permissions away and
    // gives the owner nothing: a file made read-only stays read-only. (The
    // sync here has nothing to write; a write as root would make the file
    // writable by itself.)
    void readOnlyFileStaysReadOnly()
    {
        const QFile::Permissions ownerBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        SettingsStore(path).ensureDefaultStatuses();
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        QCOMPARE(SettingsStore(path).syncSettings(), SettingsResult::Ok);
        QCOMPARE(QFile::permissions(path) & (ownerBits | QFile::ReadGroup), QFile::ReadOwner);
    }
#endif

    void corruptFileReportsFormatErrorOnNextWrite()
    {
        QVERIFY(writeFile(
            path,
            QByteArray("[General\nstatus1=@Variant(\\0\\0\\0\x7f\\0\\0\\0\\x6Status\n\xff\xfe")));
        {
            QSettings settings(path, QSettings::IniFormat);
            QCOMPARE(settings.status(), QSettings::FormatError);
        }
        SettingsStore store(path);
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("x")),
                 SettingsResult::FormatError);
        // QSettings wrote the file all the same: the error was reported once.
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("y")), SettingsResult::Ok);
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
