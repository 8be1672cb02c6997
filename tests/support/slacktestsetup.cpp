/*
 * Provides the test Slack server and the application's configuration as two separate steps.
 * startTrustedSlackServer() leaves the configuration alone, so a test still has to pass the
 * server's host and a cipher key to useSlackHost().
 */
#include "slacktestsetup.h"

#include "config/appconfig.h"

const QString testClientId = QStringLiteral("123456789012.1234567890123");
const QString testClientSecret = QStringLiteral("0123456789abcdef0123456789abcdef");

QString testTlsDirectory()
{
    return QStringLiteral(NUDORA_TEST_DATA_DIR "/tls/");
}

void useSlackHost(const QString &host, quint64 cipherKey, const QString &clientId,
                  const QString &clientSecret)
{
    AppConfig config;
    config.slackHost = host;
    config.slackClientId = clientId;
    config.slackClientSecret = clientSecret;
    // The configuration is built anew on each call, so a host or key from an earlier call does not
    // carry over.
    config.cipherKey = cipherKey;
    AppConfig::override(config);
}

std::unique_ptr<FakeSlackServer> startTrustedSlackServer()
{
    const QString directory = testTlsDirectory();
    if (!trustTestAuthority(directory + QStringLiteral("ca.pem")))
        return nullptr;
    auto server = std::make_unique<FakeSlackServer>(directory + QStringLiteral("server.pem"),
                                                    directory + QStringLiteral("server.key"));
    if (!server->start())
        return nullptr;
    return server;
}
