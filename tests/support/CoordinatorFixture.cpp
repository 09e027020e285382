/*
 * Wires an AppCoordinator to the fakes and to the manual main queue, and subscribes to its state
 * so every change is appended to `states`. `enterState` replays the events that lead to a wanted
 * state, then clears every record so a test sees only what follows. `stateMark` splits `states`
 * into history from before the mark and the changes `statesSinceMark` returns.
 */
#include "support/CoordinatorFixture.h"

namespace quonvera::test {

CoordinatorFixture::CoordinatorFixture() {
    coordinator = AppCoordinator::create(AppCoordinatorServices{
        queue, tasks, notifications, settings, hotkey, audio, router, insertion, history, analytics, enhancement,
        permissions, sounds, clipboard});
    // The subscription handle is kept as a member because the callback captures `this`, and it
    // must not outlive the fixture.
    stateSubscription_ =
        coordinator->appState().subscribe([this](const AppState& state) { states.push_back(state); }, Delivery::skipCurrent);
}

// The destructor body runs before any member is destroyed, so background tasks still using the
// fakes or the queue finish while those are alive.
CoordinatorFixture::~CoordinatorFixture() { tasks.waitForAll(); }

void CoordinatorFixture::settleBackgroundWork() {
    // Joins the worker threads first so that anything they posted is on the queue, then runs the
    // queue to deliver it.
    tasks.waitForAll();
    queue.runUntilIdle();
}

void CoordinatorFixture::enterState(const AppState& state) {
    switch (state.kind) {
        case AppState::Kind::idle: break;
        case AppState::Kind::downloadingModel: coordinator->transcriptionEngineDidStartModelDownload(); break;
        case AppState::Kind::recording: coordinator->hotkeyManagerDidPressHotkey(); break;
        case AppState::Kind::streamingTranscription: {
            const bool streaming = settings->streamingTranscription.get();
            // Streaming is entered only with the setting on and the model ready. Both are forced
            // for this one press, and the old values are restored so later steps run under the
            // test's own settings.
            const bool modelReady = std::exchange(router->modelReady, true);
            settings->streamingTranscription = true;
            coordinator->hotkeyManagerDidPressHotkey();
            settings->streamingTranscription = streaming;
            router->modelReady = modelReady;
            break;
        }
        case AppState::Kind::transcribing:
            coordinator->hotkeyManagerDidPressHotkey();
            coordinator->hotkeyManagerDidReleaseHotkey();
            // The path only has to reach the fake transcription engine, which logs just its file
            // name.
            coordinator->audioEngineDidFinishRecording("/tmp/brem_recording_0.wav");
            break;
        case AppState::Kind::cancelled:
            coordinator->hotkeyManagerDidPressHotkey();
            coordinator->hotkeyManagerDidPressEscape();
            break;
        case AppState::Kind::error:
            // The message is taken from the requested state so that the equality check below can
            // hold.
            coordinator->audioEngineDidFail(AudioEngineError{AudioEngineError::Kind::system, state.message});
            break;
    }
    settle();
    // A mismatch is reported but does not stop the test. The clearing below runs either way.
    EXPECT_EQ(coordinator->appState().get(), state) << "the fixture could not reach the state";
    calls.clear();
    log.clear();
    analytics->events.clear();
    markStates();
}

std::vector<AppState> CoordinatorFixture::statesSinceMark() const {
    // `stateMark` is never larger than `states.size()`, since `states` only grows and `markStates`
    // copies its size.
    return {states.begin() + static_cast<std::ptrdiff_t>(stateMark), states.end()};
}

}  // namespace quonvera::test
