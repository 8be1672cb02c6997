// libFuzzer target over the reader of the request a browser sends to the
// sign-in's loopback redirect. Nothing may crash or trip a sanitizer, and a
// request read as valid keeps the reader's promises: its path is an absolute
// path of printable ASCII without a query, and a request line that is not a
// GET is never valid.

#include "slack/loopbackrequest.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_loopbackrequest: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray head(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const LoopbackRequest request = parseLoopbackRequest(head);
    if (!request.valid) {
        require(request.path.isEmpty() && request.code.isEmpty() && request.state.isEmpty() &&
                    request.error.isEmpty(),
                "an invalid request carries parts");
        return 0;
    }
    require(head.startsWith("GET /"), "valid without a GET of an absolute path");
    require(request.path.startsWith('/') && !request.path.startsWith("//"), "path not absolute");
    require(!request.path.contains('?'), "query left in the path");
    for (const char c : request.path) {
        const auto byte = static_cast<unsigned char>(c);
        require(byte > 0x20 && byte < 0x7f, "path byte outside printable ASCII");
    }
    // Reading the same head again gives the same request.
    const LoopbackRequest again = parseLoopbackRequest(head);
    require(again.path == request.path && again.code == request.code &&
                again.state == request.state && again.error == request.error,
            "two readings differ");
    return 0;
}
