#pragma once

#include "support/SpawnedProcess.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

struct _XDisplay;

namespace quonvera::test {

// A real XEmbed system tray (trayer, docked at the top right) on the test X display, ended when
// this goes away.
class XEmbedTray {
public:
    // Starts trayer and waits until it owns the tray selection of screen 0. Throws
    // std::runtime_error when there is no X display, trayer is not installed, or it did not take
    // the selection within `timeout`.
    explicit XEmbedTray(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~XEmbedTray();
    XEmbedTray(const XEmbedTray&) = delete;
    XEmbedTray& operator=(const XEmbedTray&) = delete;

    // Whether a window of process `pid` has been embedded: it sits inside a top-level window
    // that belongs to another process.
    bool holdsWindowOf(int pid);
    // The centre of that window on the screen, where a click lands on the icon; none until it
    // has been embedded.
    std::optional<std::pair<int, int>> centreOfWindowOf(int pid);

private:
    _XDisplay* display_ = nullptr;
    std::unique_ptr<SpawnedProcess> trayer_;
};

}  // namespace quonvera::test
