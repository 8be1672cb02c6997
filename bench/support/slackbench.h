#pragma once

#include "settingsfolder.h"
#include "slackfixture.h"

// What a Slack benchmark starts from while it lives: the local HTTPS test
// server with the build-time configuration pointed at it, and a settings
// folder of its own holding the default statuses and a stored token.
class SlackBench
{
public:
    SlackBench();

    // False, after saying why on stderr, when a part could not be set up;
    // check it first.
    bool isValid() const { return valid; }
    FakeSlackServer &server() const { return slack.server(); }

private:
    const SlackFixture slack;
    const SettingsFolder folder;
    bool valid = false;
};
