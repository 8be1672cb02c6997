#pragma once

// Runs the Nudora of the tests (nudorafakelight_main.cpp) as real processes,
// each in the same private runtime folder (so they find each other) and
// settings folder.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class NudoraProcesses
{
public:
    NudoraProcesses();

    bool isValid() const;
    QString settingsFolder() const { return settings.path(); }
    QString runtimeFolder() const { return runtime.path(); }
    QProcessEnvironment environment() const;

    struct Finished {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs Nudora with the arguments until it ends; `extra` adds to or
    // replaces variables of environment().
    Finished run(const QStringList &arguments, const QProcessEnvironment &extra = {}) const;
    // Starts Nudora with the arguments and leaves it running; `extra` adds to
    // or replaces variables of environment().
    std::unique_ptr<QProcess> start(const QStringList &arguments,
                                    const QProcessEnvironment &extra = {}) const;

    // Ends a started Nudora: asks it to end, and kills it when it does not.
    static void stop(QProcess &process);
    // The light reports a started Nudora has printed so far (as hex).
    static QList<QByteArray> reports(QProcess &process, QByteArray *buffer);
    // The hex of the report that paints red, green, blue.
    static QByteArray reportOf(int red, int green, int blue);

private:
    QTemporaryDir runtime;
    QTemporaryDir settings;
};
