// The ordinary dictation cycle: press, record, release, transcribe, enhance, insert, store.

#include "support/CoordinatorFixture.h"
#include "support/TemporaryFolder.h"

#include <fstream>

namespace quonvera::test {
namespace {

// Fixture that adds dictate, which drives one full cycle through the coordinator's callbacks in
// the order the services would call them.
class AppCoordinatorDictationTest : public CoordinatorFixture {
protected:
    // Press, let the recorder finish with a file, and let the router deliver `text`.
    void dictate(const std::string& text) {
        coordinator->hotkeyManagerDidPressHotkey();
        // Each settle lets posted main-queue work run, so the coordinator's state has landed
        // before the next event.
        settle();
        coordinator->hotkeyManagerDidReleaseHotkey();
        // The recorder's finish with a file path is delivered right after the release, as a
        // recorder would after stopRecording.
        coordinator->audioEngineDidFinishRecording("/tmp/brem_recording_1.wav");
        settle();
        coordinator->transcriptionEngineDidComplete(text);
        settle();
    }
};

TEST_F(AppCoordinatorDictationTest, PlainDictationInsertsRemembersAndStores) {
    // Both AI options off, so the transcript goes straight to insertion.
    settings->aiAutoFormat = false;
    settings->aiSmartCorrections = false;
    insertion->result = InsertionResult::clipboardPaste;

    dictate("Hello world");

    EXPECT_EQ(states, (std::vector<AppState>{AppState::recording(), AppState::transcribing(), AppState::idle()}));
    // The call list fixes the order: a sound, streaming off and recorder start on the press; a
    // sound and recorder stop on the release; then transcribe with the file's name and insert with
    // the transcript.
    EXPECT_EQ(calls, (std::vector<std::string>{"sound.Tink", "audio.disableStreaming", "audio.startRecording",
                                               "sound.Pop", "audio.stopRecording",
                                               "router.transcribe:brem_recording_1.wav",
                                               "insert.insertText:Hello world"}));
    EXPECT_EQ(log.linesStartingWith("AppCoordinator:"),
              (std::vector<std::string>{"AppCoordinator: hotkey pressed", "AppCoordinator: hotkey released",
                                        "AppCoordinator: Recording stopped, transcribing...",
                                        "AppCoordinator: Transcription complete: Hello world",
                                        "AppCoordinator: Text inserted via clipboard paste"}));
    EXPECT_EQ(coordinator->lastTranscription(), "Hello world");
    ASSERT_EQ(history->items.size(), 1u);
    EXPECT_EQ(history->items[0].text, "Hello world");
    EXPECT_TRUE(history->items[0].insertionSucceeded);
    // The stored id must be a UUID string and the timestamp recent.
    EXPECT_TRUE(isUuidString(history->items[0].id));
    EXPECT_LT(WallClock::now() - history->items[0].timestamp, std::chrono::seconds(5));
    // One completed dictation is recorded, with true as its cloud flag.
    EXPECT_EQ(analytics->completedWithCloud, std::vector<bool>{true});
    EXPECT_EQ(enhancement->calls, 0);
}

TEST_F(AppCoordinatorDictationTest, EmptyTranscriptReturnsToIdleWithoutInsertingButIsCounted) {
    settings->aiAutoFormat = true;  // enhancement is never asked about an empty text
    dictate("");

    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
    // Counts calls starting with "insert." to prove nothing was inserted.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.starts_with("insert."); }), 0);
    EXPECT_FALSE(coordinator->lastTranscription().has_value());
    EXPECT_TRUE(history->items.empty());
    // The empty transcript still counts as a completed dictation, though nothing is stored or
    // remembered.
    EXPECT_EQ(analytics->completedWithCloud.size(), 1u);
    EXPECT_EQ(enhancement->calls, 0);
}

TEST_F(AppCoordinatorDictationTest, EnhancementSuccessInsertsTheImprovedText) {
    settings->aiAutoFormat = true;
    settings->aiSmartCorrections = false;
    settings->aiCustomVocabulary = std::vector<std::string>{"Quonvera"};
    enhancement->improved = "Hello, world.";
    // With the gate closed the enhancement cannot finish, so the test can see the state while it
    // runs.
    enhancement->setGateOpen(false);

    dictate("hello world");
    EXPECT_EQ(coordinator->appState().get(), AppState::transcribing()) << "stays transcribing while enhancing";
    enhancement->setGateOpen(true);
    // Lets the background enhancement finish and its completion reach the queue.
    settleBackgroundWork();

    EXPECT_EQ(enhancement->lastText, "hello world");
    EXPECT_TRUE(enhancement->lastAutoFormat);
    EXPECT_FALSE(enhancement->lastSmartCorrections);
    // The vocabulary is passed along with the two flags.
    EXPECT_EQ(enhancement->lastVocabulary, std::vector<std::string>{"Quonvera"});
    EXPECT_EQ(calls.back(), "insert.insertText:Hello, world.");
    EXPECT_EQ(coordinator->lastTranscription(), "Hello, world.");
    ASSERT_EQ(history->items.size(), 1u);
    EXPECT_EQ(history->items[0].text, "Hello, world.");
    EXPECT_TRUE(log.contains("AppCoordinator: Applying AI enhancement..."));
    EXPECT_TRUE(log.contains("AppCoordinator: AI enhancement complete: Hello, world."));
    EXPECT_EQ(analytics->eventKinds().back(), AnalyticsEvent::aiEnhancementUsed);
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
}

TEST_F(AppCoordinatorDictationTest, EnhancementFailureFallsBackToTheOriginalTextSilently) {
    // A failure of kind serverError with status 502; the log line below shows how the coordinator
    // words it.
    enhancement->failure = EnhancementError{EnhancementError::Kind::serverError, {}, 502};

    dictate("hello world");
    settleBackgroundWork();

    EXPECT_TRUE(log.contains("AppCoordinator: AI enhancement failed: Server error (code 502)., using original text"));
    EXPECT_EQ(calls.back(), "insert.insertText:hello world");
    EXPECT_EQ(coordinator->lastTranscription(), "hello world");
    ASSERT_EQ(history->items.size(), 1u);
    EXPECT_EQ(history->items[0].text, "hello world");
    // A failed enhancement must not be reported as used.
    for (auto event : analytics->eventKinds()) EXPECT_NE(event, AnalyticsEvent::aiEnhancementUsed);
    EXPECT_EQ(coordinator->appState().get(), AppState::idle()) << "no error is shown";
}

TEST_F(AppCoordinatorDictationTest, VocabularyAloneNeverTriggersEnhancement) {
    settings->aiAutoFormat = false;
    settings->aiSmartCorrections = false;
    // The vocabulary is set but both flags are off, so enhancement is never called.
    settings->aiCustomVocabulary = std::vector<std::string>{"Quonvera", "PulseAudio"};

    dictate("hello");
    settleBackgroundWork();

    EXPECT_EQ(enhancement->calls, 0);
    EXPECT_FALSE(log.contains("AppCoordinator: Applying AI enhancement..."));
    EXPECT_EQ(calls.back(), "insert.insertText:hello");
}

TEST_F(AppCoordinatorDictationTest, ClipboardOnlyInsertionIsStoredAsNotSucceeded) {
    settings->aiAutoFormat = false;
    settings->aiSmartCorrections = false;
    // clipboardOnly means the text only reached the clipboard: the history item records the
    // insertion as not succeeded, yet lastTranscription still keeps the text.
    insertion->result = InsertionResult::clipboardOnly;

    dictate("kept on the clipboard");

    EXPECT_TRUE(log.contains("AppCoordinator: Fallback - text in clipboard only"));
    EXPECT_EQ(coordinator->lastTranscription(), "kept on the clipboard");
    ASSERT_EQ(history->items.size(), 1u);
    EXPECT_FALSE(history->items[0].insertionSucceeded);
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
}

TEST_F(AppCoordinatorDictationTest, RecorderFailingAtOnceShowsRecordingBeforeErrorThenIdleAfterThreeSeconds) {
    // The fake recorder fails from inside startRecording, before the press has been handled fully.
    audio->onStart = [this] {
        coordinator->audioEngineDidFail(AudioEngineError{AudioEngineError::Kind::microphonePermissionDenied, {}});
    };
    coordinator->hotkeyManagerDidPressHotkey();
    settle();

    // The recording state is still published before the error, so the states stay in order.
    EXPECT_EQ(states, (std::vector<AppState>{AppState::recording(), AppState::error("Microphone permission denied")}));
    coordinator->hotkeyManagerDidPressHotkey();  // ignored while the error shows
    settle();
    // The error state lasts exactly kErrorDisplayDuration.
    queue.advance(AppCoordinator::kErrorDisplayDuration - std::chrono::milliseconds(1));
    EXPECT_TRUE(coordinator->appState().get().is(AppState::Kind::error));
    queue.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
    // The press made while the error showed did not start the recorder again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "audio.startRecording"), 1);
}

TEST_F(AppCoordinatorDictationTest, ErrorReturnToIdleIsNeverCancelled) {
    coordinator->transcriptionEngineDidFail(TranscriptionError{TranscriptionError::Kind::transcriptionFailed, "a"});
    settle();
    queue.advance(std::chrono::seconds(2));
    // The second error at 2 s must not push back the first one's return, so idle is checked at 3
    // s.
    coordinator->transcriptionEngineDidFail(TranscriptionError{TranscriptionError::Kind::transcriptionFailed, "b"});
    settle();
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(coordinator->appState().get(), AppState::idle()) << "the first error's return fires at 3 s";
}

TEST_F(AppCoordinatorDictationTest, ShortRecordingReturnsToIdle) {
    coordinator->hotkeyManagerDidPressHotkey();
    settle();
    coordinator->audioEngineDidDiscardShortRecording();
    settle();
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
    EXPECT_TRUE(log.contains("AppCoordinator: Recording discarded (too short)"));
}

// The recorder may have to wait for the microphone before it starts. A release or Esc during
// that wait must still end the recording once it starts.
TEST_F(AppCoordinatorDictationTest, ARecorderThatStartsAfterTheReleaseIsStoppedAtOnce) {
    // startsLater holds the fake recorder back until startNow, as when it waits for the
    // microphone.
    audio->startsLater = true;
    // Stopping the recorder then reports a too-short recording, which ends the cycle.
    audio->onStop = [this] { coordinator->audioEngineDidDiscardShortRecording(); };
    coordinator->hotkeyManagerDidPressHotkey();
    coordinator->hotkeyManagerDidReleaseHotkey();
    settle();
    // The recorder starts after the release has already arrived, and the coordinator must stop it
    // at once.
    audio->startNow();
    settle();
    EXPECT_FALSE(audio->recording) << "the microphone stays live";
    EXPECT_EQ(states, (std::vector<AppState>{AppState::recording(), AppState::idle()}));

    audio->startsLater = false;  // the next dictation starts at once and is not stopped early
    coordinator->hotkeyManagerDidPressHotkey();
    settle();
    EXPECT_TRUE(audio->recording);
    EXPECT_EQ(coordinator->appState().get(), AppState::recording());
}

TEST_F(AppCoordinatorDictationTest, ARecorderThatStartsAfterEscIsCancelledAndItsFileRemoved) {
    TemporaryFolder folder;
    // Both streaming settings are tried, with the router's model ready only when streaming is on.
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "not streaming");
        settings->streamingTranscription = streaming;
        router->modelReady = streaming;
        audio->startsLater = true;
        coordinator->hotkeyManagerDidPressHotkey();
        coordinator->hotkeyManagerDidPressEscape();
        settle();
        EXPECT_EQ(coordinator->appState().get(), AppState::cancelled());
        calls.clear();
        const auto file = folder / "brem_recording_9.wav";
        std::ofstream(file) << "RIFF";
        audio->cancelFile = file;
        audio->startNow();
        EXPECT_FALSE(audio->recording) << "the microphone stays live";
        // When the late start follows Esc, the only call is cancelRecording, and the file it
        // returns is deleted at once instead of waiting out the undo window.
        EXPECT_EQ(calls, std::vector<std::string>{"audio.cancelRecording"});
        EXPECT_FALSE(std::filesystem::exists(file));
        // The cancelled state still ends on its timer.
        queue.advance(AppCoordinator::kCancelledRecordingLifetime);
        EXPECT_EQ(coordinator->appState().get(), AppState::idle());
    }
}

TEST_F(AppCoordinatorDictationTest, DownloadFinishingDuringARecordingDoesNotEndIt) {
    // A model download is already running when the press comes.
    coordinator->transcriptionEngineDidStartModelDownload();
    settle();
    coordinator->hotkeyManagerDidPressHotkey();
    settle();
    // Finishing the download while recording must leave the state alone, and the release must
    // still stop the recorder.
    coordinator->transcriptionEngineDidFinishModelDownload();
    settle();
    EXPECT_EQ(coordinator->appState().get(), AppState::recording());
    coordinator->hotkeyManagerDidReleaseHotkey();
    EXPECT_EQ(calls.back(), "audio.stopRecording");
}

// A background model load that fails while the user is recording must not take the
// recording's state away: the release has to stop the recorder.
TEST_F(AppCoordinatorDictationTest, ModelFailureDuringRecordingKeepsTheDictationGoing) {
    settings->aiAutoFormat = false;
    settings->aiSmartCorrections = false;
    // No settle yet, so the posted recording state has not landed when the model events arrive.
    coordinator->hotkeyManagerDidPressHotkey();
    // Delivered before the posted recording state has landed.
    coordinator->transcriptionEngineDidFinishModelDownload();
    coordinator->transcriptionEngineDidFail(TranscriptionError{TranscriptionError::Kind::modelInitializationFailed, "x"});
    settle();
    // Advancing past the error display shows no error state was shown or queued.
    queue.advance(AppCoordinator::kErrorDisplayDuration);

    EXPECT_EQ(states, std::vector<AppState>{AppState::recording()});
    // The failure still reaches analytics, though the user sees no error.
    EXPECT_EQ(analytics->eventKinds().back(), AnalyticsEvent::transcriptionFailed);
    coordinator->hotkeyManagerDidReleaseHotkey();
    EXPECT_EQ(calls.back(), "audio.stopRecording");
    coordinator->audioEngineDidFinishRecording("/tmp/brem_recording_2.wav");
    settle();
    coordinator->transcriptionEngineDidComplete("still delivered");
    settle();
    EXPECT_EQ(history->items.size(), 1u);
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
}

TEST_F(AppCoordinatorDictationTest, LevelsArePostedAsANotification) {
    std::vector<AudioLevels> received;
    auto observer =
        notifications.addObserver(kAudioLevelsDidUpdate, [&](const AudioLevels& levels) { received.push_back(levels); });
    // The levels go out as a notification with the payload unchanged.
    coordinator->audioEngineDidUpdateLevels({0.1, 0.2, 0.3, 0.4, 0.5, 1.0});
    EXPECT_EQ(received, (std::vector<AudioLevels>{{0.1, 0.2, 0.3, 0.4, 0.5, 1.0}}));
    // The notification's name is checked as a string too.
    EXPECT_EQ(std::string(kAudioLevelsDidUpdate.name), "audioLevelsDidUpdate");
}

TEST_F(AppCoordinatorDictationTest, NothingRunsAfterTheCoordinatorIsGone) {
    coordinator->hotkeyManagerDidPressHotkey();
    coordinator->audioEngineDidFail(AudioEngineError{AudioEngineError::Kind::fileCreationFailed, {}});
    // The weak pointer shows that nothing else keeps the coordinator alive after reset.
    std::weak_ptr<AppCoordinator> weak = coordinator;
    coordinator.reset();
    EXPECT_TRUE(weak.expired()) << "services hold the coordinator weakly";
    // Work posted before the reset and the error's return timer must run or be dropped without
    // touching the destroyed coordinator; the test passes if nothing crashes.
    settle();
    queue.advance(std::chrono::seconds(10));
}

}  // namespace
}  // namespace quonvera::test
