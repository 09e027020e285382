/*
 * Builds the rows of the microphone picker and finds the stored choice among them by comparing
 * optional UIDs.
 */
#include "presentation/MicrophoneChoice.h"

namespace quonvera {

std::vector<MicrophoneChoice> microphoneChoices(const std::vector<AudioDevice>& devices) {
    // Row 0 has no UID, so a stored "none" selects System Default.
    std::vector<MicrophoneChoice> choices{{std::nullopt, "System Default"}};
    for (const AudioDevice& device : devices) choices.push_back({device.uid, device.name});
    return choices;
}

std::optional<std::size_t> selectedMicrophoneRow(const std::vector<MicrophoneChoice>& choices,
                                                 const std::optional<std::string>& selectedUID) {
    for (std::size_t row = 0; row < choices.size(); ++row)
        if (choices[row].uid == selectedUID) return row;
    return std::nullopt;
}

}  // namespace quonvera
