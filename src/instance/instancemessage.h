#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// The one message a second start sends to the running instance, and the one
// reply it gets back, over the instance's local socket.
//
// On the wire each is a frame: a QDataStream (fixed stream version Qt_5_15,
// big-endian) holding a QByteArray, that is a quint32 length followed by that
// many bytes of payload. The payload is again a QDataStream of the same
// version: a quint8 kind followed by a QString argument.
//
// Decoding never trusts its input: a frame longer than maxPayloadSize, an
// unknown kind, a short or over-long payload or a broken string is malformed
// and is rejected as a whole.

// What a request asks the running instance to do.
enum class InstanceRequestKind : quint8 {
    Show = 1,      // show and raise the window; no argument
    SetStatus = 2, // argument: a status number "1" to "3" or a status name
    SetColor = 3,  // argument: a colour "#rrggbb"
    Current = 4,   // report the current status name and colour; no argument
    Quit = 5,      // end the instance; no argument
};

// How the running instance answered.
enum class InstanceReplyKind : quint8 {
    Done = 1,        // text: the answer to Current, else empty
    BadArgument = 2, // text: why the argument was refused; nothing changed
    Failed = 3,      // text: why the request could not be carried out now
};

struct InstanceRequest {
    InstanceRequestKind kind = InstanceRequestKind::Show;
    QString argument;
};

struct InstanceReply {
    InstanceReplyKind kind = InstanceReplyKind::Done;
    QString text;
};

namespace InstanceMessage {

// The largest payload a frame may carry (a request's argument is a status
// name or a colour; a reply a line of text).
constexpr quint32 maxPayloadSize = 64 * 1024;

enum class FrameState {
    Incomplete, // more bytes are needed
    Complete,   // one whole frame, and nothing after it
    Malformed,  // never a valid frame, whatever follows
};

// The frame of a payload.
QByteArray frame(const QByteArray &payload);
// Looks at the bytes received so far; when the frame is complete, its payload
// goes to *payload.
FrameState readFrame(const QByteArray &received, QByteArray *payload);

QByteArray encodeRequest(const InstanceRequest &request);
std::optional<InstanceRequest> decodeRequest(const QByteArray &payload);

// A text too long for one frame is cut to fit and ends in an ellipsis.
QByteArray encodeReply(const InstanceReply &reply);
std::optional<InstanceReply> decodeReply(const QByteArray &payload);

} // namespace InstanceMessage
