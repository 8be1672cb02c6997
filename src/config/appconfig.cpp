#include "config/appconfig.h"

#include "buildconfig.h"

namespace {

AppConfig &instance()
{
    static AppConfig config = AppConfig::built();
    return config;
}

} // namespace

AppConfig AppConfig::built()
{
    AppConfig config;
    config.slackHost = QStringLiteral(NUDORA_SLACK_HOST);
    config.slackClientId = QStringLiteral(NUDORA_SLACK_CLIENT_ID);
    config.slackClientSecret = QStringLiteral(NUDORA_SLACK_CLIENT_SECRET);
    config.cipherKey = NUDORA_CIPHER_KEY;
    config.slackReadInterval = std::chrono::seconds(NUDORA_SLACK_READ_SECONDS);
    return config;
}

const AppConfig &AppConfig::current()
{
    return instance();
}

void AppConfig::override(const AppConfig &config)
{
    instance() = config;
}
