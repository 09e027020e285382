/*
 * Checks that each app state maps to the expected tray icon name, tray tooltip, menu status line
 * and floating-indicator update. Idle and error hide the indicator, downloading keeps it as it is,
 * and the other states show it in their own mode with two flags set or clear.
 */
#include "presentation/IndicatorMode.h"
#include "presentation/TrayStatus.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

// One table drives the test, and the state's description in the scoped trace names the row that
// failed.
TEST(StatePresentationTest, EachStateHasItsIconStatusLineAndIndicator) {
    using Action = IndicatorUpdate::Action;
    struct Case {
        AppState state;
        TrayStatus status;
        // Rows built with only an action leave the mode and both flags at their defaults, so
        // `hide` and `keep` are compared against those defaults too.
        IndicatorUpdate indicator;
    } cases[] = {
        {AppState::idle(), {"idle", "Quonvera - Idle", "Status: Idle"}, {Action::hide}},
        {AppState::recording(), {"recording", "Quonvera - Recording", "Status: Recording..."},
         {Action::show, IndicatorMode::recording, true, true}},
        {AppState::transcribing(), {"transcribing", "Quonvera - Transcribing", "Status: Transcribing..."},
         {Action::show, IndicatorMode::transcribing, false, false}},
        {AppState::streamingTranscription(), {"streaming", "Quonvera - Streaming", "Status: Streaming..."},
         {Action::show, IndicatorMode::streaming, true, true}},
        {AppState::downloadingModel(), {"downloading", "Quonvera - Downloading", "Status: Downloading model..."},
         {Action::keep}},
        {AppState::cancelled(), {"cancelled", "Quonvera - Cancelled", "Status: Cancelled"},
         {Action::show, IndicatorMode::cancelled, false, false}},
        {AppState::error("Microphone access denied"), {"error", "Quonvera - Error", "Error: Microphone access denied"},
         {Action::hide}},
    };
    // Both mappings are free functions of the state alone, so the rows can be checked in any order
    // without shared setup.
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.state));
        EXPECT_EQ(trayStatusFor(c.state), c.status);
        EXPECT_EQ(indicatorUpdateFor(c.state), c.indicator);
    }
}

}  // namespace
}  // namespace quonvera
