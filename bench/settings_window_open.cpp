// How long the settings window takes to open: from showWindow() until the X server has shown it
// (built, laid out, mapped and exposed). The first open of the run pays for loading fonts, styles
// and symbols; later opens build a fresh window each time, since closing destroys it. Prints the
// first open and the median and maximum of 20 further opens. Run under scripts/with-test-servers.sh.
#include "core/Published.h"
#include "models/Settings.h"
#include "support/fakes/FakeLoginItem.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "ui/SettingsWindowController.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace quonvera;
using Clock = std::chrono::steady_clock;

namespace {

double openOnce(ui::SettingsWindowController& controller) {
    const auto start = Clock::now();
    controller.showWindow();
    if (!QTest::qWaitForWindowExposed(controller.window(), 5000)) {
        std::fprintf(stderr, "settings window was not shown\n");
        return -1;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    controller.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InMemoryUserDefaults defaults;
    auto settings = std::make_shared<Settings>(defaults);
    settings->aiCustomVocabulary = std::vector<std::string>{"Kubernetes", "gRPC", "PostgreSQL", "whisper.cpp"};
    FakeLoginItem loginItem;
    Published<std::vector<AudioDevice>> devices{std::vector<AudioDevice>{{1, "usb", "USB Microphone"},
                                                                         {2, "builtin", "Built-in Audio"}}};
    ui::SettingsWindowEnvironment environment;
    environment.settings = settings;
    environment.userDefaults = &defaults;
    environment.loginItem = &loginItem;
    environment.inputDevices = &devices;
    environment.permissions = PermissionChecks{[] { return PermissionStatus{true, true}; },
                                               [] { return std::optional<std::string>(); }, [] {},
                                               [](std::function<void(bool)> answer) { answer(true); }};
    environment.downloadSizeText = [](WhisperModel) { return std::string_view("~1.6 GB"); };
    environment.version = "0.1.0";
    ui::SettingsWindowController controller(environment);

    const double first = openOnce(controller);
    std::vector<double> again;
    for (int i = 0; i < 20; ++i) again.push_back(openOnce(controller));
    std::sort(again.begin(), again.end());
    std::printf("settings window open, first time: %.1f ms\n", first);
    std::printf("settings window open, again: median %.1f ms, max %.1f ms (20 opens)\n", again[again.size() / 2],
                again.back());
    std::printf("goal: under 150 ms\n");
    return first < 0 ? 1 : 0;
}
