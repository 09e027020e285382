/*
 * Builds General settings texts from the build's capabilities and hotkey settings: model picker
 * rows and caption, the hotkey caption and the version line.
 */
#include "presentation/GeneralSettingsTexts.h"

#include "presentation/HotkeyLabel.h"

namespace quonvera {

std::vector<WhisperModelRow> whisperModelRows(bool localModelsInBuild,
                                              const std::function<std::string_view(WhisperModel)>& downloadSizeText) {
    std::vector<WhisperModelRow> rows;
    for (WhisperModel model : kAllWhisperModels) {
        const std::string detail =
            localModelsInBuild ? std::string(downloadSizeText(model)) : std::string("Not part of this build");
        rows.push_back({model, std::string(displayName(model)), detail});
    }
    return rows;
}

std::string whisperModelCaption(bool localModelsInBuild) {
    if (!localModelsInBuild)
        return "Local models are not part of this build. Recordings are transcribed by the cloud service.";
    return "Models are downloaded on first use. Larger models are more accurate but slower.";
}

std::string hotkeyCaption(HotkeyMode mode, const HotkeyConfig& config, std::string_view fnKeyName) {
    if (mode == HotkeyMode::fnKey)
        return "Hold " + std::string(fnKeyName) + " to start recording, release to transcribe. Click to change.";
    return "Hold " + linuxHotkeyLabel(config, fnKeyName) + " to record. Click to change.";
}

std::string versionLine(std::string_view version, std::string_view build) {
    std::string line = "Version " + std::string(version);
    // An empty build string drops the parentheses: ("0.1.0", "") gives "Version 0.1.0".
    if (!build.empty()) line += " (" + std::string(build) + ")";
    return line;
}

}  // namespace quonvera
