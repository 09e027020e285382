// Main-thread CPU time of one audio level update of the floating indicator: the presenter takes
// six new levels and the panel repaints its bars (QWidget::repaint paints and hands the pixels to
// the X server at once), and of one eased frame of the bars alone. Run on an X display
// (scripts/with-test-servers.sh). Prints the median and the 99th percentile of 2000 updates.
#include "core/NotificationCenter.h"
#include "core/Published.h"
#include "dictation/AppCoordinator.h"
#include "dictation/AppState.h"
#include "presentation/FloatingIndicatorPresenter.h"
#include "support/fakes/ManualMainQueue.h"
#include "ui/FloatingIndicatorPanel.h"
#include "ui/FloatingIndicatorView.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace quonvera;

namespace {

constexpr int kUpdates = 2000;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.3f ms, 99th percentile %.3f ms of main-thread CPU (%zu runs)\n", what,
                times[times.size() / 2], times[times.size() * 99 / 100], times.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "run under scripts/with-test-servers.sh\n");
        return 1;
    }
    QApplication application(argc, argv);
    ManualMainQueue queue;
    NotificationCenter notifications;
    Published<AppState> appState{AppState::idle()};
    FloatingIndicatorPresenter presenter(
        FloatingIndicatorSources{queue, appState, notifications, [] { return false; }, [] {}});
    ui::FloatingIndicatorPanel panel(presenter);
    appState = AppState::recording();
    queue.runUntilIdle();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    if (!panel.isVisible()) {
        std::fprintf(stderr, "the indicator did not show\n");
        return 1;
    }

    std::vector<double> updates;
    std::vector<double> frames;
    for (int n = 0; n < kUpdates; ++n) {
        const double level = (n % 10) / 10.0;
        const double start = threadCpuMs();
        notifications.post(kAudioLevelsDidUpdate, AudioLevels{level, 1 - level, level, 0.5, level, 1 - level});
        queue.runUntilIdle();
        panel.view().repaint();
        updates.push_back(threadCpuMs() - start);

        queue.advance(std::chrono::milliseconds(16));  // one frame of the easing
        const double frameStart = threadCpuMs();
        panel.view().setBarHeights(presenter.barHeights());
        panel.view().repaint();
        frames.push_back(threadCpuMs() - frameStart);
        queue.advance(std::chrono::milliseconds(50));
    }
    report("one level update (presenter + repaint of the bars)", updates);
    report("one eased frame of the bars (repaint)", frames);
    std::printf("goal: under 0.5 ms per level update\n");
    return 0;
}
