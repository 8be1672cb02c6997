/*
 * Turns the raw bytes of an MQTT message into a command. parseMqttCommand() checks size, encoding
 * and blankness in that order before it reads the text, first as a status, then as a colour. A
 * command starts out Invalid, so the early returns only fill in `problem`.
 */
#include "mqtt/mqttcommand.h"

#include "instance/requestargument.h"
#include "status/statusargument.h"

bool isWellFormedUtf8(const QByteArray &bytes)
{
    const int size = bytes.size();
    int index = 0;
    while (index < size) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        int length = 0;
        unsigned int codePoint = 0;
        // 80 to BF cannot lead a sequence, and C0 and C1 could only start overlong forms of ASCII,
        // so they end in the last branch.
        if (lead < 0x80) {
            ++index;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        // Rejects a sequence cut off by the end before the loop would read past it.
        if (index + length > size)
            return false;
        for (int next = 1; next < length; ++next) {
            const auto continuation = static_cast<unsigned char>(bytes[index + next]);
            if ((continuation & 0xC0u) != 0x80u)
                return false;
            // E2 82 AC runs 0x2, 0x82, 0x20AC, the euro sign.
            codePoint = (codePoint << 6) | (continuation & 0x3Fu);
        }
        // E0 80 80 gives 0, below 0x800, so it is overlong. Two bytes need no test, as C2 80
        // already gives 0x80.
        const bool overlong =
            (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        if (overlong || surrogate || codePoint > 0x10FFFF)
            return false;
        index += length;
    }
    return true;
}

MqttCommand parseMqttCommand(const QByteArray &payload, const StatusArray &statuses)
{
    MqttCommand command;
    if (payload.size() > maxMqttCommandBytes) {
        command.problem = QStringLiteral("longer than %1 bytes").arg(maxMqttCommandBytes);
        return command;
    }
    if (!isWellFormedUtf8(payload)) {
        command.problem = QStringLiteral("not UTF-8");
        return command;
    }
    // With its size: Qt 5 would end the text at the first NUL byte.
    const QString text = QString::fromUtf8(payload.constData(), payload.size());
    // Trimmed for this test only; the text is matched with its spaces.
    if (text.trimmed().isEmpty()) {
        command.problem = QStringLiteral("empty");
        return command;
    }
    // Zero means no match. Statuses come first, so one named like a colour is chosen by that name.
    if (const int number = statusNumberFor(text, statuses); number != 0) {
        command.kind = MqttCommand::Kind::Status;
        command.number = number;
        return command;
    }
    if (isColorArgument(text)) {
        command.kind = MqttCommand::Kind::Color;
        command.color = QColor(text);
        return command;
    }
    command.problem = QStringLiteral("neither a status number, a status name nor #rrggbb");
    return command;
}
