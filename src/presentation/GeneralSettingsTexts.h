#pragma once

#include "models/AudioDevice.h"
#include "models/HotkeyConfig.h"
#include "models/HotkeyMode.h"
#include "models/WhisperModel.h"
#include "presentation/MicrophoneChoice.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quonvera {

// One row of the model picker: the name on the left, the download size (or why it cannot be
// used) on the right.
struct WhisperModelRow {
    WhisperModel model;
    std::string name;
    std::string detail;

    bool operator==(const WhisperModelRow&) const = default;
};

// Every model in picker order. In a build without local recognition the rows say so instead of
// giving a size; the stored choice is still shown and kept.
std::vector<WhisperModelRow> whisperModelRows(bool localModelsInBuild,
                                              const std::function<std::string_view(WhisperModel)>& downloadSizeText);

// The caption under the model picker.
std::string whisperModelCaption(bool localModelsInBuild);

// The caption under the shortcut recorder, naming the hotkey the user holds.
std::string hotkeyCaption(HotkeyMode mode, const HotkeyConfig& config, std::string_view fnKeyName);

// "Version 0.1.0 (42)"; without a build number "Version 0.1.0".
std::string versionLine(std::string_view version, std::string_view build);

// Counts clicks on the version line; the Debug section shows from the fifth on.
class VersionClicks {
public:
    static constexpr int kClicksToShowDebug = 5;
    // True when the Debug section is to be shown (from this click on).
    bool click() { return ++count_ >= kClicksToShowDebug; }
    bool showsDebugSection() const { return count_ >= kClicksToShowDebug; }

private:
    int count_ = 0;
};

}  // namespace quonvera
