/*
 * Parses the first line of an HTTP head into a path and the decoded code, state and error
 * parameters. The checks go from the line to its three parts to the target, and the first that
 * fails returns a request with valid still false and the other fields empty. Once valid is set,
 * nothing in the query can undo it, so the caller has to deal with empty parameters itself.
 */
#include "slack/loopbackrequest.h"

#include <QList>

namespace {

QString decodeQueryComponent(QByteArray component)
{
    // Must come before the percent-decoding: "a%2Bb+c" becomes "a+b c", while the other order
    // would turn the encoded plus into a space too.
    component.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

bool isHttpVersion(const QByteArray &version)
{
    return version == "HTTP/1.1" || version == "HTTP/1.0";
}

} // namespace

LoopbackRequest parseLoopbackRequest(const QByteArray &head)
{
    LoopbackRequest request;
    int lineEnd = head.indexOf('\n');
    if (lineEnd < 0)
        lineEnd = head.size();
    QByteArray line = head.left(lineEnd);
    if (line.endsWith('\r'))
        line.chop(1);

    // split keeps empty parts, so a doubled space gives more than three and the line is refused.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0] != "GET" || !isHttpVersion(parts[2]))
        return request;
    const QByteArray &target = parts[1];
    if (!target.startsWith('/') || target.startsWith("//"))
        return request;
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f)
            return request;
    }

    const int question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.valid = true;
    if (question < 0)
        return request;

    bool seenCode = false;
    bool seenState = false;
    bool seenError = false;
    for (const QByteArray &field : target.mid(question + 1).split('&')) {
        const int equals = field.indexOf('=');
        // A field without "=" is a name with an empty value: in "code&code=x" the first one counts
        // and code stays empty.
        const QByteArray name = equals < 0 ? field : field.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : field.mid(equals + 1);
        const QString decodedName = decodeQueryComponent(name);
        // The first of each name counts; a later one cannot replace it.
        if (decodedName == QLatin1String("code") && !seenCode) {
            request.code = decodeQueryComponent(value);
            seenCode = true;
        } else if (decodedName == QLatin1String("state") && !seenState) {
            request.state = decodeQueryComponent(value);
            seenState = true;
        } else if (decodedName == QLatin1String("error") && !seenError) {
            request.error = decodeQueryComponent(value);
            seenError = true;
        }
    }
    return request;
}
