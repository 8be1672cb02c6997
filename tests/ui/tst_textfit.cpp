#include "config/appconfig.h"
#include "modalanswerer.h"
#include "ui/slackdialog.h"
#include "slackfixture.h"
#include "ui/customizestatuswidget.h"
#include "ui/highdpi.h"
#include "ui/mainwindow.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// The widgets of window that show a text: labels and buttons (check boxes
// included) with a non-empty text, visible in the window.
QList<QWidget *> textWidgets(QWidget *window)
{
    QList<QWidget *> found;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window))
            continue;
        const auto *label = qobject_cast<QLabel *>(widget);
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        if ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty()))
            found.append(widget);
    }
    return found;
}

// The size a widget asks for to show its whole text; a label that wraps its
// text asks for the height its text takes at the width it has.
QSize wholeTextSize(const QWidget *widget)
{
    const auto *label = qobject_cast<const QLabel *>(widget);
    if (label && label->wordWrap())
        return QSize(0, label->heightForWidth(label->width()));
    return widget->sizeHint();
}

// One line per widget whose size hint does not fit its geometry.
QStringList clippedTexts(QWidget *window)
{
    QStringList clipped;
    for (QWidget *widget : textWidgets(window)) {
        const QSize wanted = wholeTextSize(widget);
        if (wanted.width() > widget->width() || wanted.height() > widget->height()) {
            clipped.append(QStringLiteral("%1 needs %2x%3, has %4x%5")
                               .arg(widget->objectName())
                               .arg(wanted.width())
                               .arg(wanted.height())
                               .arg(widget->width())
                               .arg(widget->height()));
        }
    }
    return clipped;
}

// The object names of the widgets, sorted; a widget without one (the
// buttons of a button box) by its text.
QStringList objectNames(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (const QWidget *widget : widgets) {
        const auto *button = qobject_cast<const QAbstractButton *>(widget);
        names.append(widget->objectName().isEmpty() && button
                         ? button->text().remove(QLatin1Char('&'))
                         : widget->objectName());
    }
    names.sort();
    return names;
}

} // namespace

// Every label, button and check box of the main window, the customisation
// form and the Slack dialog shows its whole text with the platform's default
// font. CTest runs this test at scale 1 and at QT_SCALE_FACTOR=2.
class TestTextFit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    MainWindow *window = nullptr;

public:
    // The application's own high-DPI set-up, before the application object.
    static void initMain() { enableHighDpi(); }

private slots:
    void initTestCase()
    {
        // Qt 5's offscreen platform has no desktop theme and falls back to a
        // larger font; the windows are checked with the default font of Qt's
        // desktop theme on Linux (as under X without a desktop), which Qt 6's
        // offscreen platform gives as well.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(fixture->isValid());
        window = fixture->openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        qInfo() << "font" << QApplication::font().toString() << "device pixel ratio"
                << window->devicePixelRatioF();
    }

    void cleanupTestCase() { fixture.reset(); }

    // Both pages of the tab widget, each in turn.
    void mainWindow()
    {
        auto *tabs = child<QTabWidget>(window, QStringLiteral("tabWidget"));
        QStringList names;
        QStringList clipped;
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            names += objectNames(textWidgets(window));
            clipped += clippedTexts(window);
        }
        tabs->setCurrentIndex(0);
        names.removeDuplicates();
        names.sort();
        QCOMPARE(names, QStringList({"colorPickerButton", "label", "statusButton1", "statusButton2",
                                     "statusButton3", "statusLabel", "updateLightCheckBox",
                                     "updateSlackCheckBox"}));
        clipped.removeDuplicates();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

    // The longest text each message line of the window can show fits it.
    void everyMessageFits_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("Slack refused the token")
            << "slackSyncLabel"
            << "Slack refused the connection (invalid_auth). Please reconnect: Customize > "
               "Reconfigure Slack.";
        QTest::newRow("Slack unreachable")
            << "slackSyncLabel"
            << "Slack not updated (Host slack.com not found). Trying again.";
        QTest::newRow("a status refused")
            << "slackSyncLabel"
            << "Slack refused the status \"Lunch & Learn with the whole team\": "
               "too_long.";
        QTest::newRow("light not accessible")
            << "errorMessage"
            << "Light connected, but Nudora may not open it: install the udev rule.";
        QTest::newRow("no light") << "errorMessage"
                                  << "No device connected. Please reconnect your device and "
                                     "try again.";
        QTest::newRow("rate limit") << "slackErrorLabel"
                                    << "Rate limit exceeded. One moment.";
        QTest::newRow("in a call") << "statusReasonLabel"
                                   << "in a call";
    }

    void everyMessageFits()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        auto *line = child<QLabel>(window, label);
        const QString before = line->text();
        line->setText(text);
        const QStringList clipped = clippedTexts(window);
        line->setText(before);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

    void customisationForm()
    {
        window->findChild<QAction *>(QStringLiteral("actionCustomize_Statuses"))->trigger();
        const QList<CustomizeStatusWidget *> forms = topLevelWindows<CustomizeStatusWidget>();
        QCOMPARE(forms.size(), 1);
        CustomizeStatusWidget *form = forms.first();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(objectNames(textWidgets(form)),
                 QStringList({"colorButton1", "colorButton2", "colorButton3", "colorLabel", "label",
                              "label_2", "nameLabel", "saveButton", "slackEmojiLabel"}));
        const QStringList clipped = clippedTexts(form);
        form->close();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

    void slackDialog()
    {
        // A build with a Slack app: the button opens the dialog.
        AppConfig config = AppConfig::current();
        config.slackClientId = testClientId;
        AppConfig::override(config);
        QStringList names;
        QStringList clipped;
        bool pkce = false;
        ModalAnswerer answerer([&](QWidget *modal) {
            if (!modal->inherits("SlackDialog"))
                return;
            pkce = qobject_cast<SlackDialog *>(modal)->usesPkce();
            names = objectNames(textWidgets(modal));
            clipped = clippedTexts(modal);
            qobject_cast<QDialog *>(modal)->reject();
        });
        child<QPushButton>(window, QStringLiteral("connectToSlackButton"))->click();
        // The build's way of signing in: PKCE without a client secret.
        QCOMPARE(pkce, AppConfig::current().slackClientSecret.isEmpty());
        // Here the browser does not open: a PKCE sign-in says so and waits,
        // its link at hand.
        QCOMPARE(names, pkce ? QStringList({"Cancel", "copyLinkButton", "instructionsLabel",
                                            "messageLabel"})
                             : QStringList({"Cancel", "OK", "instructionsLabel"}));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
