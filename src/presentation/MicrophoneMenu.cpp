/*
 * Builds the tray's microphone submenu. System Default is checked when no device is stored;
 * otherwise every device whose UID equals the stored one is checked.
 */
#include "presentation/MicrophoneMenu.h"

namespace quonvera {

std::vector<MicrophoneMenuEntry> microphoneMenuEntries(const std::vector<AudioDevice>& devices,
                                                       const std::optional<std::string>& selectedUid) {
    std::vector<MicrophoneMenuEntry> entries;
    // The extra slot is for the System Default entry.
    entries.reserve(devices.size() + 1);
    entries.push_back({"System Default", std::nullopt, !selectedUid.has_value()});
    for (const AudioDevice& device : devices)
        entries.push_back({device.name, device.uid, selectedUid && *selectedUid == device.uid});
    return entries;
}

}  // namespace quonvera
