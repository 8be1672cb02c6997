#pragma once

#include "instance/instancemessage.h"
#include "instance/requestargument.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// Nudora's command line:
//   --status N|NAME   switch to status 1 to 3, or to the status of that name
//                     (any case), as its button does
//   --color '#rrggbb' paint this colour, as if picked in the colour dialog
//   --current         print the current status name and colour
//   --quit            end the running instance
//   --in-tray         a start that becomes the running instance shows only
//                     the tray icon when the window can be kept there (the
//                     start at login); ignored by a later start
//   --help, --version
// At most one of the four requests; none means "show the window". Qt's own
// options (-style, -platform …) are accepted and left to the application
// object. Parsing needs no application object; helpText() does.
class CommandLine
{
public:
    enum class Action {
        Run,         // request() is what to do, here or in the running instance
        ShowHelp,    // print helpText()
        ShowVersion, // print versionText()
        Reject,      // print errorText(); exit code 2, nothing changed
    };

    CommandLine();

    // Parses the arguments, the program's name first.
    Action parse(const QStringList &arguments);

    InstanceRequest request() const { return parsedRequest; }
    // Whether --in-tray was given. It is no part of the request: a running
    // instance is never asked to stay in the tray.
    bool startsInTray() const { return inTray; }
    QString errorText() const { return error; }
    QString helpText() const;
    static QString versionText();

private:
    QCommandLineParser parser;
    QCommandLineOption statusOption;
    QCommandLineOption colorOption;
    QCommandLineOption currentOption;
    QCommandLineOption quitOption;
    QCommandLineOption inTrayOption;
    QCommandLineOption helpOption;
    QCommandLineOption versionOption;
    InstanceRequest parsedRequest;
    bool inTray = false;
    QString error;
};

// isStatusNumber and isColorArgument (instance/requestargument.h) check the
// forms of --status and --color arguments.

// Why a --color argument was refused.
QString colorArgumentText(const QString &argument);
