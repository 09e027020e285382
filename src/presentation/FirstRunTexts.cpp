#include "presentation/FirstRunTexts.h"

#include "presentation/HotkeyLabel.h"

namespace quonvera {

std::string configuredHotkeyName(HotkeyMode mode, const HotkeyConfig& config, std::string_view fnStandInName) {
    return mode == HotkeyMode::fnKey ? std::string(fnStandInName) : linuxHotkeyLabel(config, fnStandInName);
}

FirstRunTexts::FirstRunTexts(std::string name, bool localInBuild)
    : hotkeyName(std::move(name)), localTranscriptionInBuild(localInBuild) {}

FeatureRowText FirstRunTexts::hotkeyFeature() const {
    return {"keyboard", "Hold " + hotkeyName + " to record", "Release to transcribe and insert text"};
}

// Until the local model is ready (and always in a build without it) recordings go to the
// cloud service, so "processed locally" alone would not be true.
FeatureRowText FirstRunTexts::privacyFeature() const {
    if (localTranscriptionInBuild)
        return {"lock.shield", "Private by default", "Audio processed on your computer once the local model is ready"};
    return {"lock.shield", "Transcribed in the cloud", "Audio is sent to the Quonvera cloud service for transcription"};
}

std::string FirstRunTexts::welcomeStepMessage() const {
    return "Voice-to-text transcription that lives in your system tray.\nHold " + hotkeyName +
           " to record, release to transcribe.";
}

std::string FirstRunTexts::completionHotkeyLine() const { return "Hold " + hotkeyName + " to start recording"; }

}  // namespace quonvera
