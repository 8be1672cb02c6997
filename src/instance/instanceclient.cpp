/*
 * Sends one request over a local socket and gathers the incoming bytes until they form a whole
 * reply frame, with one deadline for connecting and waiting together.
 */
#include "instance/instanceclient.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

InstanceClientResult sendInstanceRequest(const QString &serverName, const InstanceRequest &request,
                                         std::chrono::milliseconds timeout)
{
    using Outcome = InstanceClientResult::Outcome;
    // With 10000 ms given and 300 spent connecting, 9700 are left for the reply.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return {Outcome::NoInstance, {}};

    socket.write(InstanceMessage::frame(InstanceMessage::encodeRequest(request)));
    QByteArray received;
    QByteArray payload;
    while (!deadline.hasExpired()) {
        // Blocks until data, a disconnect or the deadline.
        const bool readable = socket.waitForReadyRead(int(deadline.remainingTime()));
        // Read even after a failed wait, since the last bytes may have come together with the
        // disconnect.
        received.append(socket.readAll());
        switch (InstanceMessage::readFrame(received, &payload)) {
        case InstanceMessage::FrameState::Complete:
            if (const auto reply = InstanceMessage::decodeReply(payload))
                return {Outcome::Replied, *reply};
            return {Outcome::NoReply, {}};
        case InstanceMessage::FrameState::Malformed:
            return {Outcome::NoReply, {}};
        // Leaves only the switch; the loop goes on with the bytes kept in `received`.
        case InstanceMessage::FrameState::Incomplete:
            break;
        }
        // Waiting on a closed socket returns at once, so without this exit the loop would spin
        // until the deadline.
        if (!readable && socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    return {Outcome::NoReply, {}};
}
