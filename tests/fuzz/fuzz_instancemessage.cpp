// libFuzzer target over what arrives on the running instance's local socket:
// the frame reader, fed the input in two pieces as a socket might deliver it,
// and the request and reply readers over every complete payload. Nothing may
// crash or trip a sanitizer; a frame is complete only when it holds exactly
// its length; whatever decodes must encode back to the same payload.

#include "fuzzcheck.h"
#include "instance/instancemessage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void checkPayload(const QByteArray &payload)
{
    if (const auto request = InstanceMessage::decodeRequest(payload))
        require(InstanceMessage::encodeRequest(*request) == payload, "request does not round-trip");
    if (const auto reply = InstanceMessage::decodeReply(payload))
        require(InstanceMessage::encodeReply(*reply) == payload, "reply does not round-trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));

    // The first byte says where the socket split the rest.
    const QByteArray received = input.mid(1);
    const int split =
        input.isEmpty() ? 0 : static_cast<unsigned char>(input[0]) % (received.size() + 1);
    QByteArray payload;
    const InstanceMessage::FrameState early =
        InstanceMessage::readFrame(received.left(split), &payload);
    const InstanceMessage::FrameState whole = InstanceMessage::readFrame(received, &payload);
    if (early == InstanceMessage::FrameState::Malformed)
        require(whole == InstanceMessage::FrameState::Malformed, "more bytes mended a bad frame");
    if (whole == InstanceMessage::FrameState::Complete) {
        require(payload.size() + 4 == received.size(), "frame and length disagree");
        require(InstanceMessage::frame(payload) == received, "frame does not round-trip");
        checkPayload(payload);
    }

    // The input as a payload of its own, as if framed by a well-behaved peer.
    checkPayload(input);
    return 0;
}
