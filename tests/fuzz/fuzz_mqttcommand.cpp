// libFuzzer target over the reader of commands received on <prefix>/set. The
// first byte chooses one of a few status name sets (names with cases and
// characters that compare in unusual ways among them), the rest is the
// payload. Nothing may crash or trip a sanitizer, and the command keeps its
// promises: a status is 1 to 3 and named by its number or its name; a colour
// is valid and written as #rrggbb; anything else says why and carries
// nothing; a payload over 256 bytes or not UTF-8 is never a command.

#include "fuzzcheck.h"
#include "mqtt/mqttcommand.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

StatusArray statusSet(std::uint8_t choice)
{
    switch (choice % 3) {
    case 0:
        return defaultStatuses;
    case 1:
        return {Status(QStringLiteral("ß"), Qt::red, QString()),
                Status(QStringLiteral("SS"), Qt::green, QString()),
                Status(QStringLiteral("2"), Qt::blue, QString())};
    default:
        return {Status(QString(), Qt::red, QString()),
                Status(QStringLiteral("İ"), Qt::green, QString()),
                Status(QStringLiteral("Busy"), Qt::blue, QString())};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const StatusArray statuses = statusSet(data[0]);
    const QByteArray payload(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    const MqttCommand command = parseMqttCommand(payload, statuses);

    if (payload.size() > maxMqttCommandBytes || !isWellFormedUtf8(payload))
        require(command.kind == MqttCommand::Kind::Invalid, "unreadable payload taken");
    switch (command.kind) {
    case MqttCommand::Kind::Status: {
        require(command.number >= 1 && command.number <= 3, "status number out of range");
        const QString text = QString::fromUtf8(payload.constData(), payload.size());
        require(text == QString::number(command.number) ||
                    statuses[std::size_t(command.number - 1)].name.compare(
                        text, Qt::CaseInsensitive) == 0,
                "status named by neither its number nor its name");
        break;
    }
    case MqttCommand::Kind::Color:
        require(command.color.isValid(), "invalid colour");
        require(payload.size() == 7 && payload.startsWith('#'), "colour not written as #rrggbb");
        require(command.color.name().compare(QString::fromLatin1(payload), Qt::CaseInsensitive) ==
                    0,
                "colour differs from the payload");
        break;
    case MqttCommand::Kind::Invalid:
        require(!command.problem.isEmpty(), "refusal without a reason");
        require(command.number == 0 && !command.color.isValid(), "refusal carries a command");
        break;
    }
    return 0;
}
