// What each event does in each state of the coordinator, including the log lines, sounds and
// service calls that must happen even when the state does not change.

#include "support/CoordinatorFixture.h"

namespace quonvera::test {
namespace {

// The last four deliver two hotkey notifications back to back, as the monitor queues them for
// a short tap: the second arrives before the press's state has landed. The streaming ones have
// streaming dictation switched on and the local model ready.
enum class Event { press, release, escape, downloadStarted, downloadFinished, audioFailed, transcriptionFailed,
                   modelInitFailed, quickTap, quickTapStreaming, pressThenEscape, pressThenEscapeStreaming };

// These two events need streaming switched on and the local model ready before they are sent.
bool isStreaming(Event event) { return event == Event::quickTapStreaming || event == Event::pressThenEscapeStreaming; }
// These four events install the short-recording callback and are checked for both published
// states.
bool isBackToBack(Event event) {
    return event == Event::quickTap || event == Event::pressThenEscape || isStreaming(event);
}

// The returned strings become part of the generated test names in `rowName`, so they must stay
// letters only.
const char* name(Event event) {
    switch (event) {
        case Event::press: return "press";
        case Event::release: return "release";
        case Event::escape: return "escape";
        case Event::downloadStarted: return "downloadStarted";
        case Event::downloadFinished: return "downloadFinished";
        case Event::audioFailed: return "audioFailed";
        case Event::transcriptionFailed: return "transcriptionFailed";
        case Event::modelInitFailed: return "modelInitFailed";
        case Event::quickTap: return "quickTap";
        case Event::quickTapStreaming: return "quickTapStreaming";
        case Event::pressThenEscape: return "pressThenEscape";
        case Event::pressThenEscapeStreaming: return "pressThenEscapeStreaming";
    }
    // Reached only if `event` holds none of the listed enumerators.
    return "?";
}

const AudioEngineError kAudioError{AudioEngineError::Kind::engineInitializationFailed, {}};
// Its "boom" detail shows up in both the log line and the error state below, as "Cloud
// transcription failed: boom".
const TranscriptionError kTranscriptionError{TranscriptionError::Kind::cloudTranscriptionFailed, "boom"};
const TranscriptionError kModelError{TranscriptionError::Kind::modelInitializationFailed, "no model"};

// One row is one test case: a starting state, one event, and everything that must follow from it.
struct Row {
    AppState from;
    Event event;
    AppState to;                     // after everything due now has run
    std::vector<std::string> calls;  // service calls and sounds, in order
    std::vector<std::string> logs;   // coordinator log lines, in order
    // Analytics event kinds, in order.
    std::vector<AnalyticsEvent> tracked;
};

const std::string kPressed = "AppCoordinator: hotkey pressed";
const std::string kReleased = "AppCoordinator: hotkey released";
const std::string kCancelled = "AppCoordinator: Recording cancelled";
const std::string kDownloadStarted = "AppCoordinator: Model download started";
const std::string kDownloadFinished = "AppCoordinator: Model download finished";
const std::string kAudioFailed = "AppCoordinator: Audio error: Failed to initialize audio engine";
const std::string kTranscriptionFailed = "AppCoordinator: Transcription failed: Cloud transcription failed: boom";
const std::string kModelFailed =
    "AppCoordinator: Transcription failed: Failed to initialize transcription model: no model";
// Each error state carries the same text as its log line, without the "AppCoordinator: ...
// failed:" prefix.
const AppState kAudioErrorState = AppState::error("Failed to initialize audio engine");
const AppState kTranscriptionErrorState = AppState::error("Cloud transcription failed: boom");
const AppState kModelErrorState = AppState::error("Failed to initialize transcription model: no model");

// A press that starts a plain recording plays Tink, switches streaming off, then starts the
// recorder.
const std::vector<std::string> kStartsRecording = {"sound.Tink", "audio.disableStreaming", "audio.startRecording"};
// In a busy state a press still plays Tink and logs, but starts nothing.
const std::vector<std::string> kOnlyTink = {"sound.Tink"};
const std::vector<std::string> kPopAndStop = {"sound.Pop", "audio.stopRecording"};
const std::vector<std::string> kOnlyPop = {"sound.Pop"};
const std::string kDiscarded = "AppCoordinator: Recording discarded (too short)";
const std::string kStreamingStarted = "AppCoordinator: Starting streaming transcription";
const std::string kStreamingCancelled = "AppCoordinator: Streaming session cancelled - undoing inserted text";
// A streaming start opens both the router's and the inserter's sessions before the recorder
// starts.
const std::vector<std::string> kStartsStreaming = {"sound.Tink", "audio.enableStreaming", "router.startStreamingSession",
                                                   "insert.startStreamingSession", "audio.startRecording"};

// `first` is taken by value, so combining two lists, as in `kStartsRecording + kPopAndStop`,
// copies the first and leaves both constants unchanged.
std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// As a worked example, quickTap from idle gives the calls Tink, disableStreaming, startRecording,
// Pop, stopRecording. The stop fires the short-recording discard, so the published states are
// recording, then idle. A transcription failure logs a kept recording only when it arrives during
// transcribing, not while idle.
const std::vector<Row> kRows = {
    // The hotkey press: only idle and downloadingModel start a dictation.
    {AppState::idle(), Event::press, AppState::recording(), kStartsRecording, {kPressed}, {AnalyticsEvent::transcriptionStarted}},
    {AppState::downloadingModel(), Event::press, AppState::recording(), kStartsRecording, {kPressed}, {AnalyticsEvent::transcriptionStarted}},
    {AppState::recording(), Event::press, AppState::recording(), kOnlyTink, {kPressed}, {}},
    {AppState::transcribing(), Event::press, AppState::transcribing(), kOnlyTink, {kPressed}, {}},
    {AppState::streamingTranscription(), Event::press, AppState::streamingTranscription(), kOnlyTink, {kPressed}, {}},
    {AppState::cancelled(), Event::press, AppState::cancelled(), kOnlyTink, {kPressed}, {}},
    {AppState::error("x"), Event::press, AppState::error("x"), kOnlyTink, {kPressed}, {}},
    // The release: stops the recorder only while recording.
    {AppState::recording(), Event::release, AppState::recording(), kPopAndStop, {kReleased}, {}},
    {AppState::streamingTranscription(), Event::release, AppState::streamingTranscription(), kPopAndStop, {kReleased}, {}},
    {AppState::idle(), Event::release, AppState::idle(), kOnlyPop, {kReleased}, {}},
    {AppState::downloadingModel(), Event::release, AppState::downloadingModel(), kOnlyPop, {kReleased}, {}},
    {AppState::transcribing(), Event::release, AppState::transcribing(), kOnlyPop, {kReleased}, {}},
    {AppState::cancelled(), Event::release, AppState::cancelled(), kOnlyPop, {kReleased}, {}},
    {AppState::error("x"), Event::release, AppState::error("x"), kOnlyPop, {kReleased}, {}},
    // Esc: cancels a recording; nothing anywhere else.
    {AppState::recording(), Event::escape, AppState::cancelled(), {"audio.cancelRecording"}, {kCancelled}, {}},
    {AppState::idle(), Event::escape, AppState::idle(), {}, {}, {}},
    {AppState::downloadingModel(), Event::escape, AppState::downloadingModel(), {}, {}, {}},
    {AppState::transcribing(), Event::escape, AppState::transcribing(), {}, {}, {}},
    {AppState::cancelled(), Event::escape, AppState::cancelled(), {}, {}, {}},
    {AppState::error("x"), Event::escape, AppState::error("x"), {}, {}, {}},
    // Model download start and end only move between idle and downloadingModel.
    {AppState::idle(), Event::downloadStarted, AppState::downloadingModel(), {}, {kDownloadStarted}, {}},
    {AppState::recording(), Event::downloadStarted, AppState::recording(), {}, {kDownloadStarted}, {}},
    {AppState::downloadingModel(), Event::downloadFinished, AppState::idle(), {}, {kDownloadFinished}, {}},
    {AppState::recording(), Event::downloadFinished, AppState::recording(), {}, {kDownloadFinished}, {}},
    {AppState::idle(), Event::downloadFinished, AppState::idle(), {}, {kDownloadFinished}, {}},
    // Failures of the recorder and the router show the error whatever the state.
    {AppState::recording(), Event::audioFailed, kAudioErrorState, {}, {kAudioFailed}, {}},
    {AppState::idle(), Event::audioFailed, kAudioErrorState, {}, {kAudioFailed}, {}},
    {AppState::transcribing(), Event::transcriptionFailed, kTranscriptionErrorState, {}, {kTranscriptionFailed, "AppCoordinator: Keeping the failed recording for a retry: /tmp/brem_recording_0.wav"}, {AnalyticsEvent::transcriptionFailed}},
    {AppState::idle(), Event::transcriptionFailed, kTranscriptionErrorState, {}, {kTranscriptionFailed}, {AnalyticsEvent::transcriptionFailed}},
    // A model that failed to load shows the error only while no dictation is under way.
    {AppState::idle(), Event::modelInitFailed, kModelErrorState, {}, {kModelFailed}, {AnalyticsEvent::transcriptionFailed}},
    {AppState::downloadingModel(), Event::modelInitFailed, kModelErrorState, {}, {kModelFailed}, {AnalyticsEvent::transcriptionFailed}},
    {AppState::recording(), Event::modelInitFailed, AppState::recording(), {}, {kModelFailed}, {AnalyticsEvent::transcriptionFailed}},
    {AppState::transcribing(), Event::modelInitFailed, AppState::transcribing(), {}, {kModelFailed}, {AnalyticsEvent::transcriptionFailed}},
    {AppState::streamingTranscription(), Event::modelInitFailed, AppState::streamingTranscription(), {}, {kModelFailed}, {AnalyticsEvent::transcriptionFailed}},
    // A release or Esc right after the press acts on the recording the press started, although
    // the press's state has not landed yet; every state is still published, in order.
    {AppState::idle(), Event::quickTap, AppState::idle(), kStartsRecording + kPopAndStop,
     {kPressed, kReleased, kDiscarded}, {AnalyticsEvent::transcriptionStarted}},
    {AppState::idle(), Event::quickTapStreaming, AppState::idle(), kStartsStreaming + kPopAndStop,
     {kPressed, kStreamingStarted, kReleased, kDiscarded}, {AnalyticsEvent::transcriptionStarted}},
    {AppState::idle(), Event::pressThenEscape, AppState::cancelled(),
     kStartsRecording + std::vector<std::string>{"audio.cancelRecording"}, {kPressed, kCancelled},
     {AnalyticsEvent::transcriptionStarted}},
    {AppState::idle(), Event::pressThenEscapeStreaming, AppState::cancelled(),
     kStartsStreaming + std::vector<std::string>{"insert.undoStreamingInsertion:0", "router.endStreamingSession",
                                                 "audio.disableStreaming", "audio.cancelRecording"},
     {kPressed, kStreamingStarted, kStreamingCancelled}, {AnalyticsEvent::transcriptionStarted}},
};

// Used by googletest to name the failing row in messages, for example "escape while" followed by
// the described state.
void PrintTo(const Row& row, std::ostream* out) { *out << name(row.event) << " while " << describe(row.from); }

class AppCoordinatorStateTableTest : public CoordinatorFixture, public ::testing::WithParamInterface<Row> {
protected:
    // The back-to-back events make two calls with no settle between them, so the second runs
    // before the state queued by the first has landed.
    void send(Event event) {
        switch (event) {
            case Event::press: coordinator->hotkeyManagerDidPressHotkey(); break;
            case Event::release: coordinator->hotkeyManagerDidReleaseHotkey(); break;
            case Event::escape: coordinator->hotkeyManagerDidPressEscape(); break;
            case Event::downloadStarted: coordinator->transcriptionEngineDidStartModelDownload(); break;
            case Event::downloadFinished: coordinator->transcriptionEngineDidFinishModelDownload(); break;
            case Event::audioFailed: coordinator->audioEngineDidFail(kAudioError); break;
            case Event::transcriptionFailed: coordinator->transcriptionEngineDidFail(kTranscriptionError); break;
            case Event::modelInitFailed: coordinator->transcriptionEngineDidFail(kModelError); break;
            case Event::quickTap:
            case Event::quickTapStreaming:
                coordinator->hotkeyManagerDidPressHotkey();
                coordinator->hotkeyManagerDidReleaseHotkey();
                break;
            case Event::pressThenEscape:
            case Event::pressThenEscapeStreaming:
                coordinator->hotkeyManagerDidPressHotkey();
                coordinator->hotkeyManagerDidPressEscape();
                break;
        }
    }
};

TEST_P(AppCoordinatorStateTableTest, EventInState) {
    const Row& row = GetParam();
    enterState(row.from);
    // Only streaming rows switch these on; every other row records without streaming, which is why
    // their start calls include audio.disableStreaming.
    if (isStreaming(row.event)) {
        settings->streamingTranscription = true;
        router->modelReady = true;
    }
    // As the recorder does when stopped before it has recorded enough to keep.
    if (isBackToBack(row.event)) audio->onStop = [this] { coordinator->audioEngineDidDiscardShortRecording(); };

    send(row.event);
    settle();

    EXPECT_EQ(coordinator->appState().get(), row.to);
    if (isBackToBack(row.event)) {
        // Exactly two states must be published: the one the press started, then `row.to`. For
        // pressThenEscape that is recording, then cancelled.
        const AppState started = isStreaming(row.event) ? AppState::streamingTranscription() : AppState::recording();
        EXPECT_EQ(statesSinceMark(), (std::vector<AppState>{started, row.to})) << "every state is published, in order";
    }
    EXPECT_EQ(calls, row.calls);
    EXPECT_EQ(log.linesStartingWith("AppCoordinator:"), row.logs);
    EXPECT_EQ(analytics->eventKinds(), row.tracked);
    // Only rows that move into error from another state check that the error times out by itself
    // to idle.
    if (row.to.is(AppState::Kind::error) && !row.from.is(AppState::Kind::error)) {
        queue.advance(AppCoordinator::kErrorDisplayDuration);
        EXPECT_EQ(coordinator->appState().get(), AppState::idle()) << "the error state ends by itself";
    }
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string from = describe(info.param.from);
    // Whatever `describe` puts from the first '(' on is dropped, and if there is no '(' the whole
    // text is kept. The index prefix keeps every generated name unique.
    from = from.substr(0, from.find('('));
    return std::to_string(info.index) + "_" + name(info.param.event) + "_while_" + from;
}

// One test per row of `kRows`, named by `rowName`.
INSTANTIATE_TEST_SUITE_P(AllRows, AppCoordinatorStateTableTest, ::testing::ValuesIn(kRows), rowName);

}  // namespace
}  // namespace quonvera::test
