/*
 * Turns requests and replies into bytes and back in two layers: a kind and a text become a
 * payload, and a length put before it lets the reader of a byte stream find its end. A receiver
 * passes everything gathered so far to readFrame until the answer is no longer Incomplete, then
 * hands the payload to the decoder for its direction. Nothing is kept between calls, so the caller
 * owns the growing buffer.
 */
#include "instance/instancemessage.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr QDataStream::Version streamVersion = QDataStream::Qt_5_15;
// The quint32 length at the start of a frame.
constexpr int lengthSize = 4;

QByteArray encodeMessage(quint8 kind, const QString &text)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << kind << text;
    return payload;
}

// Reads a kind and a text that fill the payload exactly.
bool decodeMessage(const QByteArray &payload, quint8 *kind, QString *text)
{
    QDataStream in(payload);
    in.setVersion(streamVersion);
    in >> *kind >> *text;
    // Both tests are needed: the status catches a payload that is too short, atEnd one with bytes
    // left over.
    return in.status() == QDataStream::Ok && in.atEnd();
}

} // namespace

namespace InstanceMessage {

QByteArray frame(const QByteArray &payload)
{
    QByteArray framed;
    QDataStream out(&framed, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    // Writing a QByteArray puts its length first, so a payload of 7 bytes gives a frame of 11.
    out << payload;
    return framed;
}

FrameState readFrame(const QByteArray &received, QByteArray *payload)
{
    if (received.size() < lengthSize)
        return FrameState::Incomplete;
    quint32 length = 0;
    {
        QDataStream in(received.left(lengthSize));
        in.setVersion(streamVersion);
        in >> length;
    }
    // A null QByteArray is written with the length 0xFFFFFFFF; no request is
    // sent that way, and it exceeds the limit like any over-long frame.
    if (length > maxPayloadSize)
        return FrameState::Malformed;
    // The limit was checked first, so a huge announced length is refused at once instead of being
    // waited for.
    const qint64 frameSize = lengthSize + qint64(length);
    if (received.size() < frameSize)
        return FrameState::Incomplete;
    // Each side sends a single frame per connection, so surplus bytes are an error and not the
    // start of another message.
    if (received.size() > frameSize)
        return FrameState::Malformed;
    *payload = received.mid(lengthSize);
    return FrameState::Complete;
}

QByteArray encodeRequest(const InstanceRequest &request)
{
    return encodeMessage(static_cast<quint8>(request.kind), request.argument);
}

std::optional<InstanceRequest> decodeRequest(const QByteArray &payload)
{
    quint8 kind = 0;
    QString argument;
    if (!decodeMessage(payload, &kind, &argument))
        return std::nullopt;
    switch (static_cast<InstanceRequestKind>(kind)) {
    case InstanceRequestKind::Show:
    case InstanceRequestKind::Current:
    case InstanceRequestKind::Quit:
        // An empty and a null text both pass here.
        if (!argument.isEmpty())
            return std::nullopt;
        break;
    // Only the kind is settled here; whether the status or colour makes sense is left to the
    // receiver of the request.
    case InstanceRequestKind::SetStatus:
    case InstanceRequestKind::SetColor:
        break;
    default:
        return std::nullopt;
    }
    return InstanceRequest{static_cast<InstanceRequestKind>(kind), argument};
}

QByteArray encodeReply(const InstanceReply &reply)
{
    // A quint8, a quint32 length and two bytes per UTF-16 unit.
    constexpr int maxTextLength = int(maxPayloadSize - 1 - 4) / 2;
    // The limit works out at (65536 - 5) / 2 = 32765 units, which fill 65535 bytes of payload.
    if (reply.text.size() <= maxTextLength)
        return encodeMessage(static_cast<quint8>(reply.kind), reply.text);
    // One unit is kept free for the ellipsis, so at most 32764 units of the text remain.
    QString text = reply.text.left(maxTextLength - 1);
    // Never half of a surrogate pair.
    if (text.at(text.size() - 1).isHighSurrogate())
        text.chop(1);
    return encodeMessage(static_cast<quint8>(reply.kind), text + QChar(0x2026));
}

std::optional<InstanceReply> decodeReply(const QByteArray &payload)
{
    quint8 kind = 0;
    QString text;
    if (!decodeMessage(payload, &kind, &text))
        return std::nullopt;
    switch (static_cast<InstanceReplyKind>(kind)) {
    case InstanceReplyKind::Done:
    case InstanceReplyKind::BadArgument:
    case InstanceReplyKind::Failed:
        return InstanceReply{static_cast<InstanceReplyKind>(kind), text};
    }
    // Reached for a kind outside the enumeration, such as 0 or 4.
    return std::nullopt;
}

} // namespace InstanceMessage
