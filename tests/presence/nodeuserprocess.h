#pragma once

#include <QProcess>
#include <QStringList>

// The helper program nodeuser (see nodeuser.cpp) on a node, while this lives.
class NodeUser
{
public:
    // Generous: a camera watcher finds a late mapping at its follow-up checks.
    static constexpr int timeout = 40000;

    // mode: {"hold"}, {"stream"} or {"stream", delay in milliseconds}.
    NodeUser(const QString &node, const QStringList &mode)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(NUDORA_NODEUSER_PROGRAM), QStringList{node} + mode);
    }
    ~NodeUser() { end(); }
    NodeUser(const NodeUser &) = delete;
    NodeUser &operator=(const NodeUser &) = delete;

    // True once the program holds (or maps) the node.
    bool waitReady()
    {
        return process.waitForReadyRead(timeout) && process.readLine() == "ready\n";
    }

    // Ends the program: it closes the node as it exits.
    void end()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        process.waitForFinished(timeout);
    }

private:
    QProcess process;
};
