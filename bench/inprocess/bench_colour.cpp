// Colour latency: from a status click or one brightness-slider step, through
// the window's real slots, to the colour report handed to hidapi. The hidapi
// fake answers at once, so the time is the application's own. The yardstick
// is a bare hid_open + hid_write + hid_close through the same fake.

#include "hidapi_fake.h"

#include "core/nudoracore.h"
#include "device/lightdevice.h"
#include "settings/settingsstore.h"
#include "ui/backgroundcolor.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <hidapi.h>

namespace {

// The fake records every call; clearing now and then keeps its memory flat.
constexpr int clearEvery = 4096;

// One shown main window for all colour benchmarks, with a fresh settings.ini.
struct ShownWindow {
    QTemporaryDir directory;
    std::unique_ptr<NudoraCore> core;
    MainWindow *window = nullptr;

    ShownWindow()
    {
        HidFake::reset();
        overrideSettingsDirectory(directory.path());
        core = std::make_unique<NudoraCore>();
        core->start();
        window = new MainWindow(*core);
        window->show();
        for (int round = 0; round < 1000 && !window->windowHandle()->isExposed(); ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
};

MainWindow *shownWindow()
{
    static ShownWindow shown;
    return shown.window;
}

template <typename T> T *child(const char *name)
{
    T *found = shownWindow()->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// True when the action hands at least one colour report to hidapi.
template <typename Action> bool reachesHidapi(Action action)
{
    HidFake::clearCalls();
    action();
    return !HidFake::writtenReports().isEmpty();
}

// Clicks status 1 and status 2 in turn, so that every click changes status.
void BM_StatusClick(benchmark::State &state)
{
    QPushButton *buttons[2] = {child<QPushButton>("statusButton1"),
                               child<QPushButton>("statusButton2")};
    if (!reachesHidapi([&buttons] { buttons[1]->click(); })) {
        state.SkipWithError("no colour report reached hidapi");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        buttons[round & 1]->click();
        if (++round % clearEvery == 0)
            HidFake::clearCalls();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_StatusClick);

// Moves the slider one step down and up again in turn.
void BM_BrightnessStep(benchmark::State &state)
{
    auto *slider = child<QSlider>("brightnessSlider");
    child<QPushButton>("statusButton1")->click();
    if (!reachesHidapi([slider] { slider->triggerAction(QAbstractSlider::SliderSingleStepSub); })) {
        state.SkipWithError("no colour report reached hidapi");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        slider->triggerAction(round & 1 ? QAbstractSlider::SliderSingleStepSub
                                        : QAbstractSlider::SliderSingleStepAdd);
        if (++round % clearEvery == 0)
            HidFake::clearCalls();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_BrightnessStep);

// Context for the two above: the part of them that the toolkit spends on
// repainting the preview at once (palette set, synchronous repaint).
void BM_PreviewRepaint(benchmark::State &state)
{
    auto *preview = child<QWidget>("colorPreviewWidget");
    const QColor colours[2] = {QColor(Qt::green), QColor(Qt::yellow)};
    int round = 0;
    for (auto _ : state)
        paintBackground(preview, shownWindow()->palette(), colours[++round & 1]);
}
BENCHMARK(BM_PreviewRepaint);

// The yardstick: what the light costs at the least, one open, write and close.
void BM_BareHidLoop(benchmark::State &state)
{
    shownWindow();
    const LightDevice::Report report = LightDevice::colorReport(0, 255, 0, 0);
    int round = 0;
    for (auto _ : state) {
        hid_device *device = hid_open(LightDevice::vendorId, LightDevice::productId, nullptr);
        benchmark::DoNotOptimize(hid_write(device, report.data(), report.size()));
        hid_close(device);
        if (++round % clearEvery == 0)
            HidFake::clearCalls();
    }
}
BENCHMARK(BM_BareHidLoop);

} // namespace
