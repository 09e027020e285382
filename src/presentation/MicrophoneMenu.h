#pragma once

#include "models/AudioDevice.h"

#include <optional>
#include <string>
#include <vector>

namespace quonvera {

// One item of the microphone submenu. The separator after "System Default" is the widget's.
struct MicrophoneMenuEntry {
    std::string title;               // not yet escaped for a Qt menu
    std::optional<std::string> uid;  // none: the system default
    bool checked = false;
    bool operator==(const MicrophoneMenuEntry&) const = default;
};

// "System Default" (checked when nothing is selected), then every device in list order, checked
// when its UID is the selected one. A selected UID that is not connected checks nothing.
std::vector<MicrophoneMenuEntry> microphoneMenuEntries(const std::vector<AudioDevice>& devices,
                                                       const std::optional<std::string>& selectedUid);

}  // namespace quonvera
