#include "logcapture.h"
#include "modalanswerer.h"
#include "status/settingsstore.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

bool sameStatus(const Status &a, const Status &b)
{
    return a.name == b.name && a.color == b.color && a.slackEmoji == b.slackEmoji;
}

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

const Status customised(QStringLiteral("Gone fishing"), QColor(1, 2, 3), QStringLiteral(":fish:"));

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *dir = nullptr;
    QString path;

private slots:
    void initTestCase() { registerStatusType(); }

    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        overrideSettingsDirectory(dir->path());
        path = settingsFilePath();
    }

    void cleanup()
    {
        delete dir;
        dir = nullptr;
    }

    void pathIsBesideTheExecutableByDefault()
    {
        overrideSettingsDirectory(QString());
        QCOMPARE(settingsFilePath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/settings.ini"));
        overrideSettingsDirectory(dir->path());
        QCOMPARE(settingsFilePath(), dir->path() + QStringLiteral("/settings.ini"));
    }

    void firstStartWritesTheDefaults()
    {
        ModalAnswerer answerer;
        {
            QSettings settings(path, QSettings::IniFormat);
            QVERIFY(!hasAllStatuses(&settings));
            ensureDefaultStatuses(&settings);
            QVERIFY(hasAllStatuses(&settings));
        }
        QCOMPARE(answerer.count(), 0);
        const QByteArray text = readFile(path);
        QVERIFY(text.startsWith("[General]"));
        QVERIFY(!text.contains("token"));
        QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.allKeys(), QStringList({"status1", "status2", "status3"}));
        StatusArray loaded;
        loadStatuses(&reread, loaded);
        for (int i = 0; i < 3; ++i)
            QVERIFY(sameStatus(loaded[i], defaultStatuses[i]));
    }

    void secondStartWritesNothing()
    {
        {
            QSettings settings(path, QSettings::IniFormat);
            ensureDefaultStatuses(&settings);
        }
        const QByteArray before = readFile(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        QTest::qWait(20);
        ModalAnswerer answerer;
        LogCapture log;
        {
            QSettings settings(path, QSettings::IniFormat);
            ensureDefaultStatuses(&settings);
        }
        QCOMPARE(readFile(path), before);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        QCOMPARE(answerer.count(), 0);
        QVERIFY(!log.contains(QStringLiteral("STATUS")));
    }

    // A missing key gets its own default; the user's other statuses stay.
    void missingKeyIsRestoredAlone()
    {
        {
            QSettings settings(path, QSettings::IniFormat);
            saveStatuses(&settings, {customised, customised, customised});
            settings.remove(QStringLiteral("status2"));
            settings.sync();
        }
        QSettings settings(path, QSettings::IniFormat);
        ensureDefaultStatuses(&settings);
        StatusArray loaded;
        QSettings reread(path, QSettings::IniFormat);
        loadStatuses(&reread, loaded);
        QVERIFY(sameStatus(loaded[0], customised));
        QVERIFY(sameStatus(loaded[1], defaultStatuses[1]));
        QVERIFY(sameStatus(loaded[2], customised));
    }

    void plainTextValueReadsAsEmptyWhiteAndIsKept()
    {
        {
            QSettings settings(path, QSettings::IniFormat);
            ensureDefaultStatuses(&settings);
            settings.setValue(QStringLiteral("status1"), QStringLiteral("just text"));
            settings.sync();
        }
        QSettings settings(path, QSettings::IniFormat);
        ensureDefaultStatuses(&settings);
        StatusArray loaded;
        loadStatuses(&settings, loaded);
        QCOMPARE(loaded[0].name, QString());
        QCOMPARE(loaded[0].color, QColor(Qt::white));
        QCOMPARE(loaded[0].slackEmoji, QString());
        QVERIFY(sameStatus(loaded[1], defaultStatuses[1]));
        QVERIFY(readFile(path).contains("status1=just text"));
    }

    void unwritableDirectoryShowsOneBoxPerKey()
    {
        // A plain file where the folder should be: nothing can be written there,
        // even by root.
        const QString notAFolder = dir->filePath(QStringLiteral("not-a-folder"));
        writeFile(notAFolder, "x");
        overrideSettingsDirectory(notAFolder);
        ModalAnswerer answerer;
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        ensureDefaultStatuses(&settings);
        QCOMPARE(answerer.messages(),
                 QStringList({"Access Error", "Access Error", "Access Error"}));
        StatusArray loaded;
        loadStatuses(&settings, loaded);
        for (int i = 0; i < 3; ++i)
            QVERIFY(sameStatus(loaded[i], defaultStatuses[i]));
        QVERIFY(!QFile::exists(settingsFilePath()));
    }

    // QSettings rewrites the whole file on every sync. A status line that it
    // could not read comes through every later write unchanged, byte for
    // byte, until the user saves that status.
    void unreadableStatusLineIsKept_data()
    {
        QTest::addColumn<QByteArray>("line");
        const QByteArray valid = statusLine(1, customised);
        QByteArray wrongType = valid;
        wrongType.replace("\\aStatus", "\\aStatuz");
        QTest::newRow("foreign type name") << wrongType;
        QTest::newRow("cut short") << valid.left(valid.size() / 2) + ')';
        QTest::newRow("unterminated") << valid.left(valid.size() / 2);
        QTest::newRow("binary") << QByteArray("status1=\x01\x02\xfe\xff\x7f\\x\\0@", 17);
        QTest::newRow("continued") << valid.left(40) + "\\\n" + valid.mid(40);
        QTest::newRow("spaced") << " status1 = " + valid.mid(8);
        QTest::newRow("invalid") << QByteArray("status1=@Invalid()");
    }

    void unreadableStatusLineIsKept()
    {
        QFETCH(QByteArray, line);
        writeFile(path, "[General]\r\n" + line + "\r\nstatus3=just text\r\n");
        ModalAnswerer answerer;
        QSettings settings(path, QSettings::IniFormat);
        // status2 is missing: only it gets its default.
        ensureDefaultStatuses(&settings);
        settings.setValue(QStringLiteral("token"), QStringLiteral("abc"));
        QVERIFY(syncSettings(&settings));
        QCOMPARE(answerer.count(), 0);
        const QByteArray text = readFile(path);
        QVERIFY2(text.contains(line + '\n'), text.constData());
        QVERIFY(text.contains("status3=just text\n"));
        QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("token")).toString(), QStringLiteral("abc"));
        StatusArray loaded;
        loadStatuses(&reread, loaded);
        QVERIFY(sameStatus(loaded[1], defaultStatuses[1]));
        QCOMPARE(loaded[2].name, QString());

        // A save replaces it.
        saveStatuses(&settings, {customised, customised, customised});
        QVERIFY(!readFile(path).contains(line + '\n'));
        QSettings saved(path, QSettings::IniFormat);
        loadStatuses(&saved, loaded);
        for (const Status &status : loaded)
            QVERIFY(sameStatus(status, customised));
    }

    // QSettings keeps reporting the first error it met; a write that works
    // again after the folder came back shows no box.
    void accessErrorIsShownOnlyWhileItLasts()
    {
        const QString folder = dir->filePath(QStringLiteral("folder"));
        const QString away = dir->filePath(QStringLiteral("away"));
        QVERIFY(QDir().mkpath(folder));
        overrideSettingsDirectory(folder);
        path = settingsFilePath();
        QSettings settings(path, QSettings::IniFormat);
        ensureDefaultStatuses(&settings);
        QVERIFY(QDir().rename(folder, away));
        writeFile(folder, "x");
        {
            ModalAnswerer answerer;
            saveStatuses(&settings, {customised, customised, customised});
            QCOMPARE(answerer.messages(),
                     QStringList({"Access Error", "Access Error", "Access Error"}));
        }
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(away, folder));
        ModalAnswerer answerer;
        saveStatuses(&settings, {customised, customised, customised});
        settings.setValue(QStringLiteral("token"), QStringLiteral("abc"));
        QVERIFY(syncSettings(&settings));
        QCOMPARE(answerer.count(), 0);
        QSettings reread(path, QSettings::IniFormat);
        StatusArray loaded;
        loadStatuses(&reread, loaded);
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
        QSettings settings(path, QSettings::IniFormat);
        saveStatuses(&settings, saved);
        StatusArray sameRun;
        loadStatuses(&settings, sameRun);
        QSettings reread(path, QSettings::IniFormat);
        StatusArray nextRun;
        loadStatuses(&reread, nextRun);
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
        {
            QSettings settings(path, QSettings::IniFormat);
            ensureDefaultStatuses(&settings);
        }
        qInstallMessageHandler(previous);
        QCOMPARE(snapshotsOnReadBack.size(), 3);
        for (int written = 1; written <= 3; ++written) {
            const QString &snapshot = snapshotsOnReadBack[written - 1];
            for (int key = 1; key <= 3; ++key)
                QCOMPARE(snapshot.contains(statusKey(key) + QLatin1Char('=')), key <= written);
        }
    }

    void readBackIsLogged()
    {
        LogCapture log;
        QSettings settings(path, QSettings::IniFormat);
        saveStatuses(&settings, defaultStatuses);
        int lines = 0;
        for (const QString &line : log.lines())
            lines += line.contains(QLatin1String("STATUS")) ? 1 : 0;
        QCOMPARE(lines, 3);
        QVERIFY(log.contains(QStringLiteral("Do Not Disturb")));
    }

#ifdef Q_OS_UNIX
    // The file will hold the Slack token: only its owner may read it.
    void fileIsPrivateToItsOwner()
    {
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        QSettings settings(path, QSettings::IniFormat);
        ensureDefaultStatuses(&settings);
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
        QFile::setPermissions(path, ownerOnly | QFile::ReadGroup | QFile::ReadOther);
        settings.setValue(QStringLiteral("token"), QStringLiteral("abc"));
        QVERIFY(syncSettings(&settings));
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    }

    // Keeping the file private takes group and others' permissions away and
    // gives the owner nothing: a file made read-only stays read-only. (The
    // sync here has nothing to write; a write as root would make the file
    // writable by itself.)
    void readOnlyFileStaysReadOnly()
    {
        const QFile::Permissions ownerBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        {
            QSettings settings(path, QSettings::IniFormat);
            ensureDefaultStatuses(&settings);
        }
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        ModalAnswerer answerer;
        QSettings settings(path, QSettings::IniFormat);
        QVERIFY(syncSettings(&settings));
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(QFile::permissions(path) & (ownerBits | QFile::ReadGroup), QFile::ReadOwner);
    }
#endif

    void corruptFileReportsFormatErrorOnNextWrite()
    {
        writeFile(
            path,
            QByteArray("[General\nstatus1=@Variant(\\0\\0\\0\x7f\\0\\0\\0\\x6Status\n\xff\xfe"));
        ModalAnswerer answerer;
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.status(), QSettings::FormatError);
        settings.setValue(QStringLiteral("token"), QStringLiteral("x"));
        QVERIFY(!syncSettings(&settings));
        QCOMPARE(answerer.messages(), QStringList({"Format Error"}));
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
