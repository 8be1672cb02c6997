#include "settings/settingsfile.h"
#include "teststatuses.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr QFile::Permissions anyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
constexpr QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A folder in which no one, root included, may create a file.
const QString unwritableFolder = QStringLiteral("/proc");

// Unset when value is null.
void setEnvironment(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

Q_DECLARE_METATYPE(SettingsLocation)
Q_DECLARE_METATYPE(SettingsResult)

// Where settings.ini lies for each location, and that the settings store
// writes it there, private to its owner, creating the folders it needs.
class TestSettingsLocation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir root;
    QByteArray savedHome;
    QByteArray savedConfigHome;

    // A path below the test's temporary folder; absolute paths stay as they are.
    QString resolved(const QString &path) const
    {
        return path.startsWith(QLatin1Char('/')) ? path : root.filePath(path);
    }

private slots:
    void init()
    {
        savedHome = qgetenv("HOME");
        savedConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? qgetenv("XDG_CONFIG_HOME")
                                                                       : QByteArray();
        QVERIFY(root.isValid());
        for (const char *folder : {"bin", "home", "config"})
            QVERIFY(QDir(root.path()).mkdir(QString::fromLatin1(folder)));
        qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    }

    void cleanup()
    {
        setEnvironment("HOME", savedHome);
        setEnvironment("XDG_CONFIG_HOME", savedConfigHome);
        QVERIFY(root.remove());
        QVERIFY(QDir().mkpath(root.path()));
    }

    void storesWhereTheBuildKeepsSettings_data()
    {
        QTest::addColumn<SettingsLocation>("location");
        QTest::addColumn<QString>("executableFolder");
        QTest::addColumn<QString>("configHome"); // null: XDG_CONFIG_HOME unset
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<SettingsResult>("expectedResult");

        const auto beside = SettingsLocation::BesideExecutable;
        const auto user = SettingsLocation::UserConfiguration;
        QTest::newRow("portable, writable folder") << beside << "bin"
                                                   << "config"
                                                   << "bin/settings.ini" << SettingsResult::Ok;
        QTest::newRow("portable, no writable folder")
            << beside << unwritableFolder << "config" << unwritableFolder + "/settings.ini"
            << SettingsResult::AccessError;
        QTest::newRow("user folder, XDG_CONFIG_HOME set")
            << user << "bin"
            << "config"
            << "config/nudora/settings.ini" << SettingsResult::Ok;
        QTest::newRow("user folder, XDG_CONFIG_HOME unset")
            << user << "bin" << QString() << "home/.config/nudora/settings.ini"
            << SettingsResult::Ok;
        QTest::newRow("user folder, XDG_CONFIG_HOME not made yet")
            << user << "bin"
            << "new/config"
            << "new/config/nudora/settings.ini" << SettingsResult::Ok;
        QTest::newRow("user folder, executable's folder not writable")
            << user << unwritableFolder << "config"
            << "config/nudora/settings.ini" << SettingsResult::Ok;
    }

    void storesWhereTheBuildKeepsSettings()
    {
        QFETCH(SettingsLocation, location);
        QFETCH(QString, executableFolder);
        QFETCH(QString, configHome);
        QFETCH(QString, expectedFile);
        QFETCH(SettingsResult, expectedResult);
        setEnvironment("XDG_CONFIG_HOME", configHome.isNull()
                                              ? QByteArray()
                                              : QFile::encodeName(resolved(configHome)));

        const QString file = settingsFilePath(location, resolved(executableFolder));
        QCOMPARE(file, resolved(expectedFile));

        SettingsStore store(file);
        const SettingsResults results = store.ensureDefaultStatuses();
        QCOMPARE(results, SettingsResults(3, expectedResult));

        // Nothing lands anywhere else: not beside the executable when the
        // user's folder is used, not in the user's folders when beside it.
        if (location == SettingsLocation::UserConfiguration)
            QVERIFY(QDir(resolved(QStringLiteral("bin")))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
        else
            for (const char *folder : {"home", "config"})
                QVERIFY(QDir(root.filePath(QString::fromLatin1(folder)))
                            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                            .isEmpty());
        if (expectedResult != SettingsResult::Ok) {
            QVERIFY(!QFileInfo::exists(file));
            return;
        }

        QCOMPARE(QFileInfo(file).permissions() & anyone, privateFile);
        QVERIFY(hasAllStatusKeys(file));
        // The folders made for it are open to the user only.
        if (location == SettingsLocation::UserConfiguration) {
            const QString folder = QFileInfo(file).absolutePath();
            QCOMPARE(QFileInfo(folder).permissions() & anyone, privateFolder);
            if (configHome.isNull())
                QCOMPARE(QFileInfo(QFileInfo(folder).absolutePath()).permissions() & anyone,
                         privateFolder);
        }
    }

    // An existing folder keeps the permissions its owner gave it.
    void leavesAnExistingFolderAsItIs()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        const QString folder = root.filePath(QStringLiteral("config/nudora"));
        QVERIFY(QDir().mkdir(folder));
        const QFile::Permissions shared = privateFolder | QFile::ReadGroup | QFile::ExeGroup;
        QVERIFY(QFile::setPermissions(folder, shared));

        SettingsStore store(settingsFilePath(SettingsLocation::UserConfiguration, QString()));
        QCOMPARE(store.ensureDefaultStatuses(), SettingsResults(3, SettingsResult::Ok));
        QCOMPARE(QFileInfo(folder).permissions() & anyone, shared);
        QCOMPARE(QFileInfo(folder + QStringLiteral("/settings.ini")).permissions() & anyone,
                 privateFile);
    }
};

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settingslocation.moc"
