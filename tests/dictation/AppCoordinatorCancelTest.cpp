// Esc while recording, Undo within five seconds, and pasting the last transcript again.

#include "support/CoordinatorFixture.h"
#include "support/TemporaryFolder.h"

#include <fstream>

namespace quonvera::test {
namespace {

// Writes a short file at recording and sets it as the file the fake recorder returns on cancel.
// Both AI options are turned off, so an undone or completed transcript goes straight to insertion.
class AppCoordinatorCancelTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        recording = folder / "brem_recording_7.wav";
        std::ofstream(recording) << "RIFF";
        audio->cancelFile = recording;
        settings->aiAutoFormat = false;
        settings->aiSmartCorrections = false;
    }
    // The press starts a recording and Esc cancels it; settling after each lets posted state
    // changes land before the next event.
    void pressAndCancel() {
        coordinator->hotkeyManagerDidPressHotkey();
        settle();
        coordinator->hotkeyManagerDidPressEscape();
        settle();
    }

    TemporaryFolder folder;
    std::filesystem::path recording;
};

TEST_F(AppCoordinatorCancelTest, CancelKeepsTheRecordingForFiveSecondsThenDeletesIt) {
    pressAndCancel();
    EXPECT_EQ(coordinator->appState().get(), AppState::cancelled());
    EXPECT_TRUE(log.contains("AppCoordinator: Recording cancelled"));
    EXPECT_TRUE(coordinator->canUndoCancellation());

    coordinator->hotkeyManagerDidPressHotkey();  // ignored while cancelled
    settle();
    // Only the first press started the recorder.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "audio.startRecording"), 1);

    // One millisecond before kCancelledRecordingLifetime the file must still exist; the last
    // millisecond deletes it and returns to idle, so the deadline is exact.
    queue.advance(AppCoordinator::kCancelledRecordingLifetime - std::chrono::milliseconds(1));
    EXPECT_TRUE(std::filesystem::exists(recording));
    queue.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(std::filesystem::exists(recording));
    EXPECT_TRUE(log.contains("AppCoordinator: Clearing cancelled recording"));
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
    EXPECT_FALSE(coordinator->canUndoCancellation());
    EXPECT_TRUE(history->items.empty());
}

TEST_F(AppCoordinatorCancelTest, UndoWithinTheWindowTranscribesAndTheTimerNeverFires) {
    pressAndCancel();
    // Two seconds in, still inside the undo window.
    queue.advance(std::chrono::seconds(2));
    coordinator->undoCancellation();
    settle();
    EXPECT_TRUE(log.contains("AppCoordinator: Undoing cancellation, transcribing..."));
    // The undo hands the kept file to the router for transcription.
    EXPECT_EQ(calls.back(), "router.transcribe:brem_recording_7.wav");
    EXPECT_EQ(coordinator->appState().get(), AppState::transcribing());
    EXPECT_FALSE(coordinator->canUndoCancellation());

    coordinator->transcriptionEngineDidComplete("undone");
    settle();
    // Ten seconds passes the original deadline, showing that the undo stopped the clearing timer.
    queue.advance(std::chrono::seconds(10));
    EXPECT_FALSE(log.contains("AppCoordinator: Clearing cancelled recording"));
    EXPECT_TRUE(std::filesystem::exists(recording)) << "the router owns the file now";
    EXPECT_EQ(calls.back(), "insert.insertText:undone");
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
}

TEST_F(AppCoordinatorCancelTest, UndoOutsideTheCancelledStateOrWithoutAFileDoesNothing) {
    // From idle there is no cancelled recording, so the undo changes nothing.
    coordinator->undoCancellation();
    settle();
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());

    audio->cancelFile = std::nullopt;  // the recorder had nothing to keep
    pressAndCancel();
    // With no kept file there is nothing to undo. The call makes no service calls, and the state
    // stays cancelled until its lifetime ends.
    EXPECT_FALSE(coordinator->canUndoCancellation());
    calls.clear();
    coordinator->undoCancellation();
    settle();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(coordinator->appState().get(), AppState::cancelled());
    queue.advance(AppCoordinator::kCancelledRecordingLifetime);
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
}

TEST_F(AppCoordinatorCancelTest, PasteLastBeforeAnyDictationSaysSo) {
    // With no earlier dictation, the paste shortcut only logs and leaves the clipboard untouched.
    coordinator->hotkeyManagerDidPressPasteShortcut();
    EXPECT_TRUE(log.contains("AppCoordinator: No transcription to paste"));
    EXPECT_FALSE(clipboard->contents.has_value());
    EXPECT_TRUE(calls.empty());
}

TEST_F(AppCoordinatorCancelTest, PasteLastDuringARecordingPastesThePreviousTextWithoutDisturbingIt) {
    coordinator->hotkeyManagerDidPressHotkey();
    settle();
    coordinator->audioEngineDidFinishRecording(recording);
    coordinator->transcriptionEngineDidComplete("first text");
    settle();
    coordinator->hotkeyManagerDidPressHotkey();
    settle();
    calls.clear();
    // Later state changes are read through statesSinceMark, which counts from this point.
    markStates();

    coordinator->hotkeyManagerDidPressPasteShortcut();
    settle();
    // The shortcut puts the previous text on the clipboard and only simulates a paste. There is no
    // state change and no new history item, and the recording keeps going.
    EXPECT_TRUE(log.contains("AppCoordinator: Pasting last transcription via Cmd+Ctrl+V"));
    EXPECT_EQ(clipboard->contents, "first text");
    EXPECT_EQ(calls, std::vector<std::string>{"insert.simulatePaste"});
    EXPECT_TRUE(statesSinceMark().empty());
    EXPECT_EQ(coordinator->appState().get(), AppState::recording());
    EXPECT_EQ(history->items.size(), 1u);
}

}  // namespace
}  // namespace quonvera::test
