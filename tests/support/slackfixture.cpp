/*
 * Sets up Slack tests by pointing the application's configuration at a local test server.
 * Construction trusts the test authority and starts the server, and only if both worked does it
 * put the server's host into AppConfig; reset() does that again and clears the server and the
 * browser. Stored tokens pass through the settings file under the same key that goes into the
 * configuration, so the fixture and the application read each other's values.
 */
#include "slackfixture.h"

#include "config/appconfig.h"
#include "crypto/tokencipher.h"
#include "settings/settingsfile.h"

#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>

const QString testClientId = QStringLiteral("123456789012.1234567890123");
const QString testClientSecret = QStringLiteral("0123456789abcdef0123456789abcdef");

namespace {

const QString tokenKey = QStringLiteral("token");

std::unique_ptr<FakeSlackServer> startTrustedServer()
{
    const QString directory = SlackFixture::tlsDirectory();
    if (!trustTestAuthority(directory + QStringLiteral("ca.pem")))
        return nullptr;
    auto server = std::make_unique<FakeSlackServer>(directory + QStringLiteral("server.pem"),
                                                    directory + QStringLiteral("server.key"));
    if (!server->start())
        return nullptr;
    return server;
}

} // namespace

SlackFixture::SlackFixture(quint64 cipherKey)
    : key(cipherKey)
    , started(startTrustedServer())
{
    // The pointer is null when trusting the authority or starting the server failed; the
    // configuration then stays as it was.
    if (started)
        useHost(started->host());
}

void SlackFixture::reset()
{
    // Needs a fixture whose isValid() is true, because the server is used here directly.
    useHost(started->host());
    started->reset();
    browser.reset();
}

void SlackFixture::useHost(const QString &host, const QString &clientId,
                           const QString &clientSecret) const
{
    AppConfig config;
    config.slackHost = host;
    config.slackClientId = clientId;
    config.slackClientSecret = clientSecret;
    config.cipherKey = key;
    AppConfig::override(config);
}

void SlackFixture::storeToken(const QString &plain) const
{
    storeTokenText(TokenCipher(key).encipherToText(plain));
}

void SlackFixture::storeTokenText(const QString &text)
{
    // The value is on disk when this returns, since the QSettings destructor writes pending
    // changes.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(tokenKey, text);
}

QString SlackFixture::storedToken() const
{
    const QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return decipher(settings.value(tokenKey).toString());
}

QString SlackFixture::decipher(const QString &storedText) const
{
    return TokenCipher(key).decipherToText(storedText);
}

QString SlackFixture::tlsDirectory()
{
    return QStringLiteral(NUDORA_TEST_DATA_DIR "/tls/");
}

quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Port 0 above let the system choose a free port; its number must be read before close(),
    // after which serverPort() gives 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
