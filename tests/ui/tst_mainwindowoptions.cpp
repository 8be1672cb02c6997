// The Options menu of the window where the desktop offers no tray (the
// offscreen platform has none): the options are read from and written to
// settings.ini under keys of their own, values they cannot read stay as they
// are, keeping the window in the tray is not offered, and closing closes (a
// start in the tray shows the window).

#include "desktop/autostart.h"
#include "hidapi_fake.h"
#include "settingsfolder.h"
#include "testfiles.h"
#include "testwindow.h"
#include "widgettesthelpers.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

class TestMainWindowOptions : public QObject
{
    Q_OBJECT

private:
    SettingsFolder settingsFolder;
    QTemporaryDir configHome;

    QString settingsPath() const { return settingsFolder.filePath(); }

    QByteArray settingsFile() const { return readFile(settingsPath()); }

    void writeSettingsFile(const QByteArray &contents)
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    static QAction *option(MainWindow &window, const char *name)
    {
        return child<QAction>(&window, QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(settingsFolder.isValid() && configHome.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    }

    void init()
    {
        HidFake::reset();
        QFile::remove(settingsPath());
        QFile::remove(Autostart::desktopEntryPath());
    }

    void noTray()
    {
        TestWindow window;
        window.show();
        QVERIFY(!option(window, "actionKeepRunningInTray")->isEnabled());
        QVERIFY(option(window, "actionStartAtLogin")->isEnabled());
        QVERIFY(option(window, "actionTurnLightOffOnQuit")->isEnabled());
        // Even with the option stored as on, closing closes.
        writeSettingsFile(settingsFile() + "keepRunningInTray=true\n");
        TestWindow second;
        second.show();
        QVERIFY(option(second, "actionKeepRunningInTray")->isChecked());
        QVERIFY(second.close());
        QVERIFY(!second.isVisible());
        // Nor does a start in the tray (at login) hide the window.
        TestWindow third;
        third.showAtStart(true);
        QVERIFY(third.isVisible());
    }

    void optionsAreStored_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::newRow("tray") << "actionKeepRunningInTray"
                              << "keepRunningInTray";
        QTest::newRow("light") << "actionTurnLightOffOnQuit"
                               << "turnLightOffOnQuit";
        // Enabled only while Slack is connected.
        QTest::newRow("follow Slack") << "actionFollowSlack"
                                      << "followSlack";
    }

    // The submenus of "Follow Slack": their defaults checked, a choice kept
    // in settings.ini and checked in the next window; "Change nothing" is 0.
    void slackSubmenusAreStored()
    {
        {
            TestWindow window;
            QVERIFY(option(window, "actionSlackDndStatus3")->isChecked());
            QVERIFY(option(window, "actionSlackOtherChangeNothing")->isChecked());
            option(window, "actionSlackDndChangeNothing")->trigger();
            option(window, "actionSlackOtherStatus2")->trigger();
            QVERIFY(option(window, "actionSlackDndChangeNothing")->isChecked());
            QVERIFY(!option(window, "actionSlackDndStatus3")->isChecked());
            QVERIFY(settingsFile().contains("slackDndStatus=0"));
            QVERIFY(settingsFile().contains("slackOtherStatus=2"));
            QCOMPARE(option(window, "actionSlackOtherStatus2")->text(), QStringLiteral("Busy"));
        }
        {
            TestWindow window;
            QVERIFY(option(window, "actionSlackDndChangeNothing")->isChecked());
            QVERIFY(option(window, "actionSlackOtherStatus2")->isChecked());
        }
        // Values out of range read as the defaults.
        QByteArray contents = settingsFile();
        contents.replace("slackDndStatus=0", "slackDndStatus=4");
        contents.replace("slackOtherStatus=2", "slackOtherStatus=two");
        writeSettingsFile(contents);
        TestWindow window;
        QVERIFY(option(window, "actionSlackDndStatus3")->isChecked());
        QVERIFY(option(window, "actionSlackOtherChangeNothing")->isChecked());
    }

    void optionsAreStored()
    {
        QFETCH(QString, action);
        QFETCH(QString, key);
        {
            TestWindow window;
            QAction *toggle = option(window, qPrintable(action));
            QVERIFY(!toggle->isChecked());
            QVERIFY(!settingsFile().contains(key.toLatin1()));
            // Without a tray the tray option is disabled, and a disabled
            // action does not trigger (Qt 6): enabled here to check its key.
            toggle->setEnabled(true);
            toggle->trigger();
            QVERIFY(settingsFile().contains(key.toLatin1() + "=true"));
        }
        {
            TestWindow window;
            QAction *toggle = option(window, qPrintable(action));
            QVERIFY(toggle->isChecked());
            toggle->setEnabled(true);
            toggle->trigger();
            QVERIFY(settingsFile().contains(key.toLatin1() + "=false"));
        }
        TestWindow window;
        QVERIFY(!option(window, qPrintable(action))->isChecked());
    }

    // A value that is neither true nor false reads as off and is kept while
    // other options are written.
    void unreadableValuesAreKept()
    {
        {
            TestWindow first; // writes the default statuses
        }
        writeSettingsFile(settingsFile() + "keepRunningInTray=1\nturnLightOffOnQuit=maybe\n"
                                           "someoneElsesKey=42\n");
        TestWindow window;
        QVERIFY(!option(window, "actionKeepRunningInTray")->isChecked());
        QVERIFY(!option(window, "actionTurnLightOffOnQuit")->isChecked());
        option(window, "actionTurnLightOffOnQuit")->trigger();
        const QByteArray contents = settingsFile();
        QVERIFY(contents.contains("turnLightOffOnQuit=true"));
        QVERIFY(contents.contains("keepRunningInTray=1"));
        QVERIFY(contents.contains("someoneElsesKey=42"));
    }

    void startAtLogin()
    {
        const QString entry = Autostart::desktopEntryPath();
        QVERIFY(entry.startsWith(configHome.path() + QStringLiteral("/autostart/")));
        {
            TestWindow window;
            QAction *toggle = option(window, "actionStartAtLogin");
            QVERIFY(!toggle->isChecked());
            toggle->trigger();
            QVERIFY(QFile::exists(entry));
        }
        // The state is the entry's, not a stored key.
        QVERIFY(!settingsFile().contains("tartAtLogin"));
        TestWindow window;
        QAction *toggle = option(window, "actionStartAtLogin");
        QVERIFY(toggle->isChecked());
        toggle->trigger();
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!toggle->isChecked());
    }

    // When the entry cannot be written the mark goes back and the reason shows
    // in a place of its own, which the light's messages leave alone.
    void startAtLoginFails()
    {
        const QString folder = configHome.filePath(QStringLiteral("autostart"));
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
        blocker.close();
        TestWindow window;
        QAction *toggle = option(window, "actionStartAtLogin");
        toggle->trigger();
        QVERIFY(!toggle->isChecked());
        const QStatusBar *bar = window.statusBar();
        QVERIFY2(bar->currentMessage().contains(QLatin1String("autostart")),
                 qPrintable(bar->currentMessage()));
        HidFake::setAttachedLights(0);
        child<QPushButton>(&window, QStringLiteral("statusButton2"))->click();
        QVERIFY(!child<QLabel>(&window, QStringLiteral("errorMessage"))->text().isEmpty());
        QVERIFY(bar->currentMessage().contains(QLatin1String("autostart")));
        QVERIFY(QFile::remove(folder));
    }
};

QTEST_MAIN(TestMainWindowOptions)
#include "tst_mainwindowoptions.moc"
