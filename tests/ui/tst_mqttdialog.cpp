// The MQTT dialog's checks: what it refuses (a red message beside the field,
// the dialog stays open, nothing sent) and what it sends.

#include "ui/mqttdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

MqttSettings validSettings()
{
    MqttSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("broker.example");
    settings.port = 1883;
    settings.user = QStringLiteral("home");
    settings.topicPrefix = QStringLiteral("nudora/me-desk");
    settings.discovery = true;
    settings.discoveryPrefix = QStringLiteral("homeassistant");
    return settings;
}

} // namespace

class TestMqttDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<MqttDialog> dialog;
    std::unique_ptr<QSignalSpy> chosen;

    template <typename T> T *child(const char *name)
    {
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        if (widget == nullptr)
            qFatal("no %s in the dialog", name);
        return widget;
    }

    void clickOk() { child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click(); }

private slots:
    void init()
    {
        dialog = std::make_unique<MqttDialog>(validSettings(), true);
        chosen = std::make_unique<QSignalSpy>(dialog.get(), &MqttDialog::settingsChosen);
        dialog->show();
    }

    void cleanup()
    {
        chosen.reset();
        dialog.reset();
    }

    void refusesInvalidField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problemLabel");
        const QString host = QStringLiteral("hostLineEdit");
        const QString port = QStringLiteral("portLineEdit");
        const QString prefix = QStringLiteral("topicPrefixLineEdit");
        const QString discovery = QStringLiteral("discoveryPrefixLineEdit");
        QTest::newRow("empty host") << host << QString() << "hostProblemLabel";
        QTest::newRow("space in host") << host << "broker example"
                                       << "hostProblemLabel";
        QTest::newRow("control in host") << host << "broker\x01"
                                         << "hostProblemLabel";
        QTest::newRow("port 0") << port << "0"
                                << "portProblemLabel";
        QTest::newRow("port 65536") << port << "65536"
                                    << "portProblemLabel";
        QTest::newRow("port not a number") << port << "mqtt"
                                           << "portProblemLabel";
        QTest::newRow("empty prefix") << prefix << QString() << "topicPrefixProblemLabel";
        QTest::newRow("wildcard +") << prefix << "nudora/+"
                                    << "topicPrefixProblemLabel";
        QTest::newRow("wildcard #") << prefix << "nudora/#"
                                    << "topicPrefixProblemLabel";
        QTest::newRow("leading /") << prefix << "/nudora"
                                   << "topicPrefixProblemLabel";
        QTest::newRow("trailing /") << prefix << "nudora/"
                                    << "topicPrefixProblemLabel";
        QTest::newRow("empty segment") << prefix << "nudora//me"
                                       << "topicPrefixProblemLabel";
        QTest::newRow("NUL") << prefix << QStringLiteral("nu%1dora").arg(QChar(0))
                             << "topicPrefixProblemLabel";
        QTest::newRow("discovery space") << discovery << "home assistant"
                                         << "discoveryPrefixProblemLabel";
    }

    void refusesInvalidField()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, problemLabel);
        dialog->findChild<QLineEdit *>(field)->setText(text);
        clickOk();
        QVERIFY(dialog->isVisible());
        QCOMPARE(chosen->size(), 0);
        const auto *label = dialog->findChild<QLabel *>(problemLabel);
        QVERIFY(!label->text().isEmpty());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Only that field is refused.
        for (const QLabel *other : dialog->findChildren<QLabel *>()) {
            if (other != label && other->objectName().endsWith(QLatin1String("ProblemLabel")))
                QVERIFY2(other->text().isEmpty(), qPrintable(other->objectName()));
        }

        // Put right, it goes.
        dialog->findChild<QLineEdit *>(field)->setText(field == QLatin1String("portLineEdit")
                                                           ? QStringLiteral("8883")
                                                           : QStringLiteral("fine"));
        clickOk();
        QCOMPARE(chosen->size(), 1);
        QVERIFY(!dialog->isVisible());
    }

    // While MQTT is off nothing is checked.
    void offIsNotChecked()
    {
        child<QCheckBox>("enabledCheckBox")->setChecked(false);
        child<QLineEdit>("hostLineEdit")->clear();
        clickOk();
        QCOMPARE(chosen->size(), 1);
        QCOMPARE(chosen->at(0).at(0).value<MqttSettings>().enabled, false);
    }

    void sendsWhatWasEdited()
    {
        child<QCheckBox>("tlsCheckBox")->setChecked(true);
        QCOMPARE(child<QLineEdit>("portLineEdit")->text(), QStringLiteral("8883"));
        child<QLineEdit>("caFileLineEdit")->setText(QStringLiteral("/etc/ca.pem"));
        child<QCheckBox>("discoveryCheckBox")->setChecked(false);
        clickOk();
        QCOMPARE(chosen->size(), 1);
        MqttSettings expected = validSettings();
        expected.tls = true;
        expected.port = 8883;
        expected.caFile = QStringLiteral("/etc/ca.pem");
        expected.discovery = false;
        QVERIFY(chosen->at(0).at(0).value<MqttSettings>() == expected);
        QCOMPARE(chosen->at(0).at(2).toBool(), false);
    }

    void sendsPasswordOnlyWhenTyped()
    {
        auto *password = child<QLineEdit>("passwordLineEdit");
        QVERIFY(password->text().isEmpty());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, QStringLiteral("n3w"));
        clickOk();
        QCOMPARE(chosen->at(0).at(1).toString(), QStringLiteral("n3w"));
        QCOMPARE(chosen->at(0).at(2).toBool(), true);
    }

    void showsConnectionErrorAsPlainText()
    {
        dialog->showConnectionError(QStringLiteral("<b>refused</b>\x1b[31m"));
        const auto *label = child<QLabel>("connectionLabel");
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->text().contains(QStringLiteral("<b>refused</b>")));
        QVERIFY(!label->text().contains(QLatin1Char('\x1b')));
    }
};

QTEST_MAIN(TestMqttDialog)
#include "tst_mqttdialog.moc"
