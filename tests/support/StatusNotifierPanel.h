#pragma once

#include "support/SpawnedProcess.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quonvera::test {

// A panel that speaks the StatusNotifierItem protocol, on the session bus of
// scripts/with-test-servers.sh: the watcher stand-in (status_notifier_watcher.py) runs while this
// lives, and the registered item's menu is read and clicked as a panel does (tray_menu.py).
class StatusNotifierPanel {
public:
    // Starts the watcher and waits until it owns its name. Throws std::runtime_error when it
    // does not within `timeout` (python3-dbus missing, the name taken).
    explicit StatusNotifierPanel(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Waits until an item has registered; true when one did within `timeout`.
    bool waitForItem(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    struct Result {
        std::optional<int> status;  // tray_menu.py's exit status: 0 done, 1 no such or disabled item
        std::string output;
    };
    // The menu, one line per visible item as tray_menu.py lists it.
    Result list();
    // Clicks the item with this title.
    Result click(const std::string& title);

    // The menu's lines without submenu items (those are indented).
    static std::vector<std::string> topLevelItems(const std::string& listing);
    // The submenus' lines (the indented ones), without their indentation.
    static std::vector<std::string> submenuItems(const std::string& listing);

private:
    SpawnedProcess watcher_;
};

}  // namespace quonvera::test
