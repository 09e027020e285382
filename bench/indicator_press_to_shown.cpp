// How long from the hotkey press until the floating indicator is on the screen, through the
// whole application: the real `quonvera` program runs on the test servers (run this under
// scripts/with-test-servers.sh), Right Ctrl is pressed through XTEST, and the moment the X server
// reports the indicator's window mapped is taken from a connection watching the root window. Each
// press is released at once (a recording too short to keep), which hides the indicator again.
// Prints every press and the median of 20.
#include "support/SpawnedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/XTestKeyboard.h"
#include "support/XWindowProbe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

using namespace quonvera::test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kPresses = 20;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Waits for a MapNotify (or UnmapNotify) of `window` on `connection`; the moment it arrived.
std::optional<Clock::time_point> waitForMapping(xcb_connection_t* connection, std::uint32_t window, bool mapped,
                                               std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const std::uint8_t wanted = mapped ? XCB_MAP_NOTIFY : XCB_UNMAP_NOTIFY;
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const auto now = Clock::now();
            const bool match = (event->response_type & 0x7f) == wanted &&
                               (mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window
                                       : reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window) == window;
            std::free(event);
            if (match) return now;
        }
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, 5);
    }
    return std::nullopt;
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "run under scripts/with-test-servers.sh\n");
        return 1;
    }
    TemporaryFolder home;
    for (const char* folder : {"config", "data", "cache", "runtime"}) std::filesystem::create_directories(home / folder);
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    // A user who finished the onboarding: the run goes straight to dictation.
    std::filesystem::create_directories(home / "config" / "quonvera");
    std::ofstream(home / "config" / "quonvera" / "defaults.json")
        << R"({"com.quonvera.settings":"{\"language\":\"en\",\"launchAtLogin\":false,)"
           R"(\"hasCompletedFirstLaunch\":true,\"hasCompletedOnboarding\":true}"})";
    // Port 9 (discard) is closed on the test machine: nothing is transcribed or downloaded anyway.
    SpawnedProcess app({QUONVERA_BINARY}, {.environment = {{"XDG_CONFIG_HOME", (home / "config").string()},
                                                           {"XDG_DATA_HOME", (home / "data").string()},
                                                           {"XDG_CACHE_HOME", (home / "cache").string()},
                                                           {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                                                           {"QUONVERA_FN_KEY", "Control_R"},
                                                           {"QUONVERA_SERVICE_URL", "http://127.0.0.1:9"},
                                                           {"QUONVERA_MODEL_BASE_URL", "http://127.0.0.1:9/"}},
                                          .captureOutput = true});
    if (!app.waitForOutput("AppCoordinator: Hotkey manager started successfully", 30s)) {
        std::fprintf(stderr, "the application did not start:\n%s\n", app.output().c_str());
        return 1;
    }
    // A failed model download shows an error for 3 s, during which presses are ignored.
    if (!app.waitForOutput("Local transcription is not part of this build", 2s)) std::this_thread::sleep_for(4s);

    XWindowProbe probe;
    const auto windows = probe.windowsOf(app.pid(), "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    if (windows.size() != 1) {
        std::fprintf(stderr, "the indicator's window is not there\n");
        return 1;
    }
    const std::uint32_t indicator = windows[0];
    xcb_connection_t* watcher = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(watcher)).data->root;
    const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(watcher, root, XCB_CW_EVENT_MASK, mask);
    xcb_flush(watcher);

    XTestKeyboard key("Control_R");
    std::vector<double> times;
    for (int press = 1; press <= kPresses; ++press) {
        while (xcb_generic_event_t* stale = xcb_poll_for_event(watcher)) std::free(stale);
        const auto pressed = Clock::now();
        key.press();
        const auto shown = waitForMapping(watcher, indicator, true, 5s);
        key.release();
        if (!shown) {
            std::fprintf(stderr, "press %d: the indicator did not appear\n%s\n", press, app.output().c_str());
            return 1;
        }
        times.push_back(ms(*shown - pressed));
        std::printf("press %2d: %6.1f ms\n", press, times.back());
        if (!waitForMapping(watcher, indicator, false, 5s)) {
            std::fprintf(stderr, "press %d: the indicator did not hide\n", press);
            return 1;
        }
        std::this_thread::sleep_for(300ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("hotkey press to indicator mapped, median of %d: %.1f ms (min %.1f, max %.1f; goal under 50 ms)\n",
                kPresses, (times[kPresses / 2 - 1] + times[kPresses / 2]) / 2, times.front(), times.back());
    xcb_disconnect(watcher);
    return 0;
}
