// The recording of a failed dictation is kept, and the dictation can be tried again.

#include "support/CoordinatorFixture.h"
#include "support/TemporaryFolder.h"

#include <fstream>

namespace quonvera::test {
namespace {

namespace fs = std::filesystem;

const TranscriptionError cloudFailure{TranscriptionError::Kind::cloudTranscriptionFailed,
                                      "Server error (code 503). Please try again."};

class AppCoordinatorRetryTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        // Both AI options are switched off before each test, and the tests then expect the
        // inserted and stored text to equal exactly what the engine returned.
        settings->aiAutoFormat = false;
        settings->aiSmartCorrections = false;
        // Each value the coordinator publishes is appended to `availability`. The list starts with
        // the current value, so two failed dictations give {false, true, true}: a true is
        // published for each kept recording, even when the value was already true.
        retryAvailability = coordinator->observeCanRetryLastDictation(
            [this](const bool& canRetry) { availability.push_back(canRetry); });
    }
    // Ends what `enterState` started, through the events that end it, keeping the failed recording.
    void returnToIdle(const AppState& state) {
        // Each busy state leaves by its own route. Recording and streaming end through a
        // short-recording discard, transcribing through an empty completion, and cancelled and
        // error through their display timers running out on the fake queue. Any other state is
        // left as it is.
        switch (state.kind) {
            case AppState::Kind::recording:
            case AppState::Kind::streamingTranscription: coordinator->audioEngineDidDiscardShortRecording(); break;
            case AppState::Kind::transcribing: coordinator->transcriptionEngineDidComplete(""); break;
            case AppState::Kind::cancelled: queue.advance(AppCoordinator::kCancelledRecordingLifetime); break;
            case AppState::Kind::error: queue.advance(AppCoordinator::kErrorDisplayDuration); break;
            default: break;
        }
        settle();
        // If the state is not idle, this records a fatal failure naming the state and returns from
        // this helper only; the test itself goes on.
        ASSERT_EQ(coordinator->appState().get(), AppState::idle()) << describe(state);
    }
    fs::path recordingNamed(const std::string& name) {
        const fs::path file = folder / name;
        // The temporary stream is closed at the end of this statement, so the four bytes are on
        // disk before the path is returned. A real file is needed because the tests check
        // `fs::exists` and the coordinator's own existence check.
        std::ofstream(file) << "RIFF";
        return file;
    }
    // Press, release, and the recorder hands over `file`.
    void dictate(const fs::path& file) {
        // The settle after the press lets the recording state land before the release and the
        // finished recording are delivered.
        coordinator->hotkeyManagerDidPressHotkey();
        settle();
        coordinator->hotkeyManagerDidReleaseHotkey();
        coordinator->audioEngineDidFinishRecording(file);
        settle();
    }
    // A settle shows the error state, then the queue is moved past `kErrorDisplayDuration` so the
    // error times out to idle before the next step.
    void failAndWaitForIdle(const TranscriptionError& error = cloudFailure) {
        coordinator->transcriptionEngineDidFail(error);
        settle();
        queue.advance(AppCoordinator::kErrorDisplayDuration);
    }

    // Owns the recording files; the tests delete files themselves to check what the coordinator
    // removed or kept.
    TemporaryFolder folder;
    std::vector<bool> availability;
    // Holds the retry-availability observer for the whole lifetime of the fixture.
    Subscription retryAvailability;
};

TEST_F(AppCoordinatorRetryTest, KeepsOnlyTheMostRecentFailedRecording) {
    const fs::path first = recordingNamed("brem_recording_1.wav");
    const fs::path second = recordingNamed("brem_recording_2.wav");
    // Before any failure nothing is kept, so no retry is offered.
    EXPECT_FALSE(coordinator->canRetryLastDictation());

    dictate(first);
    failAndWaitForIdle();
    EXPECT_EQ(coordinator->failedRecording(), first);
    EXPECT_TRUE(coordinator->canRetryLastDictation());
    EXPECT_TRUE(log.contains("AppCoordinator: Keeping the failed recording for a retry: " + first.string()));

    dictate(second);
    failAndWaitForIdle();
    EXPECT_EQ(coordinator->failedRecording(), second);
    // The second failure replaces the first kept recording, and the replaced file is removed from
    // disk rather than just forgotten.
    EXPECT_FALSE(fs::exists(first)) << "the older failed recording is deleted";
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(availability, (std::vector<bool>{false, true, true}));

    // A dictation that succeeds in between leaves the kept one alone.
    dictate(recordingNamed("brem_recording_3.wav"));
    // A successful completion must not clear or delete the recording kept from the earlier
    // failure.
    coordinator->transcriptionEngineDidComplete("fine this time");
    settle();
    EXPECT_EQ(coordinator->failedRecording(), second);
    EXPECT_TRUE(fs::exists(second));
}

TEST_F(AppCoordinatorRetryTest, RetryRunsTheSameRouteAndTypesTheText) {
    const fs::path recording = recordingNamed("brem_recording_1.wav");
    dictate(recording);
    failAndWaitForIdle();
    ASSERT_EQ(coordinator->appState().get(), AppState::idle());
    // Calls, analytics and published states are reset here, so the checks below see only what the
    // retry itself caused.
    calls.clear();
    analytics->events.clear();
    markStates();

    coordinator->retryLastDictation();
    settle();
    EXPECT_TRUE(log.contains("AppCoordinator: Retrying the last failed dictation, transcribing..."));
    // The retry sends the kept file straight to the router: one transcribe call, with no press,
    // sound or recorder call first.
    EXPECT_EQ(calls, (std::vector<std::string>{"router.transcribe:brem_recording_1.wav"}));
    // A retry counts as a new transcription start for analytics.
    EXPECT_EQ(analytics->eventKinds(), (std::vector<AnalyticsEvent>{AnalyticsEvent::transcriptionStarted}));

    coordinator->transcriptionEngineDidComplete("Said at last.");
    settle();
    // The retry goes straight to transcribing, with no recording state before it.
    EXPECT_EQ(statesSinceMark(), (std::vector<AppState>{AppState::transcribing(), AppState::idle()}));
    EXPECT_EQ(calls.back(), "insert.insertText:Said at last.");
    EXPECT_TRUE(log.contains("AppCoordinator: Transcription complete: Said at last."));
    ASSERT_EQ(history->items.size(), 1u);
    EXPECT_EQ(history->items[0].text, "Said at last.");
    EXPECT_EQ(coordinator->lastTranscription(), "Said at last.");
    // Once a retry succeeds, the kept recording is released and availability falls back to false.
    EXPECT_FALSE(coordinator->failedRecording());
    EXPECT_FALSE(coordinator->canRetryLastDictation());
    EXPECT_EQ(availability.back(), false);

    coordinator->retryLastDictation();  // nothing left to retry
    settle();
    // The count is still one, so the second retry found nothing to transcribe.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "router.transcribe:brem_recording_1.wav"), 1);
}

TEST_F(AppCoordinatorRetryTest, ARetryThatFailsAgainKeepsTheRecordingAndShowsTheError) {
    const fs::path recording = recordingNamed("brem_recording_1.wav");
    dictate(recording);
    failAndWaitForIdle();
    markStates();

    coordinator->retryLastDictation();
    settle();
    coordinator->transcriptionEngineDidFail(cloudFailure);
    settle();
    queue.advance(AppCoordinator::kErrorDisplayDuration);
    EXPECT_EQ(statesSinceMark(), (std::vector<AppState>{AppState::transcribing(),
                                                        AppState::error(cloudFailure.description()), AppState::idle()}));
    // A retry that fails again keeps the same file, not a copy, and offers the retry again.
    EXPECT_EQ(coordinator->failedRecording(), recording);
    EXPECT_TRUE(fs::exists(recording));
    EXPECT_TRUE(coordinator->canRetryLastDictation());
}

TEST_F(AppCoordinatorRetryTest, RetryWaitsForIdleAndForARecordingThatStillExists) {
    const fs::path recording = recordingNamed("brem_recording_1.wav");
    dictate(recording);
    failAndWaitForIdle();

    for (const AppState& busy : {AppState::recording(), AppState::transcribing(), AppState::cancelled(),
                                 AppState::error("shown"), AppState::streamingTranscription()}) {
        // Each busy state is entered in turn and must refuse the retry, leaving both the state and
        // the service calls untouched.
        enterState(busy);
        coordinator->retryLastDictation();
        settle();
        EXPECT_TRUE(calls.empty()) << describe(busy);
        EXPECT_EQ(coordinator->appState().get(), busy);
        // Back to idle before the next state, so each iteration starts from the same place.
        returnToIdle(busy);
    }

    // Deleting the file behind the coordinator's back makes the retry find nothing. It logs that
    // the recording is gone and withdraws the retry offer instead of calling the router.
    fs::remove(recording);
    calls.clear();
    coordinator->retryLastDictation();
    settle();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(coordinator->appState().get(), AppState::idle());
    EXPECT_TRUE(log.contains("AppCoordinator: The failed recording is gone: " + recording.string()));
    EXPECT_FALSE(coordinator->canRetryLastDictation());
}

TEST_F(AppCoordinatorRetryTest, WhatIsKeptAfterWhichFailure) {
    // A failed Undo keeps the cancelled recording like any other.
    const fs::path cancelled = recordingNamed("brem_recording_1.wav");
    // With a cancel file set, Esc leaves a recording that Undo can transcribe; that transcription
    // then fails like any other.
    audio->cancelFile = cancelled;
    coordinator->hotkeyManagerDidPressHotkey();
    settle();
    coordinator->hotkeyManagerDidPressEscape();
    settle();
    coordinator->undoCancellation();
    settle();
    failAndWaitForIdle();
    EXPECT_EQ(coordinator->failedRecording(), cancelled);

    // A model that fails to load in the background ends no dictation and keeps nothing.
    failAndWaitForIdle({TranscriptionError::Kind::modelInitializationFailed, "no model"});
    EXPECT_EQ(coordinator->failedRecording(), cancelled);
    EXPECT_TRUE(fs::exists(cancelled));
}

}  // namespace
}  // namespace quonvera::test
