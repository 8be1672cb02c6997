#include "fakeslackserver.h"
#include "testfiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QString decodeFormComponent(QByteArray component)
{
    component.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

} // namespace

QByteArray FakeSlackServer::Request::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

bool FakeSlackServer::Request::hasHeader(const QByteArray &name) const
{
    return !header(name).isNull();
}

FakeSlackServer::Reply FakeSlackServer::Reply::json(const QByteArray &body, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = body;
    return reply;
}

FakeSlackServer::Reply FakeSlackServer::Reply::drop()
{
    Reply reply;
    reply.kind = Drop;
    return reply;
}

FakeSlackServer::Reply FakeSlackServer::Reply::closeMidReply()
{
    Reply reply = json(R"({"ok":true,"authed_user":{"access_token":"never-complete"}})");
    reply.kind = CloseMidReply;
    return reply;
}

FakeSlackServer::Reply FakeSlackServer::Reply::hang()
{
    Reply reply;
    reply.kind = Hang;
    return reply;
}

FakeSlackServer::Reply FakeSlackServer::Reply::rateLimit(const QByteArray &retryAfter)
{
    Reply reply = json(R"({"ok":false,"error":"ratelimited"})", 429);
    if (!retryAfter.isNull())
        reply.withHeader("Retry-After", retryAfter);
    return reply;
}

FakeSlackServer::Reply FakeSlackServer::Reply::redirect(const QByteArray &location)
{
    Reply reply;
    reply.status = 302;
    reply.headers = {{"Location", location}};
    return reply;
}

FakeSlackServer::Reply &FakeSlackServer::Reply::withHeader(const QByteArray &name,
                                                           const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

FakeSlackServer::FakeSlackServer(const QString &certificateFile, const QString &keyFile,
                                 QObject *parent)
    : QTcpServer(parent)
    , certificate(readFile(certificateFile), QSsl::Pem)
    , key(readFile(keyFile), QSsl::Rsa, QSsl::Pem)
    , defaultReply(Reply::json(R"({"ok":true})"))
{}

bool FakeSlackServer::start()
{
    if (certificate.isNull() || key.isNull())
        return false;
    if (!listen(QHostAddress::LocalHost, port))
        return false;
    port = serverPort();
    return true;
}

void FakeSlackServer::beginOutage()
{
    close();
    for (QSslSocket *socket : connectionNumbers.keys())
        socket->abort();
}

void FakeSlackServer::answerHeld()
{
    const QList<QPointer<QSslSocket>> waiting = held;
    held.clear();
    for (const QPointer<QSslSocket> &socket : waiting) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, defaultReply);
    }
}

bool FakeSlackServer::endOutage()
{
    return start();
}

QString FakeSlackServer::host() const
{
    return QStringLiteral("localhost:%1").arg(serverPort());
}

void FakeSlackServer::enqueue(const Reply &reply)
{
    replies.enqueue(reply);
}

void FakeSlackServer::reset()
{
    replies.clear();
    defaultReply = Reply::json(R"({"ok":true})");
    responder = nullptr;
    space = Workspace();
    servingWorkspace = false;
    received.clear();
    held.clear();
    connections = 0;
    handshakes = 0;
}

void FakeSlackServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++connections;
    connectionNumbers.insert(socket, connections);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        ++handshakes;
        if (socket->sslConfiguration().nextNegotiatedProtocol() ==
            QSslConfiguration::ALPNProtocolHTTP2) {
            qWarning("FakeSlackServer: the client chose HTTP/2, which this server does not speak");
            socket->abort();
        }
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        buffers.remove(socket);
        connectionNumbers.remove(socket);
        socket->deleteLater();
    });
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Offered as Slack offers them, so that a client that would speak HTTP/2
    // to Slack meets a server it cannot use.
    QSslConfiguration configuration = socket->sslConfiguration();
    configuration.setAllowedNextProtocols(
        {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    socket->setSslConfiguration(configuration);
    socket->startServerEncryption();
}

// Linux delays the acknowledgement of what a client sent, and a client whose
// request went out in two parts (head, then body) waits for it before sending
// the second: some 40 ms per request. Quick acknowledgement has to be asked
// for again after every read.
void FakeSlackServer::acknowledgeAtOnce(QSslSocket *socket)
{
#ifdef Q_OS_LINUX
    const int on = 1;
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on,
                 sizeof on);
#else
    Q_UNUSED(socket)
#endif
}

// Takes every complete request out of the connection's buffer and answers it.
void FakeSlackServer::readFrom(QSslSocket *socket)
{
    acknowledgeAtOnce(socket);
    QByteArray &buffer = buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() < 3) {
            socket->abort();
            return;
        }
        Request request;
        request.method = requestLine[0];
        request.path = requestLine[1];
        request.connection = connectionNumbers.value(socket);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append(
                    {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        const int bodyLength = request.header("Content-Length").toInt();
        const int bodyStart = headEnd + 4;
        if (buffer.size() < bodyStart + bodyLength)
            return;
        request.body = buffer.mid(bodyStart, bodyLength);
        buffer.remove(0, bodyStart + bodyLength);

        Reply reply;
        if (!responder || !responder(request, reply)) {
            if (!replies.isEmpty())
                reply = replies.dequeue();
            else if (!answerFromWorkspace(request, reply))
                reply = defaultReply;
        }
        request.accepted = reply.kind == Reply::Respond && reply.status == 200 &&
                           reply.body.contains(R"("ok":true)");
        received.append(request);
        emit requestReceived();
        answer(socket, reply);
        if (reply.kind != Reply::Respond)
            return;
    }
}

void FakeSlackServer::answer(QSslSocket *socket, const Reply &reply)
{
    if (reply.kind == Reply::Drop) {
        socket->abort();
        return;
    }
    if (reply.kind == Reply::Hang) {
        held.append(socket);
        return;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &header : reply.headers)
        head += header.first + ": " + header.second + "\r\n";
    const int promisedLength =
        reply.kind == Reply::CloseMidReply ? reply.body.size() + 100 : reply.body.size();
    head += "Content-Length: " + QByteArray::number(promisedLength) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    socket->write(head);
    if (reply.kind == Reply::CloseMidReply) {
        socket->write(reply.body.left(reply.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    socket->write(reply.body);
}

void FakeSlackServer::serveWorkspace(const Workspace &state)
{
    space = state;
    servingWorkspace = true;
}

bool FakeSlackServer::answerFromWorkspace(const Request &request, Reply &reply)
{
    if (!servingWorkspace)
        return false;
    const QByteArray path = request.path.split('?').value(0);
    if (path == "/api/users.profile.get") {
        const QJsonObject profile{{"status_text", space.statusText},
                                  {"status_emoji", space.statusEmoji},
                                  {"status_expiration", double(space.statusExpiration)},
                                  {"huddle_state", space.huddleState}};
        reply = Reply::json(QJsonDocument(QJsonObject{{"ok", true}, {"profile", profile}})
                                .toJson(QJsonDocument::Compact));
        return true;
    }
    if (path == "/api/dnd.info") {
        QJsonObject dnd{{"ok", true},
                        {"dnd_enabled", space.dndEnabled},
                        {"next_dnd_start_ts", double(space.nextDndStart)},
                        {"next_dnd_end_ts", double(space.nextDndEnd)}};
        // Slack names the snooze only while there is one.
        if (space.snoozeEnabled) {
            dnd.insert("snooze_enabled", true);
            dnd.insert("snooze_endtime", double(space.snoozeEnd));
        }
        reply = Reply::json(QJsonDocument(dnd).toJson(QJsonDocument::Compact));
        return true;
    }
    if (path == "/api/users.profile.set") {
        for (const auto &field : decodeForm(request.body)) {
            if (field.first != QLatin1String("profile"))
                continue;
            const QJsonObject profile = QJsonDocument::fromJson(field.second.toUtf8()).object();
            space.statusText = profile.value("status_text").toString();
            space.statusEmoji = profile.value("status_emoji").toString();
            space.statusExpiration =
                static_cast<qint64>(profile.value("status_expiration").toDouble());
        }
        reply = Reply::json(R"({"ok":true})");
        return true;
    }
    return false;
}

FormFieldList decodeForm(const QByteArray &body)
{
    FormFieldList fields;
    for (const QByteArray &field : body.split('&')) {
        if (field.isEmpty())
            continue;
        const int equals = field.indexOf('=');
        const QByteArray name = equals < 0 ? field : field.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : field.mid(equals + 1);
        fields.append({decodeFormComponent(name), decodeFormComponent(value)});
    }
    return fields;
}

bool trustTestAuthority(const QString &caFile)
{
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile);
    if (authorities.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

QStringList FakeSlackServer::statusTextsSet() const
{
    QStringList texts;
    for (const Request &request : received) {
        if (request.path != "/api/users.profile.set")
            continue;
        const QString profile = decodeForm(request.body).value(0).second;
        texts.append(QJsonDocument::fromJson(profile.toUtf8())
                         .object()
                         .value(QStringLiteral("status_text"))
                         .toString());
    }
    return texts;
}
