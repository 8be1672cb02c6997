/*
 * Turns the program's arguments into one action and, for a run, one request to carry out. The
 * constructor registers every option with the parser, Qt's own included, so that parse can tell
 * them from mistakes. parse then works from the general to the particular: syntax, help and
 * version, stray arguments, the number of requests, and last the form of the chosen request's
 * argument. The request, the tray flag and the error text are kept in members and describe the
 * latest parse only.
 */
#include "launcher/commandline.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The options that QGuiApplication and QApplication take from the command
// line themselves; Nudora accepts them and leaves them to the application
// object.
const char *const qtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme",
    "plugin",      "qmljsdebugger",      "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",
    "display",     "geometry",           "style",
    "stylesheet",
};
// These take no value. Listed among the value options, they would swallow the argument after them.
const char *const qtFlagOptions[] = {"reverse", "widgetcount"};

} // namespace

CommandLine::CommandLine()
    : statusOption(QStringLiteral("status"),
                   QStringLiteral("Switch to status N (1 to 3), or to the status called NAME "
                                  "(any case), as its button does."),
                   QStringLiteral("N|NAME"))
    , colorOption(QStringLiteral("color"),
                  QStringLiteral("Paint the colour #rrggbb, as if picked in the colour dialog."),
                  QStringLiteral("#rrggbb"))
    , currentOption(QStringLiteral("current"),
                    QStringLiteral("Print the current status name and colour, separated by a "
                                   "tab; a third field, call or away, when a call or the "
                                   "screen lock decides."))
    , quitOption(QStringLiteral("quit"), QStringLiteral("End the running Nudora."))
    , inTrayOption(QStringLiteral("in-tray"),
                   QStringLiteral("Start with only the tray icon, the window hidden, when "
                                  "\"Keep running in the tray when closed\" is on and the "
                                  "desktop has a tray; otherwise the window shows as usual. "
                                  "Start at login uses it. Ignored when Nudora runs already."))
    , helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                 QStringLiteral("Show this help."))
    , versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                    QStringLiteral("Show the version."))
{
    parser.setApplicationDescription(
        QStringLiteral("Paints the status light in the colour of your status. Without options "
                       "Nudora starts, or shows the window of the Nudora that runs already."));
    // Qt's options are commonly written with one dash. By default the parser would read -style as
    // the separate letters s, t, y, l and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    parser.addOption(statusOption);
    parser.addOption(colorOption);
    parser.addOption(currentOption);
    parser.addOption(quitOption);
    parser.addOption(inTrayOption);
    for (const char *name : qtValueOptions) {
        // The value name is what makes the option take a value: in "-platform xcb" the second word
        // belongs to the option and is not reported as an unexpected argument.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : qtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

CommandLine::Action CommandLine::parse(const QStringList &arguments)
{
    // A fresh request is a Show without argument, which is what remains when no request option is
    // given. Resetting all three members keeps an earlier parse from showing through.
    parsedRequest = InstanceRequest();
    inTray = false;
    error.clear();
    // Unlike process(), parse() returns on an error instead of ending the program, so the caller
    // chooses the output and the exit code.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return Action::Reject;
    }
    // Help and version come before the checks below, so "--help --quit --current" still shows the
    // help. Help wins when both are given.
    if (parser.isSet(helpOption))
        return Action::ShowHelp;
    if (parser.isSet(versionOption))
        return Action::ShowVersion;
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return Action::Reject;
    }
    // Not counted as a request below, so --in-tray may be combined with --status, for example.
    inTray = parser.isSet(inTrayOption);

    // Options with a value count once per use, the others once however often they are given:
    // "--status 1 --status 2" counts 2 and is refused, "--quit --quit" counts 1 and passes.
    const int requests = parser.values(statusOption).size() + parser.values(colorOption).size() +
                         (parser.isSet(currentOption) ? 1 : 0) + (parser.isSet(quitOption) ? 1 : 0);
    if (requests > 1) {
        error = QStringLiteral("Give only one of --status, --color, --current and --quit.");
        return Action::Reject;
    }

    if (parser.isSet(statusOption)) {
        const QString status = parser.value(statusOption);
        // Trimmed only for this test; the request carries the text as it was typed.
        if (status.trimmed().isEmpty()) {
            error = QStringLiteral("--status needs a status number (1 to 3) or a status name.");
            return Action::Reject;
        }
        static const QRegularExpression digits(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
        // Text made only of digits is taken as a number, so "4" and "01" are refused here. "4th"
        // goes through as a name, and whether such a status exists is not decided here.
        if (digits.match(status).hasMatch() && !isStatusNumber(status)) {
            error = QStringLiteral("There is no status %1; the statuses are numbered 1 to 3.")
                        .arg(status);
            return Action::Reject;
        }
        parsedRequest = {InstanceRequestKind::SetStatus, status};
    } else if (parser.isSet(colorOption)) {
        const QString color = parser.value(colorOption);
        if (!isColorArgument(color)) {
            error = colorArgumentText(color);
            return Action::Reject;
        }
        // Both cases of the hexadecimal digits are accepted, but the request carries one form:
        // "#FF8000" is sent as "#ff8000".
        parsedRequest = {InstanceRequestKind::SetColor, color.toLower()};
    } else if (parser.isSet(currentOption)) {
        parsedRequest = {InstanceRequestKind::Current, QString()};
    } else if (parser.isSet(quitOption)) {
        parsedRequest = {InstanceRequestKind::Quit, QString()};
    }
    return Action::Run;
}

QString CommandLine::helpText() const
{
    return parser.helpText();
}

QString CommandLine::versionText()
{
    // QStringLiteral needs NUDORA_VERSION to be a string literal, not a bare number. The text
    // brings its own line break, so printText adds none.
    return QStringLiteral("Nudora %1\n").arg(QStringLiteral(NUDORA_VERSION));
}

QString colorArgumentText(const QString &argument)
{
    return QStringLiteral("--color needs a colour written as #rrggbb (for example #ff8000), "
                          "not \"%1\".")
        .arg(argument);
}
