// Context figures without a budget, so that a regression shows: the token
// cipher on a 100-byte token and the statuses through a real settings.ini.

#include "crypto/tokencipher.h"
#include "settings/settingsstore.h"
#include "status/status.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_TokenCipherRoundTrip(benchmark::State &state)
{
    const QString token = QStringLiteral("xoxp-").leftJustified(100, QLatin1Char('7'));
    TokenCipher cipher(0x0F1E2D3C4B5A6978ULL);
    for (auto _ : state) {
        const QString stored = cipher.encipherToText(token);
        const QString plain = cipher.decipherToText(stored);
        benchmark::DoNotOptimize(plain.constData());
        if (plain != token) {
            state.SkipWithError("the token did not come back");
            break;
        }
    }
}
BENCHMARK(BM_TokenCipherRoundTrip);

void BM_SettingsSaveLoad(benchmark::State &state)
{
    QTemporaryDir directory;
    SettingsStore settings(directory.filePath(QStringLiteral("settings.ini")));
    StatusArray loaded;
    for (auto _ : state) {
        settings.saveStatuses(defaultStatuses);
        loaded = settings.loadStatuses();
        benchmark::DoNotOptimize(loaded.data());
    }
    if (loaded[2].name != defaultStatuses[2].name)
        state.SkipWithError("the statuses did not come back");
}
BENCHMARK(BM_SettingsSaveLoad);

} // namespace
