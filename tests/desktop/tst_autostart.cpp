// The XDG autostart entry, written under a temporary XDG_CONFIG_HOME: its Exec
// (the program and --in-tray) quoted as desktop entries require (checked by
// desktop-file-validate, and by GLib starting a program from folders with
// awkward names), its state read back, an entry of an earlier version without
// the argument still counted, removed again.

#include "desktop/autostart.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// desktop-file-validate's verdict on an entry; empty when it passes.
QString validate(const QString &path)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validator.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not run (package desktop-file-utils)");
    const QString output = QString::fromLocal8Bit(validator.readAll());
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("failed") : output;
    // It warns on stdout but exits 0 for hints; a warning counts as a failure.
    return output.trimmed();
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir configHome;

    // The Exec value that starts this test program, with --in-tray or without.
    static QByteArray execLine(bool inTray)
    {
        const QStringList arguments =
            inTray ? QStringList{Autostart::startArgument()} : QStringList();
        return Autostart::desktopExecValue(QCoreApplication::applicationFilePath(), arguments)
            .toUtf8();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(configHome.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    }

    void entryIsWrittenValidatedAndRemoved()
    {
        const QString entry = Autostart::desktopEntryPath();
        QCOMPARE(entry,
                 configHome.filePath(QStringLiteral("autostart/io.github.nudora.Nudora.desktop")));
        QVERIFY(!Autostart::isEnabled());

        QString error;
        QVERIFY(Autostart::setEnabled(true, &error));
        QVERIFY(Autostart::isEnabled());
        const QString verdict = validate(entry);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        file.close();
        QVERIFY2(contents.contains("\nExec=" + execLine(true) + "\n"), contents.constData());
        QVERIFY(execLine(true).endsWith(" \"--in-tray\""));

        // Written again, the same.
        QVERIFY(Autostart::setEnabled(true, &error));
        QVERIFY(Autostart::isEnabled());

        QVERIFY(Autostart::setEnabled(false, &error));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!Autostart::isEnabled());
        // Removing what is not there succeeds.
        QVERIFY(Autostart::setEnabled(false, &error));
    }

    // An entry written before the program took --in-tray starts it as it
    // always did and counts as on; turned on again, it gets the argument.
    void entryOfAnEarlierVersion()
    {
        const QString entry = Autostart::desktopEntryPath();
        QFile file(entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Nudora\nExec=" + execLine(false) +
                   "\n");
        file.close();
        QVERIFY(Autostart::isEnabled());
        QString error;
        QVERIFY(Autostart::setEnabled(true, &error));
        QVERIFY(Autostart::isEnabled());
        QVERIFY(readFile(entry).contains("\nExec=" + execLine(true) + "\n"));
        QVERIFY(Autostart::setEnabled(false, &error));
    }

    // An entry that starts another program does not count as this one's.
    void entryOfAnotherProgram()
    {
        const QString entry = Autostart::desktopEntryPath();
        QFile file(entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Nudora\nExec=/opt/other/nudora\n");
        file.close();
        QVERIFY(!Autostart::isEnabled());
        QString error;
        QVERIFY(Autostart::setEnabled(false, &error));
    }

    void execQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("exec");
        const QStringList none;
        const QStringList inTray{QStringLiteral("--in-tray")};
        QTest::newRow("plain") << "/usr/lib/nudora/nudora" << none << "\"/usr/lib/nudora/nudora\"";
        QTest::newRow("space") << "/home/a b/nudora" << none << "\"/home/a b/nudora\"";
        QTest::newRow("double quote") << "/home/a\"b/nudora" << none << "\"/home/a\\\\\"b/nudora\"";
        QTest::newRow("dollar and backtick")
            << "/home/$HOME`x`/nudora" << none << "\"/home/\\\\$HOME\\\\`x\\\\`/nudora\"";
        QTest::newRow("backslash") << "/home/a\\b/nudora" << none << "\"/home/a\\\\\\\\b/nudora\"";
        // Literal percent signs are doubled, also inside quotes; GLib would
        // look for a program under "100%%", so a shell starts it.
        QTest::newRow("percent") << "/home/100%/nudora" << none
                                 << "/bin/sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/home/100%%/nudora\"";
        QTest::newRow("argument") << "/usr/lib/nudora/nudora" << inTray
                                  << R"("/usr/lib/nudora/nudora" "--in-tray")";
        QTest::newRow("percent, argument")
            << "/home/100%/nudora" << inTray
            << R"(/bin/sh -c "exec \\"\\$0\\" \\"\\$@\\"" "/home/100%%/nudora" "--in-tray")";
        QTest::newRow("non-ASCII") << "/home/zoë/nudora" << none << "\"/home/zoë/nudora\"";
    }

    // Each value, written into an entry of its own, passes the validator.
    void execQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::desktopExecValue(program, arguments), exec);
        const QString path = configHome.filePath(QStringLiteral("quoting.desktop"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Desktop Entry]\nType=Application\nName=Nudora\nExec=" + exec.toUtf8() + "\n");
        file.close();
        const QString verdict = validate(path);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    void glibStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("plain") << "nudora";
        QTest::newRow("space") << "a b";
        QTest::newRow("quotes") << "a\"b'c";
        QTest::newRow("dollar and backtick") << "$HOME`x`";
        QTest::newRow("backslash") << "a\\b\\\\n";
        QTest::newRow("percent") << "100%";
        QTest::newRow("field codes") << "%f%U%d%%";
        QTest::newRow("non-ASCII") << "zoë";
    }

    // The entry as GLib reads it: an entry it refuses, or a program it starts
    // under another name or with other arguments, fails here (gio launch, package libglib2.0-bin).
    void glibStartsTheProgram()
    {
        QFETCH(QString, folderName);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QVERIFY(QDir(base.path()).mkdir(folderName));
        const QString program = base.filePath(folderName + QStringLiteral("/nudora"));
        const QString marker = base.filePath(QStringLiteral("started"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/../started\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

        const QString entry = base.filePath(QStringLiteral("entry.desktop"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Nudora\nExec=" +
                   Autostart::desktopExecValue(program, {Autostart::startArgument()}).toUtf8() +
                   "\n");
        file.close();

        QProcess gio;
        gio.setProcessChannelMode(QProcess::MergedChannels);
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry});
        QVERIFY2(gio.waitForFinished(30000), "gio (package libglib2.0-bin) did not run");
        QVERIFY2(gio.exitStatus() == QProcess::NormalExit && gio.exitCode() == 0,
                 gio.readAll().constData());
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), QFile::encodeName(program) + "\n--in-tray\n",
                                  30000);
    }

    void unwritableFolder()
    {
        const QString folder = configHome.filePath(QStringLiteral("autostart"));
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QVERIFY(!Autostart::setEnabled(true, &error));
        QVERIFY2(error.contains(folder), qPrintable(error));
        QVERIFY(!Autostart::isEnabled());
        QVERIFY(QFile::remove(folder));
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
