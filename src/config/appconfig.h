#pragma once

#include <QString>
#include <QtGlobal>

// The build-time configuration of the application: the Slack host, the OAuth
// client credentials and the key of the stored-token cipher. The values come
// from the NUDORA_* CMake cache variables; nothing is read from the
// environment or from files. Tests may replace them in-process.
struct AppConfig {
    QString slackHost; // host name, optionally with ":port"
    QString slackClientId;
    QString slackClientSecret;
    quint64 cipherKey = 0;

    // The configuration in effect.
    static const AppConfig &current();
    // Replaces the configuration in effect (tests only).
    static void override(const AppConfig &config);
    // The values the program was built with.
    static AppConfig built();
};
