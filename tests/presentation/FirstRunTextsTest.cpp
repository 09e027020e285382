#include "presentation/FirstRunTexts.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

TEST(FirstRunTextsTest, NameTheConfiguredHotkey) {
    const HotkeyConfig ctrlAltK{.useControl = true, .useOption = true, .keyCode = 40};
    EXPECT_EQ(configuredHotkeyName(HotkeyMode::fnKey, ctrlAltK, "Right Ctrl"), "Right Ctrl");
    EXPECT_EQ(configuredHotkeyName(HotkeyMode::customModifiers, ctrlAltK, "Right Ctrl"), "Ctrl+Alt+K");

    const FirstRunTexts texts("Ctrl+Alt+K", true);
    EXPECT_EQ(texts.hotkeyFeature().title, "Hold Ctrl+Alt+K to record");
    EXPECT_EQ(texts.welcomeStepMessage(),
              "Voice-to-text transcription that lives in your system tray.\nHold Ctrl+Alt+K to record, release to transcribe.");
    EXPECT_EQ(texts.completionHotkeyLine(), "Hold Ctrl+Alt+K to start recording");
}

// Recordings go to the cloud service until the local model is ready, and always in a build
// without it: the welcome window must not promise local processing there.
TEST(FirstRunTextsTest, PrivacyLineIsTrueForTheBuild) {
    EXPECT_EQ(FirstRunTexts("Right Ctrl", true).privacyFeature(),
              (FeatureRowText{"lock.shield", "Private by default",
                              "Audio processed on your computer once the local model is ready"}));
    EXPECT_EQ(FirstRunTexts("Right Ctrl", false).privacyFeature(),
              (FeatureRowText{"lock.shield", "Transcribed in the cloud",
                              "Audio is sent to the Quonvera cloud service for transcription"}));
}

}  // namespace
}  // namespace quonvera
