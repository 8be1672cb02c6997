/*
 * Starts the test program with an environment that points it at this object's two temporary
 * folders, so processes from one object share a lock and settings, apart from the user's own.
 * run() waits and collects the output, while start() hands the process to the caller, who polls it
 * with reports() and ends it with stop(). The folders go with this object, so stop started
 * processes first.
 */
#include "nudoraprocess.h"

#include "device/lightdevice.h"

#include <QFile>

NudoraProcesses::NudoraProcesses()
{
    // Qt refuses a runtime folder that others may read.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool NudoraProcesses::isValid() const
{
    return runtime.isValid() && settings.isValid();
}

QProcessEnvironment NudoraProcesses::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("NUDORA_TEST_SETTINGS_DIR"), settings.path());
    return environment;
}

NudoraProcesses::Finished NudoraProcesses::run(const QStringList &arguments,
                                               const QProcessEnvironment &extra) const
{
    QProcess process;
    QProcessEnvironment environment = this->environment();
    // Inserted last, so that a variable in `extra` wins over the private folders.
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NUDORA_FAKELIGHT_PROGRAM), arguments);
    Finished finished;
    // After a minute the process is killed and the untouched Finished is returned: exit code -1
    // and no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    // A crash also gives -1, but its output is still collected below.
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    finished.err = QString::fromLocal8Bit(process.readAllStandardError());
    return finished;
}

std::unique_ptr<QProcess> NudoraProcesses::start(const QStringList &arguments,
                                                 const QProcessEnvironment &extra) const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = this->environment();
    environment.insert(extra);
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(NUDORA_FAKELIGHT_PROGRAM), arguments);
    return process;
}

void NudoraProcesses::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A polite request first (SIGTERM on Unix), with 20 seconds to quit before the kill.
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
}

// `buffer` belongs to the caller and must be kept between calls for one process: it gathers the
// whole output, so each call returns the reports since the start, not just new ones.
QList<QByteArray> NudoraProcesses::reports(QProcess &process, QByteArray *buffer)
{
    buffer->append(process.readAllStandardOutput());
    QList<QByteArray> found;
    // Complete lines only; a line being written is read next time.
    const QByteArray lines = buffer->left(buffer->lastIndexOf('\n') + 1);
    // With "report 01\nrepo" in the buffer, the first 10 characters are split and "01" is found;
    // without a line end, left(0) gives nothing.
    for (const QByteArray &line : lines.split('\n')) {
        if (line.startsWith("report "))
            found << line.mid(7);
    }
    return found;
}

// Lower-case hex without separators, as the test program prints it, so the two compare directly.
// Each colour must be 0 to 255 to survive the cast.
QByteArray NudoraProcesses::reportOf(int red, int green, int blue)
{
    const LightDevice::Report report =
        LightDevice::colorReport(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                 static_cast<unsigned char>(blue), 0);
    return QByteArray(reinterpret_cast<const char *>(report.data()), int(report.size())).toHex();
}
