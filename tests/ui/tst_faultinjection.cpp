#include "hidapi_fake.h"
#include "logcapture.h"
#include "modalanswerer.h"
#include "slackfixture.h"
#include "settings/settingsstore.h"
#include "testfiles.h"
#include "ui/customizestatuswidget.h"
#include "ui/mainwindow.h"
#include "ui/slackdialog.h"
#include "widgettesthelpers.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QStatusBar>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {

const quint64 cipherKey = 0x1122334455667788ULL;
const QString noDeviceMessage =
    QStringLiteral("No device connected. Please reconnect your device and try again.");
const QString notWrittenMessage =
    QStringLiteral("The light did not take the colour. Please reconnect your device.");
const Status focus(QStringLiteral("Focus"), QColor(10, 20, 30), QStringLiteral(":dart:"));

// Answers the Slack dialog with a code and OK. A failed exchange, which the
// dialog shows in a box and stays open, is added to shown (when given); the
// box is closed and the dialog then cancelled. Every other box is closed with
// its default button.
ModalAnswerer::Action answerSlackDialog(QStringList *shown = nullptr)
{
    return [shown](QWidget *modal) {
        if (auto *dialog = qobject_cast<SlackDialog *>(modal)) {
            QTest::keyClicks(dialog->findChild<QLineEdit *>("tokenLineEdit"), "the-code");
            dialog->findChild<QDialogButtonBox *>("buttonBox")
                ->button(QDialogButtonBox::Ok)
                ->click();
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        const bool failure = box && box->text().startsWith(QLatin1String("Error: "));
        if (failure && shown)
            shown->append(box->text());
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (!failure)
            return;
        for (SlackDialog *slackDialog : topLevelWindows<SlackDialog>())
            QMetaObject::invokeMethod(slackDialog, "reject", Qt::QueuedConnection);
    };
}

} // namespace

// Faults from outside while the window runs: the light coming and going or
// failing, the settings folder vanishing, the Slack connection closed in the
// middle of a reply. Each ends in its own message (or none), the window stays
// usable, and nothing stored is lost.
class TestFaultInjection : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<WindowFixture> fixture;
    QString folder; // the settings folder

    FakeSlackServer &server() const { return slack->server(); }
    void openWindow() { fixture->openWindow(); }
    MainWindow *window() const { return fixture->window(); }
    QPushButton *statusButton(int number) const { return fixture->statusButton(number); }
    QString storedToken() const { return slack->storedToken(); }
    QString errorMessage() const { return child<QLabel>(window(), "errorMessage")->text(); }
    QString statusLabel() const { return child<QLabel>(window(), "statusLabel")->text(); }

    // Switches through the three statuses and checks the window follows.
    void verifyUsable()
    {
        for (int number = 3; number >= 1; --number) {
            QVERIFY(statusButton(number)->isEnabled());
            QTest::mouseClick(statusButton(number), Qt::LeftButton);
            QCOMPARE(statusLabel(), statusButton(number)->text().replace("&&", "&"));
        }
    }

    void storeToken() { slack->storeToken(QStringLiteral("xoxp-fault-token")); }

    void waitForSlack(int requests)
    {
        QTRY_COMPARE(server().requests().size(), requests);
        QTRY_VERIFY(window()->findChildren<QNetworkReply *>().isEmpty());
    }

private slots:
    void initTestCase()
    {
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    void init()
    {
        slack->reset();
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(fixture->isValid());
        folder = fixture->settingsFolder().path();
    }

    void cleanup() { fixture.reset(); }

    // The light is gone on every other report while the slider is dragged:
    // the message comes and goes with each report, and no handle is left open.
    void lightUnpluggedOnEveryOtherReportDuringDrag()
    {
        openWindow();
        QCOMPARE(errorMessage(), QString());
        HidFake::setUnplugEveryOtherOpen(true);
        auto *slider = child<QSlider>(window(), "brightnessSlider");
        slider->setSliderDown(true);
        int missed = 0;
        for (int value = slider->value() - 1; value >= 10; --value) {
            HidFake::clearCalls();
            slider->setValue(value);
            const QList<HidFake::Call> &calls = HidFake::calls();
            QVERIFY(!calls.isEmpty());
            const bool present = calls.last().function == "hid_write";
            missed += present ? 0 : 1;
            QCOMPARE(errorMessage(), present ? QString() : noDeviceMessage);
            QVERIFY(HidFake::openHandles() <= 1);
        }
        slider->setSliderDown(false);
        QVERIFY(missed >= 40);
        QCOMPARE(child<QLabel>(window(), "errorMessage")->styleSheet(),
                 QStringLiteral("QLabel { color : red; }"));
        HidFake::setUnplugEveryOtherOpen(false);
        verifyUsable();
        QCOMPARE(errorMessage(), QString());
    }

    void lightFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("reportsWritten");
        QTest::newRow("writes fail")
            << "write" << notWrittenMessage << "Error: Problem writing to hid device." << false;
        QTest::newRow("hid_init fails")
            << "init" << QString() << "Error: Problem initializing the hidapi library." << true;
        QTest::newRow("no light") << "absent" << noDeviceMessage << "Error: No device connected."
                                  << false;
    }

    void lightFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        QFETCH(bool, reportsWritten);
        HidFake::setWriteFails(fault == "write");
        HidFake::setInitFails(fault == "init");
        HidFake::setAttachedLights(fault == "absent" ? 0 : 1);
        LogCapture log;
        ModalAnswerer answerer;
        openWindow();
        verifyUsable();
        QCOMPARE(errorMessage(), message);
        QVERIFY(log.lines().contains(logLine));
        QCOMPARE(!HidFake::writtenReports().isEmpty(), reportsWritten);
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(HidFake::openHandles(), fault == "absent" ? 0 : 1);
        QCOMPARE(child<QLabel>(window(), "errorMessage")->styleSheet(),
                 message.isEmpty() ? QString() : QStringLiteral("QLabel { color : red; }"));

        // The next colour that reaches the light clears the message.
        HidFake::setWriteFails(false);
        HidFake::setAttachedLights(1);
        verifyUsable();
        QCOMPARE(errorMessage(), QString());
    }

    // The message of a failed write is one line that fits the label.
    void failedWriteMessageFits()
    {
        HidFake::setWriteFails(true);
        openWindow();
        auto *label = child<QLabel>(window(), "errorMessage");
        QCOMPARE(label->text(), notWrittenMessage);
        QVERIFY(!notWrittenMessage.contains(QLatin1Char('\n')));
        QVERIFY(label->fontMetrics().horizontalAdvance(notWrittenMessage) <= label->width());
    }

    // The settings folder is removed while the window runs, or a plain file
    // takes its place (which even root cannot write into). A removed folder
    // is made again by the next write. A blocked one makes each write report
    // "Access Error" while the statuses saved stay in effect; a token that
    // could not be kept (no keyring here, and no file) still connects this
    // run, and the window says it was not kept, without a box. The file that
    // was there is intact when the folder comes back, and the next save
    // writes everything the user set, with no box.
    void settingsFolderLostMidRun_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("folder removed") << false;
        QTest::newRow("plain file in its place") << true;
    }

    void settingsFolderLostMidRun()
    {
        QFETCH(bool, blocked);
        openWindow();
        const QByteArray stored = readFile(settingsFilePath());
        QVERIFY(!stored.isEmpty());
        const QString away = folder + QStringLiteral("-away");
        if (blocked) {
            QVERIFY(QDir().rename(folder, away));
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir(folder).removeRecursively());
        }
        const QString accessError = QStringLiteral("Access Error");

        // A save in the customisation form.
        child<QAction>(window(), "actionCustomize_Statuses")->trigger();
        CustomizeStatusWidget *form = topLevelWindows<CustomizeStatusWidget>().value(0);
        QVERIFY(form);
        child<QLineEdit>(form, "nameLineEdit1")->setText(focus.name);
        {
            ModalAnswerer answerer;
            QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);
            QCOMPARE(answerer.messages(), blocked
                                              ? QStringList({accessError, accessError, accessError})
                                              : QStringList());
        }
        QCOMPARE(statusButton(1)->text(), focus.name);

        // A token stored by the Slack dialog.
        {
            ModalAnswerer answerer(answerSlackDialog());
            server().setDefaultReply(FakeSlackServer::Reply::json(
                R"({"ok":true,"authed_user":{"access_token":"xoxp-new"}})"));
            child<QPushButton>(window(), "connectToSlackButton")->click();
            QCOMPARE(answerer.messages(), QStringList({"SlackDialog"}));
        }
        QVERIFY(child<QCheckBox>(window(), "updateSlackCheckBox")->isEnabled());
        if (blocked)
            QTRY_VERIFY(window()->statusBar()->currentMessage().contains(
                QLatin1String("could not be stored")));
        QVERIFY(topLevelWindows<SlackDialog>().isEmpty());
        verifyUsable();

        if (blocked) {
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().rename(away, folder));
            QCOMPARE(readFile(settingsFilePath()), stored);
            child<QAction>(window(), "actionCustomize_Statuses")->trigger();
            form = topLevelWindows<CustomizeStatusWidget>().value(0);
            QVERIFY(form);
            ModalAnswerer answerer(answerSlackDialog());
            QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);
            QCOMPARE(answerer.count(), 0);
            child<QAction>(window(), "actionReconfigure_Slack")->trigger();
            QCOMPARE(answerer.messages(), QStringList({"SlackDialog"}));
            QVERIFY(child<QCheckBox>(window(), "updateSlackCheckBox")->isEnabled());
        }
        const StatusArray statuses = SettingsStore(settingsFilePath()).loadStatuses();
        QCOMPARE(statuses[0].name, focus.name);
        QCOMPARE(statuses[1].name, defaultStatuses[1].name);
        QTRY_COMPARE(storedToken(), QStringLiteral("xoxp-new"));
    }

    // The server closes the TLS connection in the middle of a reply: a status
    // update passes silently, a code exchange says it could not reach Slack
    // and why; the window and
    // the stored token stay as they were.
    void connectionClosedMidReply()
    {
        storeToken();
        openWindow();
        server().setDefaultReply(FakeSlackServer::Reply::closeMidReply());
        QStringList shown;
        ModalAnswerer answerer(answerSlackDialog(&shown));
        QTest::mouseClick(statusButton(2), Qt::LeftButton);
        waitForSlack(1);
        QCOMPARE(child<QLabel>(window(), "slackErrorLabel")->text(), QString());
        QCOMPARE(answerer.count(), 0);

        child<QAction>(window(), "actionReconfigure_Slack")->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(answerer.messages(), QStringList({"SlackDialog", shown.first()}));
        QVERIFY2(shown.first().startsWith(QStringLiteral("Error: could not reach Slack: ")) &&
                     shown.first().size() > 32,
                 qPrintable(shown.first()));
        QTRY_VERIFY(window()->findChildren<QNetworkReply *>().isEmpty());
        QCOMPARE(storedToken(), QStringLiteral("xoxp-fault-token"));

        server().setDefaultReply(FakeSlackServer::Reply::json(R"({"ok":true})"));
        const int before = server().requests().size();
        QTest::mouseClick(statusButton(3), Qt::LeftButton);
        waitForSlack(before + 1);
        QCOMPARE(statusLabel(), defaultStatuses[2].name);
        QVERIFY(statusButton(1)->isEnabled());
    }
};

QTEST_MAIN(TestFaultInjection)
#include "tst_faultinjection.moc"
