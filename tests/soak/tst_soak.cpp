#include "hidapi_fake.h"
#include "modalanswerer.h"
#include "slack/slackstatuspublisher.h"
#include "slackfixture.h"
#include "ui/customizestatuswidget.h"
#include "ui/mainwindow.h"
#include "ui/slackdialog.h"
#include "widgettesthelpers.h"
#include "core/nudoracore.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#endif
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

const quint64 cipherKey = 0x5A5A5A5A12345678ULL;

// NUDORA_SOAK_SCALE multiplies every count, for a longer run by hand.
int scaled(int count)
{
    const int scale = qEnvironmentVariableIntValue("NUDORA_SOAK_SCALE");
    return count * qMax(1, scale);
}

// Resident memory of this process in kB, from /proc/self/status.
qint64 residentKb()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUDORA_SOAK_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define NUDORA_SOAK_ASAN 1
#endif

// The bytes in live allocations: the window's own memory. Resident memory
// also holds what the allocator keeps for later and, under the sanitizers,
// their bookkeeping (which grows with every thread started and with the
// machine's load), so it is only reported; its growth is the benchmark's to
// hold.
qint64 heapKb()
{
#if defined(NUDORA_SOAK_ASAN)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes() / 1024);
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>((info.uordblks + info.hblkhd) / 1024);
#else
    return -1;
#endif
}

// Runs the event loop until done() holds, for at most 30 seconds (a busy
// machine under the sanitizers is slow; a stuck update fails all the same).
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wakeUp;
    wakeUp.start(1);
    while (!done()) {
        if (elapsed.hasExpired(30000))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace

// The window run hard for a long time: status switches and slider moves with
// the simulated light, Slack updates against the local HTTPS server with every
// kind of reply, and the customisation form and the Slack dialog opened and
// closed again and again. The live heap may not grow by more than 1 MB after a
// warm-up, and nothing may be left behind. Run under ASan/LSan and UBSan.
class TestSoak : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<WindowFixture> fixture;
    MainWindow *window = nullptr;
    qint64 baselineKb = -1;
    qint64 baselineHeapKb = -1;
    QElapsedTimer phase;
    int baselineTopLevels = 0;

    QPushButton *statusButton(int number) const { return fixture->statusButton(number); }
    QCheckBox *slackBox() const { return child<QCheckBox>(window, "updateSlackCheckBox"); }

    // Test-side records grow with every call; they are not the window's.
    void forgetRecords()
    {
        HidFake::clearCalls();
        slack->server().reset();
        slack->browser.urls.clear();
    }

    void switchesAndMoves(int count)
    {
        slackBox()->setChecked(false);
        auto *slider = child<QSlider>(window, "brightnessSlider");
        auto *label = child<QLabel>(window, "statusLabel");
        for (int i = 0; i < count; ++i) {
            const int number = i % 3 + 1;
            statusButton(number)->click();
            QCOMPARE(label->text(), statusButton(number)->text());
            slider->setValue((i * 37) % 100);
            // The fake's record of calls is the test's, not the window's.
            QVERIFY(!HidFake::writtenReports().isEmpty());
            HidFake::clearCalls();
        }
        QCOMPARE(HidFake::openHandles(), 1);
    }

    // One status update answered with this reply (also when the network
    // layer sends it again after a dropped connection). The window's state is
    // taken as it has handled the reply: a pause ended early by the test
    // leaves its timer running, which may fire later.
    void slackUpdate(int number, const FakeSlackServer::Reply &reply, bool rateLimited)
    {
        forgetRecords();
        slack->server().setDefaultReply(reply);
        // Each update on its own: what the last one left waiting is dropped.
        fixture->core().findChild<SlackStatusPublisher *>()->cancel();
        statusButton(number)->click();
        auto *manager = fixture->core().findChild<QNetworkAccessManager *>();
        QVERIFY(manager);
        QVERIFY(!manager->findChildren<QNetworkReply *>().isEmpty());
        auto *note = child<QLabel>(window, "slackErrorLabel");
        QObject watch;
        bool handled = false;
        bool noteShown = false;
        bool buttonsEnabled = false;
        connect(manager, &QNetworkAccessManager::finished, &watch, [&](QNetworkReply *) {
            handled = true;
            noteShown = !note->text().isEmpty();
            buttonsEnabled = statusButton(1)->isEnabled();
        });
        QVERIFY(waitUntil(
            [&] { return handled && window->findChildren<QNetworkReply *>().isEmpty(); }));
        QVERIFY(!slack->server().requests().isEmpty());
        QCOMPARE(noteShown, rateLimited);
        QCOMPARE(buttonsEnabled, !rateLimited);
        // The pause's end, without waiting the three seconds.
        if (rateLimited)
            QVERIFY(QMetaObject::invokeMethod(&window->statusController(), "endSlackPause"));
    }

    // Every kind of reply in turn; the last update succeeds, so that the
    // window holds an open connection whenever memory is taken.
    void slackUpdates(int count)
    {
        using Reply = FakeSlackServer::Reply;
        Reply limited = Reply::json(R"({"ok":false,"error":"ratelimited"})", 429);
        limited.headers.append({QByteArray("Retry-After"), QByteArray("1")});
        const QList<Reply> replies = {
            Reply::json(R"({"ok":true})"),        limited,
            Reply::json(R"({"ok":false})", 429),  Reply::json("Internal error", 500),
            Reply::json("<html>not json</html>"), Reply::drop()};
        slackBox()->setChecked(true);
        for (int i = 0; i < count; ++i) {
            const int kind = i % replies.size();
            slackUpdate(i % 3 + 1, replies[kind], kind == 1 || kind == 2);
        }
        slackUpdate(1, replies[0], false);
        QCOMPARE(fixture->core().findChildren<QNetworkAccessManager *>().size(), 1);
        slackBox()->setChecked(false);
    }

    void formsAndDialogs(int count)
    {
        auto *customize = child<QAction>(window, "actionCustomize_Statuses");
        auto *reconfigure = child<QAction>(window, "actionReconfigure_Slack");
        for (int i = 0; i < count; ++i) {
            customize->trigger();
            const QList<CustomizeStatusWidget *> forms = topLevelWindows<CustomizeStatusWidget>();
            QCOMPARE(forms.size(), 1);
            // Every fourth form is saved, the others are closed.
            if (i % 4 == 0) {
                child<QLineEdit>(forms.first(), "nameLineEdit2")
                    ->setText(QString("Busy %1").arg(i));
                child<QPushButton>(forms.first(), "saveButton")->click();
                QCOMPARE(statusButton(2)->text(), QString("Busy %1").arg(i));
            } else {
                forms.first()->close();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(topLevelWindows<CustomizeStatusWidget>().isEmpty());

            ModalAnswerer answerer;
            reconfigure->trigger();
            QCOMPARE(answerer.messages(), QStringList{"SlackDialog"});
            QVERIFY(topLevelWindows<SlackDialog>().isEmpty());
            forgetRecords();
        }
    }

private slots:
    void initTestCase()
    {
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(fixture->isValid());
        slack->storeToken(QStringLiteral("xoxp-soak-token"));
        window = fixture->openWindow();
        // Every status goes at once; no retry comes between two updates.
        SlackStatusPublisher::Timing timing;
        timing.minimumInterval = 0ms;
        timing.retryBase = 60s;
        timing.retryCap = 60s;
        fixture->core().findChild<SlackStatusPublisher *>()->setTiming(timing);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        baselineTopLevels = QApplication::topLevelWidgets().size();
    }

    // A short run of everything fills the caches (fonts, style, TLS) before
    // the memory is taken.
    void warmUp()
    {
        switchesAndMoves(2000);
        slackUpdates(300);
        formsAndDialogs(40);
        forgetRecords();
        baselineKb = residentKb();
        baselineHeapKb = heapKb();
        QVERIFY(baselineHeapKb > 0);
    }

    void statusSwitchesAndSliderMoves() { switchesAndMoves(scaled(10000)); }
    void slackUpdatesWithEveryReply() { slackUpdates(scaled(1000)); }
    void formAndDialogOpenedAndClosed() { formsAndDialogs(scaled(200)); }

    void init() { phase.start(); }
    void cleanup()
    {
        qInfo("%lld ms; resident %lld kB, live heap %lld kB", phase.elapsed(), residentKb(),
              heapKb());
    }

    void nothingGrowsOrStays()
    {
        forgetRecords();
        const qint64 grownKb = residentKb() - baselineKb;
        const qint64 heapGrownKb = heapKb() - baselineHeapKb;
        qInfo("after warm-up: resident %lld kB, grown by %lld kB; live heap grown by %lld kB",
              baselineKb, grownKb, heapGrownKb);
        QVERIFY2(heapGrownKb <= 1024, qPrintable(QString("heap grew by %1 kB").arg(heapGrownKb)));
        QVERIFY(window->findChildren<QNetworkReply *>().isEmpty());
        QVERIFY(fixture->core().findChildren<QNetworkAccessManager *>().size() <= 1);
        QVERIFY(window->findChildren<QDialog *>().isEmpty());
        QVERIFY(topLevelWindows<CustomizeStatusWidget>().isEmpty());
        QVERIFY(topLevelWindows<SlackDialog>().isEmpty());
        QVERIFY(topLevelWindows<QMessageBox>().isEmpty());
        QCOMPARE(QApplication::topLevelWidgets().size(), baselineTopLevels);
        QCOMPARE(HidFake::openHandles(), 1);
    }

    void cleanupTestCase()
    {
        fixture->closeWindow();
        QCOMPARE(HidFake::openHandles(), 0);
        fixture.reset();
        slack.reset();
    }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
