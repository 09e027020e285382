#pragma once

#include "dictation/AppState.h"

#include <string>

namespace quonvera {

// What the tray icon and the menu's status line show for a state. Icon names are those of the
// bundled tray images ("idle", "recording", ...).
struct TrayStatus {
    std::string iconName;
    std::string accessibleDescription;
    std::string statusLine;
    bool operator==(const TrayStatus&) const = default;
};

TrayStatus trayStatusFor(const AppState& state);

}  // namespace quonvera
