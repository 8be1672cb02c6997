#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

// The build-time configuration of the application: the Slack host, the OAuth
// client credentials, the key of the stored-token cipher and how often
// Slack is read. The values come
// from the NUDORA_* CMake cache variables; nothing is read from the
// environment or from files. Tests may replace them in-process.
struct AppConfig {
    QString slackHost; // host name, optionally with ":port"
    QString slackClientId;
    QString slackClientSecret;
    quint64 cipherKey = 0;
    // Between two reads of Slack's state while "Follow Slack" is on.
    std::chrono::seconds slackReadInterval{30};

    // The configuration in effect.
    static const AppConfig &current();
    // Replaces the configuration in effect (tests only).
    static void override(const AppConfig &config);
    // The values the program was built with.
    static AppConfig built();
};
