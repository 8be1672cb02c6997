/*
 * Drives CustomizeStatusWidget, the form that edits the three stored statuses, through its
 * widgets: layout, texts, colour dialogs, refused input and what ends up in the settings file.
 * Each test starts from a new WindowFixture and three known statuses. Most tests build the form
 * directly on a SettingsStore over the fixture's file; those that save then read the result
 * through a separate QSettings object. The last two open the form from the main window's menu, to
 * check how the window, the light and several open forms behave around a save.
 */
#include "device/lightdevice.h"
#include "hidapi_fake.h"
#include "modalanswerer.h"
#include "settings/settingsstore.h"
#include "testfiles.h"
#include "ui/customizestatuswidget.h"
#include "widgettesthelpers.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Statuses that differ from the defaults in every field.
const StatusArray stored = {
    Status("Here", QColor(10, 20, 30), ":sunny:"),
    Status("In a call", QColor(40, 50, 60), ":phone:"),
    Status("Heads down", QColor(70, 80, 90), ":headphones:"),
};

// Joins the three fields into one string, so that a failing QCOMPARE prints both statuses. The
// colour includes its alpha: the first stored status gives "Here | #ff0a141e | :sunny:".
QString describe(const Status &status)
{
    return QString("%1 | %2 | %3")
        .arg(status.name, status.color.name(QColor::HexArgb), status.slackEmoji);
}

void writeStatus(int number, const QVariant &value)
{
    // The object lives only for this call, and its destructor writes the value out, so a
    // SettingsStore made afterwards finds it in the file.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(statusKey(number), value);
}

void writeStoredStatuses()
{
    // Status numbers, and with them the keys and widget names, run from 1 to 3, while the array
    // runs from 0 to 2.
    for (int number = 1; number <= 3; ++number)
        writeStatus(number, QVariant::fromValue(stored[number - 1]));
}

// Reads a status the way a later run would: from a fresh settings object.
Status readStoredStatus(int number)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    // A missing key or a value that does not convert gives a default-built Status here, not the
    // default status of that number.
    return settings.value(statusKey(number)).value<Status>();
}

// Comparing raw bytes is stricter than comparing statuses: an added key or a value rewritten in
// another form shows up too.
QByteArray settingsFileBytes()
{
    return readFile(settingsFilePath());
}

// child() ends the run when no such widget exists, so this helper and the three after it never
// return null.
QLineEdit *nameEdit(const QWidget *form, int number)
{
    return child<QLineEdit>(form, QString("nameLineEdit%1").arg(number));
}

QLineEdit *emojiEdit(const QWidget *form, int number)
{
    return child<QLineEdit>(form, QString("slackEmojiLineEdit%1").arg(number));
}

QWidget *swatch(const QWidget *form, int number)
{
    return child<QWidget>(form, QString("colorWidget%1").arg(number));
}

QPushButton *colorButton(const QWidget *form, int number)
{
    return child<QPushButton>(form, QString("colorButton%1").arg(number));
}

// The status a grid row shows: name, swatch colour and emoji code.
Status shownStatus(const QWidget *form, int number)
{
    // The colour is read from the Window role of the swatch's palette, so this is what the row
    // displays, not what the form may hold elsewhere.
    return Status(nameEdit(form, number)->text(),
                  swatch(form, number)->palette().color(QPalette::Window),
                  emojiEdit(form, number)->text());
}

// Works through key events, which a disabled field ignores, whereas setText() would change it
// regardless. With an empty text the field is simply left cleared.
void replaceText(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

CustomizeStatusWidget *openFormFromMenu(const WindowFixture &fixture)
{
    // The forms open beforehand are remembered so that the new one can be told from them; this
    // lets a test open several. The result is null when the action opened none.
    const QList<CustomizeStatusWidget *> before = topLevelWindows<CustomizeStatusWidget>();
    fixture.find<QAction>(QStringLiteral("actionCustomize_Statuses"))->trigger();
    for (CustomizeStatusWidget *form : topLevelWindows<CustomizeStatusWidget>()) {
        if (!before.contains(form))
            return form;
    }
    return nullptr;
}

QStringList buttonTexts(const WindowFixture &fixture)
{
    return {fixture.statusButton(1)->text(), fixture.statusButton(2)->text(),
            fixture.statusButton(3)->text()};
}

void releaseClosedWindows()
{
    // Closing a form from the menu only schedules its deletion. The test does not return to an
    // event loop in between, so the scheduled deletions are delivered here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Records every text the form asks to be translated, untranslated.
class RecordingTranslator : public QTranslator
{
public:
    // A translator without a loaded file counts as empty by default; this one has to pass for a
    // translator with texts.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // A request without disambiguation or plural count is recorded as, for instance,
        // "CustomizeStatusWidget/Save/null/-1".
        requests.append(QString("%1/%2/%3/%4")
                            .arg(context, sourceText, disambiguation ? disambiguation : "null")
                            .arg(n));
        // A null string means that no translation was found, so the form still shows its source
        // texts.
        return QString();
    }
    // Mutable because translate() is const and yet has to record.
    mutable QStringList requests;
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of its data, so
// no row sees what another one wrote.
class TestCustomizeStatusWidget : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can build a new fixture and cleanup() can destroy it at a set
    // moment.
    std::unique_ptr<WindowFixture> fixture;

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        // On failure QVERIFY leaves init() at once, so no statuses are written without the
        // fixture's own settings folder.
        QVERIFY(fixture->isValid());
        writeStoredStatuses();
    }

    void cleanup()
    {
        // Forms from the menu have no parent and would outlive the window, for instance when a
        // check failed halfway through a test. They go first, the check confirms that none is
        // left, and only then does the fixture release the window and the folder.
        WindowFixture::closeForms();
        QVERIFY(topLevelWindows<CustomizeStatusWidget>().isEmpty());
        fixture.reset();
    }

    void windowAndPlacedWidgets()
    {
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        // The second argument tells the form whether Slack is connected; lineEdits() checks what
        // depends on it.
        CustomizeStatusWidget form(settings, false);
        QCOMPARE(form.objectName(), QString("CustomizeStatusWidget"));
        QCOMPARE(form.size(), QSize(536, 248));
        QCOMPARE(form.windowTitle(), QString("Form"));
        QVERIFY(form.isWindow());
        QCOMPARE(form.windowModality(), Qt::NonModal);
        // Forms built in these tests live on the stack, so one that deleted itself on closing
        // would be destroyed twice.
        QVERIFY(!form.testAttribute(Qt::WA_DeleteOnClose));

        auto *saveButton = child<QPushButton>(&form, "saveButton");
        auto *gridWidget = child<QWidget>(&form, "gridLayoutWidget");
        QCOMPARE(saveButton->parentWidget(), &form);
        QCOMPARE(saveButton->geometry(), QRect(410, 210, 112, 32));
        QCOMPARE(gridWidget->parentWidget(), &form);
        QCOMPARE(gridWidget->geometry(), QRect(20, 40, 501, 151));
        // Under the grid, beside "Save": why "Save" was refused, empty until then.
        auto *refusal = child<QLabel>(&form, "saveRefusedLabel");
        QCOMPARE(refusal->geometry(), QRect(20, 200, 381, 44));
        QVERIFY(refusal->text().isEmpty());
        QVERIFY(refusal->wordWrap());

        auto *grid = child<QGridLayout>(&form, "statusGridLayout");
        QCOMPARE(gridWidget->layout(), grid);
        QCOMPARE(grid->horizontalSpacing(), 10);
        QCOMPARE(grid->verticalSpacing(), 0);
        QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(grid->columnMinimumWidth(0), 0);
        QCOMPARE(grid->columnMinimumWidth(1), 150);
        QCOMPARE(grid->columnMinimumWidth(2), 0);
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(grid->columnCount(), 3);
        // Three headings, two examples and three rows of three items make 3 + 2 + 9 = 14. Of the
        // 15 cells in the 5 by 3 grid, the middle one in the example row stays empty.
        QCOMPARE(grid->count(), 14);

        // Creation order shows in the children of the grid's widget.
        QStringList created;
        for (QObject *object : gridWidget->children())
            created.append(object->objectName());
        // The three horizontalLayout objects are not in this list, because their parent is the
        // grid layout and not the grid's widget.
        QCOMPARE(created,
                 QStringList({"statusGridLayout", "slackEmojiLabel", "colorWidget3", "colorButton3",
                              "colorWidget2", "colorButton2", "colorWidget1", "colorButton1",
                              "nameLineEdit1", "nameLineEdit3", "slackEmojiLineEdit3",
                              "slackEmojiLineEdit2", "colorLabel", "slackEmojiLineEdit1",
                              "nameLineEdit2", "nameLabel", "label", "label_2"}));
    }

    void gridCells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("nameLabel") << "nameLabel"
                                   << "QLabel" << 0 << 0;
        QTest::newRow("colorLabel") << "colorLabel"
                                    << "QLabel" << 0 << 1;
        QTest::newRow("slackEmojiLabel") << "slackEmojiLabel"
                                         << "QLabel" << 0 << 2;
        QTest::newRow("label") << "label"
                               << "QLabel" << 1 << 0;
        QTest::newRow("label_2") << "label_2"
                                 << "QLabel" << 1 << 2;
        for (int number = 1; number <= 3; ++number) {
            // Rows 0 and 1 hold the headings and the examples, so status 1 is in row 2 and status
            // 3 in row 4.
            const int row = number + 1;
            for (const QString &name :
                 {QString("nameLineEdit%1").arg(number), QString("horizontalLayout%1").arg(number),
                  QString("slackEmojiLineEdit%1").arg(number)}) {
                // Class and column both follow from the name: nameLineEdit2 is a QLineEdit in
                // column 0, horizontalLayout2 a QHBoxLayout in column 1 and slackEmojiLineEdit2 a
                // QLineEdit in column 2.
                const bool layout = name.startsWith("horizontal");
                QTest::newRow(qPrintable(name))
                    << name << (layout ? "QHBoxLayout" : "QLineEdit") << row
                    << (layout                    ? 1
                        : name.startsWith("name") ? 0
                                                  : 2);
            }
        }
    }

    void gridCells()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(int, row);
        QFETCH(int, column);
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, false);
        auto *grid = child<QGridLayout>(&form, "statusGridLayout");
        // Looked up as a plain QObject, because the name may belong to a widget or to a layout.
        QObject *object = child<QObject>(&form, name);
        QCOMPARE(QString(object->metaObject()->className()), className);

        int index = -1;
        // The two kinds hang in the grid differently. A widget's parent is the widget that carries
        // the grid, while a nested layout's parent is the grid itself, where it is found as a
        // layout item.
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            QCOMPARE(widget->parentWidget(), child<QWidget>(&form, "gridLayoutWidget"));
            index = grid->indexOf(widget);
        } else {
            auto *layout = qobject_cast<QLayout *>(object);
            QCOMPARE(layout->parent(), grid);
            index = grid->indexOf(static_cast<QLayoutItem *>(layout));
        }
        // indexOf() gives -1 for something outside the grid. Stopping here keeps that index away
        // from itemAt(), whose result is dereferenced below.
        QVERIFY(index >= 0);
        int actualRow = -1, actualColumn = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &actualRow, &actualColumn, &rowSpan, &columnSpan);
        QCOMPARE(actualRow, row);
        QCOMPARE(actualColumn, column);
        QCOMPARE(rowSpan, 1);
        QCOMPARE(columnSpan, 1);
        // No alignment flags means that the item fills its cell.
        QCOMPARE(int(grid->itemAt(index)->alignment()), 0);
    }

    void colorRows_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
    }

    void colorRows()
    {
        QFETCH(int, number);
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, false);
        auto *row = child<QHBoxLayout>(&form, QString("horizontalLayout%1").arg(number));
        QCOMPARE(row->spacing(), 5);
        QCOMPARE(row->contentsMargins(), QMargins(5, 0, 5, 0));
        QCOMPARE(row->count(), 2);
        // The order within the row matters: the swatch comes first, then the button that changes
        // it.
        QCOMPARE(row->itemAt(0)->widget(), swatch(&form, number));
        QCOMPARE(row->itemAt(1)->widget(), colorButton(&form, number));
        // The class name is exact, so a subclass of QWidget would fail here although a cast would
        // accept it.
        QCOMPARE(QString(swatch(&form, number)->metaObject()->className()), QString("QWidget"));
        // Although the swatch sits in a nested layout, its parent is the widget that carries the
        // outermost one, since layouts are never parents of widgets.
        QCOMPARE(swatch(&form, number)->parentWidget(), child<QWidget>(&form, "gridLayoutWidget"));
    }

    void labelsAndButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // True for the three column headings, which are bold and larger; false for the examples
        // and the buttons.
        QTest::addColumn<bool>("header");
        QTest::newRow("nameLabel") << "nameLabel"
                                   << "Name" << true;
        QTest::newRow("colorLabel") << "colorLabel"
                                    << "Color" << true;
        QTest::newRow("slackEmojiLabel") << "slackEmojiLabel"
                                         << "Slack Emoji" << true;
        QTest::newRow("label") << "label"
                               << "ex: Available" << false;
        QTest::newRow("label_2") << "label_2"
                                 << "ex: :smile:" << false;
        QTest::newRow("saveButton") << "saveButton"
                                    << "Save" << false;
        QTest::newRow("colorButton1") << "colorButton1"
                                      << "Select a Color" << false;
        QTest::newRow("colorButton2") << "colorButton2"
                                      << "Select a Color" << false;
        QTest::newRow("colorButton3") << "colorButton3"
                                      << "Select a Color" << false;
    }

    void labelsAndButtons()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, header);
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, false);
        QWidget *widget = child<QWidget>(&form, name);
        // Read as a property because QLabel and QPushButton share no base class that has text().
        QCOMPARE(widget->property("text").toString(), text);
        auto *label = qobject_cast<QLabel *>(widget);
        // What is not a label here is a button; it only has to keep the default font of its class,
        // and the label checks below do not apply.
        if (!label) {
            QCOMPARE(widget->font(), QApplication::font(widget));
            return;
        }
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        // Among the rows only "label" and "label_2" start this way; the headings have "Label" at
        // the end of their names.
        const bool example = name.startsWith("label");
        QCOMPARE(label->font().italic(), example);
        QCOMPARE(label->font().bold(), header);
        QCOMPARE(int(label->font().weight()),
                 header ? int(QFont::Bold) : int(QApplication::font().weight()));
        // Headings have a fixed size of 20 points, while the examples follow the application's
        // font.
        QCOMPARE(label->font().pointSize(), header ? 20 : QApplication::font().pointSize());
    }

    void textsAreTranslatableInTheFormContext()
    {
        RecordingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        translator.requests.clear(); // the application's own layout-direction look-up
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, false);
        // Removed as soon as the form is built, so that only requests made during its construction
        // are compared, and before the translator goes out of scope.
        QCoreApplication::removeTranslator(&translator);
        QStringList expected;
        // The list follows the order of the requests, not just their content, and "Select a Color"
        // occurs three times because each of the three buttons asks for it.
        for (const char *text : {"Form", "Save", "Slack Emoji", "Select a Color", "Select a Color",
                                 "Select a Color", "Color", "Name", "ex: Available", "ex: :smile:"})
            expected.append(QString("CustomizeStatusWidget/%1/null/-1").arg(text));
        QCOMPARE(translator.requests, expected);
    }

    void lineEdits_data()
    {
        QTest::addColumn<bool>("slackConnected");
        QTest::newRow("no token") << false;
        QTest::newRow("token stored") << true;
    }

    void lineEdits()
    {
        QFETCH(bool, slackConnected);
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, slackConnected);
        for (int number = 1; number <= 3; ++number) {
            QVERIFY(nameEdit(&form, number)->isEnabled());
            // Names can be edited in both cases; only the emoji fields depend on the connection.
            QCOMPARE(emojiEdit(&form, number)->isEnabled(), slackConnected);
            for (QLineEdit *edit : {nameEdit(&form, number), emojiEdit(&form, number)}) {
                QVERIFY(edit->placeholderText().isEmpty());
                // Compared with an untouched QLineEdit: the field sets no limit of its own, so an
                // overlong name can be typed and is refused at "Save" instead of being cut off
                // silently.
                QCOMPARE(edit->maxLength(), QLineEdit().maxLength());
                QVERIFY(!edit->validator());
                QVERIFY(edit->inputMask().isEmpty());
            }
        }
    }

    void rowEditsItsOwnStatus_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("status 1") << 1;
        QTest::newRow("status 2") << 2;
        QTest::newRow("status 3") << 3;
    }

    void rowEditsItsOwnStatus()
    {
        QFETCH(int, number);
        const Status edited("Edited", QColor(200, 100, 50), ":edited:");
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, true);
        // Watches the signal from before the first edit, so that one sent too early is counted as
        // well.
        QSignalSpy finished(&form, &CustomizeStatusWidget::finished);
        form.show();
        // Confirms that each row shows its stored status before anything is edited; the later
        // comparisons build on this.
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(describe(shownStatus(&form, n)), describe(stored[n - 1]));

        replaceText(nameEdit(&form, number), edited.name);
        replaceText(emojiEdit(&form, number), edited.slackEmoji);
        const ColorDialogSeen dialog = answerColorDialog(colorButton(&form, number), edited.color);
        QVERIFY(dialog.opened);
        // The dialog has to start from the row's present colour, not from a default one.
        QCOMPARE(dialog.initial, stored[number - 1].color);
        QCOMPARE(dialog.parent, &form);
        QCOMPARE(dialog.title, QString("Select Color"));
        // Zero means that no dialog option is set, so, among other things, no alpha channel is
        // offered.
        QCOMPARE(dialog.options, 0);
        QVERIFY(swatch(&form, number)->autoFillBackground());
        // Checked for all three groups, because a colour set for the active group alone would
        // change when the window loses focus or is disabled.
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(swatch(&form, number)->palette().color(group, QPalette::Window), edited.color);
        // The other two rows must still show their stored values, which catches a button or field
        // wired to the wrong row.
        for (int n = 1; n <= 3; ++n) {
            if (n != number)
                QCOMPARE(describe(shownStatus(&form, n)), describe(stored[n - 1]));
        }
        // Editing and picking a colour must not report anything; only the click on "Save" below
        // does.
        QVERIFY(finished.isEmpty());

        QTest::mouseClick(child<QPushButton>(&form, "saveButton"), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // The signal's argument is true after a save and false when the form is closed without
        // one, as closingWithoutSaveChangesNothing() checks.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!form.isVisible());
        // Reads all three statuses back: with number 2, key 2 holds the edited status, while keys
        // 1 and 3 hold what init() wrote.
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(describe(readStoredStatus(n)), describe(n == number ? edited : stored[n - 1]));
    }

    void closingWithoutSaveChangesNothing_data()
    {
        QTest::addColumn<bool>("pickColor");
        QTest::newRow("untouched") << false;
        QTest::newRow("colour picked and names edited") << true;
    }

    void closingWithoutSaveChangesNothing()
    {
        QFETCH(bool, pickColor);
        const QByteArray before = settingsFileBytes();
        // Without this check, two failed reads would compare as equal empty arrays and the test
        // would pass for nothing.
        QVERIFY(!before.isEmpty());
        {
            // The form and the store live in this inner scope, so a write made as late as their
            // destruction would still show in the comparison after it.
            const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
            CustomizeStatusWidget form(settings, true);
            QSignalSpy finished(&form, &CustomizeStatusWidget::finished);
            form.show();
            // The edits are spread over the three rows and over the three kinds of field, so a
            // leak from any kind would reach the file.
            if (pickColor) {
                QVERIFY(answerColorDialog(colorButton(&form, 2), QColor(9, 9, 9)).opened);
                replaceText(nameEdit(&form, 1), "Unsaved");
                replaceText(emojiEdit(&form, 3), ":unsaved:");
            }
            QVERIFY(form.close());
            // Closing reports exactly once, with false.
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.first().first().toBool(), false);
            QVERIFY(!form.isVisible());
        }
        QCOMPARE(settingsFileBytes(), before);
    }

    void cancellingColourDialogKeepsColour()
    {
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, false);
        form.show();
        const QPalette before = swatch(&form, 3)->palette();
        // An invalid colour makes the helper move the dialog to another colour and then cancel, so
        // a form that took the dialog's current colour anyway would be caught.
        const ColorDialogSeen dialog = answerColorDialog(colorButton(&form, 3), QColor());
        QVERIFY(dialog.opened);
        // The whole palette is compared, not only the background colour.
        QCOMPARE(swatch(&form, 3)->palette(), before);
        QCOMPARE(describe(shownStatus(&form, 3)), describe(stored[2]));
        QTest::mouseClick(child<QPushButton>(&form, "saveButton"), Qt::LeftButton);
        // Saving afterwards shows that the cancelled colour was not kept in the form's data behind
        // an unchanged swatch.
        QCOMPARE(readStoredStatus(3).color, stored[2].color);
    }

    void emptyTextsAreStored()
    {
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, true);
        form.show();
        for (int number = 1; number <= 3; ++number) {
            replaceText(nameEdit(&form, number), QString());
            replaceText(emojiEdit(&form, number), QString());
        }
        QTest::mouseClick(child<QPushButton>(&form, "saveButton"), Qt::LeftButton);
        for (int number = 1; number <= 3; ++number) {
            const Status status = readStoredStatus(number);
            QVERIFY(status.name.isEmpty());
            // An emptied field has to come back as an empty string, not as a null one, which
            // isEmpty() alone would not tell apart.
            QVERIFY(!status.name.isNull());
            QVERIFY(status.slackEmoji.isEmpty());
            QVERIFY(!status.slackEmoji.isNull());
            // Clearing the texts must leave the colour of the same status alone.
            QCOMPARE(status.color, stored[number - 1].color);
        }
    }

    void emojiFieldsFollowSlackConnection_data()
    {
        QTest::addColumn<bool>("slackConnected");
        QTest::addColumn<QString>("expectedEmoji");
        QTest::newRow("no token: codes written back unchanged") << false << ":phone:";
        QTest::newRow("token stored: codes editable") << true << ":phone_typed:";
    }

    void emojiFieldsFollowSlackConnection()
    {
        QFETCH(bool, slackConnected);
        QFETCH(QString, expectedEmoji);
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, slackConnected);
        form.show();
        QLineEdit *edit = emojiEdit(&form, 2);
        // From the end of ":phone:" the backspace removes the closing colon, and typing "_typed:"
        // then gives ":phone_typed:". A disabled field ignores the same keys and keeps ":phone:".
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, "_typed:");
        QTest::mouseClick(child<QPushButton>(&form, "saveButton"), Qt::LeftButton);
        QCOMPARE(readStoredStatus(2).slackEmoji, expectedEmoji);
        // The neighbouring codes are written by the same save and must come through unchanged,
        // whether or not the fields were enabled.
        QCOMPARE(readStoredStatus(1).slackEmoji, stored[0].slackEmoji);
        QCOMPARE(readStoredStatus(3).slackEmoji, stored[2].slackEmoji);
    }

    // What Slack would refuse is refused at "Save", with the reason in the
    // form; nothing is written and the form stays open until it is mended.
    void saveRefusedWithReason_data()
    {
        // Chooses the field that gets the text: the emoji field when true, the name field when
        // false.
        QTest::addColumn<bool>("emoji");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        // The placeholder takes the number of the status, so the message names the row to mend.
        const QString tooLong = QStringLiteral("Name %1 is longer than 100 characters.");
        const QString badEmoji = QStringLiteral(
            "Slack emoji %1 must look like :smile: (letters, digits, _ - + ') or be empty.");
        // One character over the limit; the test itself later saves a name of exactly 100.
        QTest::newRow("name of 101") << false << 1 << QString(101, 'n') << tooLong.arg(1);
        QTest::newRow("name of 139") << false << 3 << QString(139, 'n') << tooLong.arg(3);
        // Each face takes two UTF-16 units, so QString::size() is 202 here. The name is too long
        // whether faces or units are counted.
        QTest::newRow("101 emoji faces")
            << false << 2 << QString::fromUtf8("😀").repeated(101) << tooLong.arg(2);
        QTest::newRow("no colons") << true << 1 << "smile" << badEmoji.arg(1);
        QTest::newRow("one colon") << true << 2 << ":smile" << badEmoji.arg(2);
        QTest::newRow("space inside") << true << 3 << ":big smile:" << badEmoji.arg(3);
        // Starts and ends with a colon, so looking at the two ends alone would accept it; the
        // colons inside are what is wrong.
        QTest::newRow("two codes") << true << 1 << ":a::b:" << badEmoji.arg(1);
        QTest::newRow("colons only") << true << 1 << "::" << badEmoji.arg(1);
        // Surrounding blanks are not trimmed for the user; they make the code invalid.
        QTest::newRow("trailing space") << true << 1 << ":smile: " << badEmoji.arg(1);
        // Only ASCII letters count, so the umlaut is refused.
        QTest::newRow("non-ASCII")
            << true << 1 << QString::fromUtf8(":lächeln:") << badEmoji.arg(1);
    }

    void saveRefusedWithReason()
    {
        QFETCH(bool, emoji);
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        const QByteArray before = settingsFileBytes();
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        // Built as connected, because the emoji fields are held to these rules only when they can
        // be edited.
        CustomizeStatusWidget form(settings, true);
        QSignalSpy finished(&form, &CustomizeStatusWidget::finished);
        form.show();
        auto *refusal = child<QLabel>(&form, "saveRefusedLabel");
        QVERIFY(refusal->text().isEmpty());
        QLineEdit *edit = emoji ? emojiEdit(&form, number) : nameEdit(&form, number);
        edit->setText(text);
        auto *save = child<QPushButton>(&form, "saveButton");
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(refusal->text(), reason);
        // A refused save leaves everything as it was: the form is open, no signal was sent and the
        // file is the same byte for byte.
        QVERIFY(form.isVisible());
        QVERIFY(finished.isEmpty());
        QCOMPARE(settingsFileBytes(), before);

        // Mends the same field in the same form, which shows that a refusal does not block the
        // next attempt. For names this is also the upper limit: 100 characters pass where 101 did
        // not.
        edit->setText(emoji ? QStringLiteral(":ok:") : QString(100, 'n'));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        const Status saved = readStoredStatus(number);
        // The form is hidden by now but still exists on the stack, so the field's text can be
        // compared with the saved value.
        QCOMPARE(emoji ? saved.slackEmoji : saved.name, edit->text());
    }

    void acceptedEmojiCodes()
    {
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, true);
        form.show();
        // Together these cover the less obvious characters: plus sign, digit, apostrophe,
        // capitals, underscore and hyphen.
        const QStringList codes = {":+1:", ":it's:", ":Face_With-Tears:"};
        for (int number = 1; number <= 3; ++number)
            emojiEdit(&form, number)->setText(codes[number - 1]);
        QTest::mouseClick(child<QPushButton>(&form, "saveButton"), Qt::LeftButton);
        // A hidden form is the sign that the save went through; a refused one would have stayed
        // open.
        QVERIFY(!form.isVisible());
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(readStoredStatus(number).slackEmoji, codes[number - 1]);
    }

    // Without a token the emoji fields cannot be edited, so a stored code
    // that Slack would refuse does not hold up "Save".
    void uneditableEmojiIsNotHeldAgainstTheUser()
    {
        // Without its colons this code would be refused in an editable field, as the "no colons"
        // row of saveRefusedWithReason_data() shows.
        writeStatus(2, QVariant::fromValue(Status("In a call", QColor(40, 50, 60), "phone")));
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, false);
        form.show();
        QTest::mouseClick(child<QPushButton>(&form, "saveButton"), Qt::LeftButton);
        QVERIFY(!form.isVisible());
        // The code is written back as it was, neither mended nor dropped.
        QCOMPARE(readStoredStatus(2).slackEmoji, QStringLiteral("phone"));
    }

    void missingOrUnreadableKeys_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("removeKey");
        QTest::newRow("status2 missing") << 2 << true;
        QTest::newRow("status1 missing") << 1 << true;
        QTest::newRow("status3 holds plain text") << 3 << false;
    }

    void missingOrUnreadableKeys()
    {
        QFETCH(int, number);
        QFETCH(bool, removeKey);
        {
            // This object goes out of scope before the file is read below, so that the change is
            // already on disk by then.
            QSettings settings(settingsFilePath(), QSettings::IniFormat);
            if (removeKey)
                settings.remove(statusKey(number));
            else
                settings.setValue(statusKey(number), QString("not a status"));
        }
        // The two cases differ: a missing key is replaced by the default of that status number,
        // while a value that is not a status shows as a default-built Status.
        const Status expected = removeKey ? defaultStatuses[number - 1] : Status();
        const QByteArray before = settingsFileBytes();
        const auto settings = std::make_shared<SettingsStore>(settingsFilePath());
        CustomizeStatusWidget form(settings, true);
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(describe(shownStatus(&form, n)),
                     describe(n == number ? expected : stored[n - 1]));
        // Loading must not repair the file; the replacement exists only in the form until "Save"
        // is clicked.
        QCOMPARE(settingsFileBytes(), before);

        QTest::mouseClick(child<QPushButton>(&form, "saveButton"), Qt::LeftButton);
        // Saving writes all three statuses as the form showed them, so the missing or unreadable
        // key now holds a proper status.
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(describe(readStoredStatus(n)),
                     describe(n == number ? expected : stored[n - 1]));
    }

    void savingRenamesButtonsAndKeepsCurrentStatus()
    {
        fixture->openWindow();
        auto *statusLabel = fixture->find<QLabel>("statusLabel");
        auto *preview = fixture->find<QWidget>("colorPreviewWidget");
        QCOMPARE(statusLabel->text(), stored[0].name);
        // The preview colour and the reports sent so far are kept for comparison, because the save
        // must change neither.
        const QColor previewColor = preview->palette().color(QPalette::Window);
        const QList<QByteArray> reports = HidFake::writtenReports();
        QVERIFY(!reports.isEmpty());

        // QPointer turns null when the form is deleted, which the checks after the save rely on.
        QPointer<CustomizeStatusWidget> form = openFormFromMenu(*fixture);
        QVERIFY(form);
        QVERIFY(form->isVisible());
        // Without a parent and not modal, the form is a window of its own and leaves the main
        // window usable.
        QVERIFY(!form->parent());
        QCOMPARE(form->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        // init() stores statuses but no token, so the window opens the form as not connected.
        QVERIFY(!emojiEdit(form, 1)->isEnabled());
        QSignalSpy finished(form.data(), &CustomizeStatusWidget::finished);

        const QStringList names = {"First", "Second", "Third"};
        for (int number = 1; number <= 3; ++number)
            replaceText(nameEdit(form, number), names[number - 1]);
        // Status 1 is the one shown at the moment, so its colour change is the one that could
        // wrongly reach the preview or the light.
        QVERIFY(answerColorDialog(colorButton(form, 1), QColor(200, 100, 50)).opened);
        QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);

        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        // The buttons take the new names at once, while the label, the preview and the light below
        // stay with the status as it was when chosen.
        QCOMPARE(buttonTexts(*fixture), names);
        QCOMPARE(statusLabel->text(), stored[0].name);
        QCOMPARE(preview->palette().color(QPalette::Window), previewColor);
        QCOMPARE(HidFake::writtenReports(), reports);

        // Released only once its close has completed.
        QVERIFY(form);
        releaseClosedWindows();
        QVERIFY(form.isNull());

        // Choosing the status again is what brings the edited name to the label and the edited
        // colour to the light.
        QTest::mouseClick(fixture->statusButton(1), Qt::LeftButton);
        QCOMPARE(statusLabel->text(), QString("First"));
        QCOMPARE(HidFake::writtenReports().last(), colorReportBytes(200, 100, 50));
    }

    void formsFromMenuAreIndependent()
    {
        fixture->openWindow();
        QPointer<CustomizeStatusWidget> first = openFormFromMenu(*fixture);
        // Opened before the first form saves, so it holds the statuses as init() wrote them.
        QPointer<CustomizeStatusWidget> second = openFormFromMenu(*fixture);
        QVERIFY(first && second);
        QVERIFY(first != second);
        QVERIFY(first->isVisible() && second->isVisible());

        replaceText(nameEdit(first, 1), "From first");
        QTest::mouseClick(child<QPushButton>(first, "saveButton"), Qt::LeftButton);
        QCOMPARE(buttonTexts(*fixture),
                 QStringList({"From first", stored[1].name, stored[2].name}));
        QVERIFY(second->isVisible());
        // An open form does not follow a save made in another one; it keeps the name it loaded.
        QCOMPARE(nameEdit(second, 1)->text(), stored[0].name);
        releaseClosedWindows();
        // Only the closed form is deleted; the other one has to survive the release.
        QVERIFY(first.isNull());
        QVERIFY(second);

        // The second form saves its own copies, loaded before the first saved.
        replaceText(nameEdit(second, 3), "From second");
        QTest::mouseClick(child<QPushButton>(second, "saveButton"), Qt::LeftButton);
        // The last save wins for all three statuses: the second form never saw "From first", so it
        // writes the old name "Here" back over it.
        const QStringList secondNames = {stored[0].name, stored[1].name, "From second"};
        QCOMPARE(buttonTexts(*fixture), secondNames);
        releaseClosedWindows();
        QVERIFY(second.isNull());

        // A form closed without saving leaves the buttons and the file alone.
        const QByteArray before = settingsFileBytes();
        QPointer<CustomizeStatusWidget> third = openFormFromMenu(*fixture);
        QVERIFY(third);
        replaceText(nameEdit(third, 2), "Unsaved");
        QVERIFY(third->close());
        QCOMPARE(buttonTexts(*fixture), secondNames);
        QCOMPARE(settingsFileBytes(), before);
        // close() alone does not delete the form; it goes when the scheduled deletion is delivered
        // on the next step.
        QVERIFY(third);
        releaseClosedWindows();
        QVERIFY(third.isNull());
    }
};

// Provides a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCustomizeStatusWidget)
#include "tst_customizestatuswidget.moc"
