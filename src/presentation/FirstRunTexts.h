#pragma once

#include "models/HotkeyConfig.h"
#include "models/HotkeyMode.h"

#include <string>
#include <string_view>

namespace quonvera {

// The hotkey as the user presses it: the fn stand-in's name ("Right Ctrl") or the custom
// combination in Linux form ("Ctrl+Alt+K").
std::string configuredHotkeyName(HotkeyMode mode, const HotkeyConfig& config, std::string_view fnStandInName);

// A feature of the welcome window: symbol, title and the line below it.
struct FeatureRowText {
    std::string symbol;
    std::string title;
    std::string subtitle;
    bool operator==(const FeatureRowText&) const = default;
};

// The texts of the welcome window and the onboarding that depend on the hotkey or on the
// build; the fixed ones are constants of the widgets' presenters.
struct FirstRunTexts {
    // `hotkeyName` as configuredHotkeyName gives it; `localTranscriptionInBuild` is false in a
    // build without the on-device recognizer, where every recording goes to the cloud service.
    FirstRunTexts(std::string hotkeyName, bool localTranscriptionInBuild);

    FeatureRowText hotkeyFeature() const;   // "Hold Right Ctrl to record"
    FeatureRowText privacyFeature() const;  // where the audio is transcribed, truthfully
    std::string welcomeStepMessage() const;
    std::string completionHotkeyLine() const;  // "Hold Right Ctrl to start recording"

    std::string hotkeyName;
    bool localTranscriptionInBuild;
};

}  // namespace quonvera
