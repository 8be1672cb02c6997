// The command line as a table: what each argument list asks for, and the
// refusals (exit code 2) with their messages.

#include "launcher/commandline.h"
#include "status/statusargument.h"

#include <QTest>

// Tests how an argument list becomes an action with a request and a tray flag, or an error text,
// and how a status argument becomes a number. Each row of parse_data goes through
// CommandLine::parse first, and the accessors are read after it. Status numbers are checked
// against 1 to 3 while parsing, whereas a name is passed on as typed; statusNumberFor matches it
// against a status array, and the later tests call that function directly. The metatype
// declarations let both enums be table columns.
Q_DECLARE_METATYPE(CommandLine::Action)
Q_DECLARE_METATYPE(InstanceRequestKind)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<InstanceRequestKind>("kind");
        QTest::addColumn<QString>("argument"); // the request's, or a part of the error
        QTest::addColumn<bool>("inTray");
        using A = CommandLine::Action;
        using K = InstanceRequestKind;
        const auto row = [](const char *name, QStringList arguments, A action, K kind,
                            const QString &argument, bool inTray = false) {
            // The list starts with the program's name, as QCoreApplication::arguments() does:
            // {"--quit"} is parsed as {"nudora", "--quit"}.
            arguments.prepend(QStringLiteral("nudora"));
            QTest::newRow(name) << arguments << action << kind << argument << inTray;
        };
        const QString none;
        row("nothing: show", {}, A::Run, K::Show, none);
        row("status number", {"--status", "2"}, A::Run, K::SetStatus, "2");
        row("status number, =", {"--status=3"}, A::Run, K::SetStatus, "3");
        row("status name", {"--status", "do not disturb"}, A::Run, K::SetStatus, "do not disturb");
        // One dash before a long name means the same as two, not a run of one-letter options.
        row("status, single dash", {"-status", "1"}, A::Run, K::SetStatus, "1");
        // Accepted colours are put into lower case, so the request has one spelling for each
        // colour.
        row("colour", {"--color", "#FF8000"}, A::Run, K::SetColor, "#ff8000");
        row("current", {"--current"}, A::Run, K::Current, none);
        row("quit", {"--quit"}, A::Run, K::Quit, none);
        // The kind is a filler where the action is not Run; parse() compares it for Run alone.
        row("help", {"--help"}, A::ShowHelp, K::Show, none);
        row("help, short", {"-h"}, A::ShowHelp, K::Show, none);
        row("version", {"--version"}, A::ShowVersion, K::Show, none);
        // Qt's own options stay with the application object.
        row("Qt option with value", {"-style", "fusion", "--status", "1"}, A::Run, K::SetStatus,
            "1");
        row("Qt flag", {"-reverse"}, A::Run, K::Show, none);
        // The start at login; with a request too, which a running instance
        // gets as without it.
        row("in tray", {"--in-tray"}, A::Run, K::Show, none, true);
        row("in tray with a status", {"--status", "2", "--in-tray"}, A::Run, K::SetStatus, "2",
            true);
        row("in tray with a value", {"--in-tray=yes"}, A::Reject, K::Show, "in-tray");

        row("status 0", {"--status", "0"}, A::Reject, K::Show, "numbered 1 to 3");
        row("status 4", {"--status", "4"}, A::Reject, K::Show, "numbered 1 to 3");
        // Would convert to 2, but the leading zero is refused instead of being taken as a number
        // or a name.
        row("status 02", {"--status", "02"}, A::Reject, K::Show, "numbered 1 to 3");
        row("status empty", {"--status", ""}, A::Reject, K::Show, "--status needs");
        row("status blank", {"--status", "  "}, A::Reject, K::Show, "--status needs");
        row("status without value", {"--status"}, A::Reject, K::Show, "status");
        row("colour name", {"--color", "red"}, A::Reject, K::Show, "#rrggbb");
        row("colour short", {"--color", "#f80"}, A::Reject, K::Show, "#rrggbb");
        row("colour with alpha", {"--color", "#ff8000ff"}, A::Reject, K::Show, "#rrggbb");
        row("colour not hex", {"--color", "#gg8000"}, A::Reject, K::Show, "#rrggbb");
        // A "$" in a regular expression also matches before a final newline, which would let this
        // through.
        row("colour with newline", {"--color", "#ff8000\n"}, A::Reject, K::Show, "#rrggbb");
        row("two requests", {"--status", "1", "--quit"}, A::Reject, K::Show, "only one");
        // Repeating an option counts as a second request; the last one does not win.
        row("status twice", {"--status", "1", "--status", "2"}, A::Reject, K::Show, "only one");
        row("unknown option", {"--stats", "1"}, A::Reject, K::Show, "stats");
        row("stray argument", {"busy"}, A::Reject, K::Show, "busy");
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(InstanceRequestKind, kind);
        QFETCH(QString, argument);
        QFETCH(bool, inTray);
        CommandLine commandLine;
        QCOMPARE(commandLine.parse(arguments), action);
        if (action == CommandLine::Action::Reject) {
            QVERIFY2(commandLine.errorText().contains(argument),
                     qPrintable(commandLine.errorText()));
            return;
        }
        QVERIFY(commandLine.errorText().isEmpty());
        if (action == CommandLine::Action::Run) {
            QCOMPARE(commandLine.request().kind, kind);
            QCOMPARE(commandLine.request().argument, argument);
            QCOMPARE(commandLine.startsInTray(), inTray);
        }
    }

    void helpNamesEveryOption()
    {
        CommandLine commandLine;
        const QString help = commandLine.helpText();
        for (const char *option :
             {"--status", "--color", "--current", "--quit", "--in-tray", "--help", "--version"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        // One of Qt's own option names, kept out of the help though parse() lets such options
        // through.
        QVERIFY(!help.contains(QLatin1String("stylesheet")));
    }

    void statusNumbers_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("number");
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("3") << "3" << 3;
        QTest::newRow("name") << "Busy" << 2;
        QTest::newRow("name, other case") << "dO nOT dIsTuRb" << 3;
        // 0 stands for no match, as status numbers start at 1.
        QTest::newRow("unknown") << "Lunch" << 0;
        QTest::newRow("part of a name") << "Do Not" << 0;
        QTest::newRow("first of two equal names") << "twin" << 1;
        // The first status is named "2" for this row; the argument still means status number 2,
        // not 1.
        QTest::newRow("a number wins over a name") << "2" << 2;
    }

    void statusNumbers()
    {
        QFETCH(QString, argument);
        QFETCH(int, number);
        // A copy, so the renaming below does not reach the other rows.
        StatusArray statuses = defaultStatuses;
        if (argument == QLatin1String("twin")) {
            // Indexes 0 and 2 are the numbers 1 and 3. The names differ in case only, so both
            // match "twin" and the lower number has to be returned.
            statuses[0].name = QStringLiteral("Twin");
            statuses[2].name = QStringLiteral("twin");
        }
        // For other arguments the name is assigned to itself, which keeps "Twin" from above.
        statuses[0].name = argument == QLatin1String("2") ? QStringLiteral("2") : statuses[0].name;
        QCOMPARE(statusNumberFor(argument, statuses), number);
    }

    void unknownStatusListsTheNames()
    {
        const QString text = unknownStatusText(QStringLiteral("Lunch"), defaultStatuses);
        for (const Status &status : defaultStatuses)
            QVERIFY(text.contains(status.name));
        QVERIFY(text.contains(QLatin1String("Lunch")));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
