// libFuzzer target over reading a Status from a data stream, the reading
// behind every status stored in settings.ini. Each input is read twice: as the
// bare stream form of a status, and as a serialized variant (the form that
// QSettings keeps inside "@Variant(...)"). Nothing may crash or trip a
// sanitizer; a failed read must leave the status untouched; whatever reads
// successfully must write back and read again to the same bytes.

#include "fuzzcheck.h"
#include "status/status.h"

#include <QByteArray>
#include <QDataStream>
#include <QVariant>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray streamed(const Status &status)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << status;
    return bytes;
}

bool sameStreamedStatus(const Status &a, const Status &b)
{
    return a.name == b.name && a.slackEmoji == b.slackEmoji && streamed(a) == streamed(b);
}

void checkStatus(const QByteArray &input)
{
    QDataStream in(input);
    in.setVersion(QDataStream::Qt_5_15);
    const Status before(QStringLiteral("untouched"), QColor(1, 2, 3), QStringLiteral(":x:"));
    Status status = before;
    in >> status;
    if (in.status() != QDataStream::Ok) {
        require(sameStreamedStatus(status, before), "a failed read changed the status");
        return;
    }
    const QByteArray written = streamed(status);
    QDataStream again(written);
    again.setVersion(QDataStream::Qt_5_15);
    Status reread;
    again >> reread;
    require(again.status() == QDataStream::Ok, "a written status did not read back");
    require(again.atEnd(), "a written status read back short");
    require(streamed(reread) == written, "a written status read back different");
}

// Only variants of a user type: the other types are Qt's own readers, not the
// reading of a status.
void checkVariant(const QByteArray &input)
{
    static const QByteArray userTypeCode("\0\0\0\x7f", 4);
    if (!input.startsWith(userTypeCode))
        return;
    QDataStream in(input);
    in.setVersion(QDataStream::Qt_5_15);
    QVariant value;
    in >> value;
    if (value.userType() != qMetaTypeId<Status>())
        return;
    // Reach the fields, as loading the statuses does.
    const Status status = value.value<Status>();
    require(streamed(status).size() >= 19, "a status wrote fewer than its 19 fixed bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    discardQtMessages();
    registerStatusType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    checkStatus(input);
    checkVariant(input);
    return 0;
}
