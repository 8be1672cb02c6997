#include "slackbench.h"

#include "settings/settingsfile.h"
#include "settings/settingsstore.h"
#include "status/status.h"

#include <cstdio>

namespace {

const quint64 cipherKey = 0x0F1E2D3C4B5A6978ULL;

} // namespace

SlackBench::SlackBench()
    : slack(cipherKey)
{
    if (!slack.isValid() || !folder.isValid()) {
        std::fprintf(stderr, "the local HTTPS test server or the settings folder failed\n");
        return;
    }
    if (SettingsStore(settingsFilePath()).saveStatuses(defaultStatuses) !=
        SettingsResults(3, SettingsResult::Ok)) {
        std::fprintf(stderr, "settings.ini could not be written\n");
        return;
    }
    slack.storeToken(QStringLiteral("xoxp-1111-2222-bench-token"));
    valid = true;
}
