#pragma once

#include "models/AudioDevice.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quonvera {

// The microphone picker: "System Default" (no device) first, then the devices in list order.
struct MicrophoneChoice {
    std::optional<std::string> uid;
    std::string name;

    bool operator==(const MicrophoneChoice&) const = default;
};
std::vector<MicrophoneChoice> microphoneChoices(const std::vector<AudioDevice>& devices);
// The row of the stored choice; none when the stored device is not connected (the stored value
// is kept, nothing is shown as chosen).
std::optional<std::size_t> selectedMicrophoneRow(const std::vector<MicrophoneChoice>& choices,
                                                 const std::optional<std::string>& selectedUID);

}  // namespace quonvera
