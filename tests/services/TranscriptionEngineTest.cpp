/*
 * Checks how the transcription engine picks between a local recognizer and a cloud service, loads
 * and switches models, shapes result text, reports failures, cancels work and runs streaming
 * passes. A scripted cloud client and a fake recognizer factory both use call gates, so tests can
 * hold a background call partway and release it at a chosen moment. Engine work runs on background
 * tasks whose completions post to a hand-run main queue, so tests either run the queue, wait for a
 * gate, or wait for a condition while the queue runs. A recording delegate turns every callback
 * into a string, and tests compare those lists in order.
 */
#include "services/TranscriptionEngine.h"

#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"
#include "models/Settings.h"
#include "support/fakes/FakeOnDeviceRecognizer.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "support/TemporaryFolder.h"
#include "support/CaseName.h"

#include <deque>
#include <fstream>
#include <gtest/gtest.h>

namespace quonvera {
namespace {

using Events = std::vector<std::string>;

// The cloud client as the router sees it: scripted answers, calls that can be held.
class ScriptedCloudService final : public CloudTranscriptionServiceInterface {
public:
    // Called from background tasks, so the recorded files and the scripted answers are guarded by
    // the mutex.
    Result<std::string, CloudTranscriptionError> transcribe(const std::filesystem::path& audioFile,
                                                            std::stop_token stopToken) override {
        {
            std::lock_guard lock(mutex_);
            files_.push_back(audioFile);
        }
        // The call waits at the gate while a test holds it; a false return is answered as a
        // cancellation, so a superseded call reports nothing useful.
        const bool proceed = gate.enter(stopToken);
        gate.leave();
        if (!proceed) return CloudTranscriptionError{CloudTranscriptionError::Kind::cancelled, "", 0};
        std::lock_guard lock(mutex_);
        // With nothing scripted the answer is always "cloud text", which is what most routing
        // tests expect.
        if (queued_.empty()) return std::string("cloud text");
        auto result = std::move(queued_.front());
        queued_.pop_front();
        return result;
    }
    // Always reports a connection, so the route never depends on connectivity.
    bool isConnected() const override { return true; }

    // Answers are used oldest first, one per call, before the default text applies.
    void queue(Result<std::string, CloudTranscriptionError> result) {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(result));
    }
    std::vector<std::filesystem::path> files() const {
        std::lock_guard lock(mutex_);
        return files_;
    }

    FakeCallGate gate;

private:
    mutable std::mutex mutex_;
    std::deque<Result<std::string, CloudTranscriptionError>> queued_;
    std::vector<std::filesystem::path> files_;
};

class RecordingDelegate final : public TranscriptionEngineDelegate {
public:
    void transcriptionEngineDidStartTranscription() override { events.push_back("started"); }
    void transcriptionEngineDidComplete(const std::string& text) override { events.push_back("complete:" + text); }
    void transcriptionEngineDidFail(const TranscriptionError& error) override {
        // Each callback becomes a prefixed string, so one vector records both the order and the
        // payloads.
        events.push_back("fail:" + error.description());
    }
    void transcriptionEngineDidStartModelDownload() override { events.push_back("downloadStarted"); }
    void transcriptionEngineDidFinishModelDownload() override { events.push_back("downloadFinished"); }
    void transcriptionEngineDidReceivePartialText(const std::string& text, const std::string& delta) override {
        // Records the full text and the delta, separated by a bar, so both can be checked in one
        // comparison.
        events.push_back("partial:" + text + "|" + delta);
    }
    void transcriptionEngineDidReviseText(const std::string& oldText, const std::string& newText) override {
        events.push_back("revise:" + oldText + "|" + newText);
    }

    Events events;
    bool contains(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    // True once any final result, success or failure, has arrived; the wait helpers use this.
    bool completedOrFailed() const {
        return std::any_of(events.begin(), events.end(),
                           [](const std::string& e) { return e.starts_with("complete:") || e.starts_with("fail:"); });
    }
};

class TranscriptionEngineTest : public testing::Test {
protected:
    void SetUp() override {
        // Built fresh for each test from the fixture's fakes; the delegate is set before anything
        // can report.
        engine = std::make_unique<TranscriptionEngine>(settings, queue, tasks, cloud, factory);
        engine->setDelegate(delegate);
    }
    void TearDown() override {
        // Gates are opened first so that no held background call keeps the engine or the task pool
        // from finishing.
        factory->gate.release();
        recognizer().gate.release();
        cloud->gate.release();
        engine.reset();
        // Waits after the engine is gone, so no task still running touches fixture members that
        // are destroyed next.
        tasks.waitForAll();
    }

    // The recognizer the fake factory hands out; its gate and scripted results drive local
    // transcription.
    FakeOnDeviceRecognizer& recognizer() { return *factory->recognizer; }

    std::filesystem::path recording(const std::string& name) {
        const auto path = folder / (name + ".wav");
        // Only the file's existence matters, since successful transcriptions delete it and
        // failures keep it.
        std::ofstream(path) << "RIFF";
        return path;
    }

    // Loads the selected model and forgets what that reported.
    void loadModel() {
        engine->startBackgroundDownload();
        // The load runs as a background task, so this waits, running the queue, until it reports
        // ready.
        ASSERT_TRUE(queue.waitFor([&] { return engine->isModelReady(); }));
        // Events and log lines from the load are cleared, so tests see only what they cause
        // themselves.
        delegate->events.clear();
        log.clear();
    }

    // Runs the main queue, then waits until `count` calls reached the gate.
    bool started(FakeCallGate& gate, int count) {
        queue.runUntilIdle();
        // Running the queue first lets posted work start its background call before waiting for it
        // at the gate.
        return gate.waitForCalls(count);
    }

    bool waitUntilDelivered() { return queue.waitFor([&] { return delegate->completedOrFailed(); }); }

    // Lets background work that is not held finish and its completions run.
    void settle() {
        // Background work goes first, because its completions are posted to the queue and would be
        // missed otherwise.
        tasks.waitForAll();
        queue.runUntilIdle();
    }

    // Declared first, so it captures lines from everything the fixture builds after it.
    LogCapture log;
    test::TemporaryFolder folder;
    ManualMainQueue queue;
    // Takes the queue, so the queue must be declared before it.
    BackgroundTasks tasks{queue};
    InMemoryUserDefaults defaults;
    Settings settings{defaults};
    std::shared_ptr<ScriptedCloudService> cloud = std::make_shared<ScriptedCloudService>();
    std::shared_ptr<FakeOnDeviceRecognizerFactory> factory = std::make_shared<FakeOnDeviceRecognizerFactory>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<TranscriptionEngine> engine;
};

// MARK: - Routing

enum class ModelState { ready, initializing, notReady };

struct RouteCase {
    const char* name;
    ModelState state;
    // An empty string means the route must log no model line at all.
    const char* routeLogLine;  // empty: none
    bool cloud;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class TranscriptionEngineRoutingTest : public TranscriptionEngineTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(TranscriptionEngineRoutingTest, RoutesByModelStateAndDeletesTheTranscribedFile) {
    const RouteCase& route = GetParam();
    recognizer().setDefaultResult(FakeOnDeviceRecognizer::text({"local text"}));
    // Three starting states: a loaded model, a load held at the factory gate, or no load started.
    if (route.state == ModelState::ready) loadModel();
    if (route.state == ModelState::initializing) {
        factory->gate.hold();
        engine->startBackgroundDownload();
        ASSERT_TRUE(started(factory->gate, 1));
        // Runs the queue once more so the engine's initializing state is set before the recording
        // arrives.
        queue.runUntilIdle();
        ASSERT_TRUE(engine->isInitializing());
    }
    log.clear();
    delegate->events.clear();
    const auto file = recording("one");

    engine->transcribe(file);
    ASSERT_TRUE(waitUntilDelivered());

    const std::string expectedText = route.cloud ? "cloud text" : "local text";
    EXPECT_EQ(delegate->events.front(), "started");
    EXPECT_TRUE(delegate->contains("complete:" + expectedText));
    EXPECT_EQ(engine->isUsingCloud(), route.cloud);
    // A successful transcription deletes the recording on either route.
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::string routeLogPrefix = "TranscriptionEngine: Model ";
    const auto routeLines = log.linesStartingWith(routeLogPrefix);
    // Checks the first character to tell the empty case from a real expected line.
    if (*route.routeLogLine) {
        EXPECT_TRUE(log.contains(route.routeLogLine));
    } else {
        EXPECT_TRUE(routeLines.empty());
    }
    EXPECT_TRUE(log.contains(route.cloud ? "TranscriptionEngine: Transcribing via cloud: " + file.string()
                                         : "TranscriptionEngine: Transcribing locally: " + file.string()));
    EXPECT_TRUE(log.contains("TranscriptionEngine: Result: " + expectedText));
    EXPECT_EQ(cloud->files().size(), route.cloud ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TranscriptionEngineRoutingTest,
    testing::Values(RouteCase{"ready", ModelState::ready, "", false},
                    RouteCase{"initializing", ModelState::initializing,
                              "TranscriptionEngine: Model initializing, using cloud fallback", true},
                    RouteCase{"notReady", ModelState::notReady, "TranscriptionEngine: Model not ready, using cloud fallback",
                              true}),
    test::CaseName());

TEST_F(TranscriptionEngineTest, FirstCloudRecordingStartsTheDownloadAndALaterOneSeesItInitializing) {
    // The factory stays held, so the download this recording triggers is still running when the
    // second recording arrives.
    factory->gate.hold();
    engine->transcribe(recording("first"));
    ASSERT_TRUE(waitUntilDelivered());
    ASSERT_TRUE(started(factory->gate, 1));
    // With nothing chosen in settings the default model is asked for, and only once.
    EXPECT_EQ(factory->modelIdentifiers(), (std::vector<std::string>{"openai_whisper-large-v3_turbo"}));
    EXPECT_EQ(log.linesStartingWith("TranscriptionEngine: Starting background model download for "),
              (std::vector<std::string>{
                  "TranscriptionEngine: Starting background model download for Large V3 Turbo (recommended)"}));
    EXPECT_TRUE(log.contains("TranscriptionEngine: This will download ~1.6 GB - please wait..."));
    // The cloud result does not wait for the download: completion comes while the load is still
    // held.
    EXPECT_EQ(delegate->events, (Events{"started", "downloadStarted", "complete:cloud text"}));

    delegate->events.clear();
    engine->transcribe(recording("second"));
    ASSERT_TRUE(waitUntilDelivered());
    EXPECT_TRUE(log.contains("TranscriptionEngine: Model initializing, using cloud fallback"));
    EXPECT_EQ(delegate->events, (Events{"started", "complete:cloud text"}));
    // The second recording sees the load in progress and does not start another.
    EXPECT_EQ(factory->gate.callCount(), 1);

    factory->gate.release();
    ASSERT_TRUE(queue.waitFor([&] { return engine->isModelReady(); }));
    EXPECT_EQ(engine->currentModel(), WhisperModel::largeV3Turbo);
    // The finished download is announced only after the gate opens, after both completions.
    EXPECT_EQ(delegate->events.back(), "downloadFinished");
}

TEST_F(TranscriptionEngineTest, NewlySelectedModelIsLoadedBeforeALocalTranscription) {
    settings.whisperModel = WhisperModel::tiny;
    loadModel();
    // Changed after a model is ready, so the next local transcription must first load the new one.
    settings.whisperModel = WhisperModel::base;
    recognizer().setDefaultResult(FakeOnDeviceRecognizer::text({"local text"}));

    engine->transcribe(recording("one"));
    ASSERT_TRUE(waitUntilDelivered());

    EXPECT_EQ(factory->modelIdentifiers(), (std::vector<std::string>{"openai_whisper-tiny", "openai_whisper-base"}));
    // Download start and finish come between "started" and the completion, so the switch is
    // visible to the user.
    EXPECT_EQ(delegate->events, (Events{"started", "downloadStarted", "downloadFinished", "complete:local text"}));
    EXPECT_EQ(engine->currentModel(), WhisperModel::base);
    EXPECT_FALSE(engine->isUsingCloud());
}

TEST_F(TranscriptionEngineTest, NewlySelectedModelThatFailsToLoadFallsBackToTheCloud) {
    settings.whisperModel = WhisperModel::tiny;
    loadModel();
    settings.whisperModel = WhisperModel::medium;
    // The next factory load fails, so switching models ends in a cloud fallback.
    factory->queueFailure(RecognizerError::withMessage("no space left"));
    const auto file = recording("one");

    engine->transcribe(file);
    ASSERT_TRUE(queue.waitFor([&] { return delegate->contains("complete:cloud text"); }));

    // The load failure is reported before the fallback succeeds, so the delegate sees a failure
    // and then a completion for the same recording.
    EXPECT_EQ(delegate->events,
              (Events{"started", "downloadStarted", "downloadFinished",
                      "fail:Failed to initialize transcription model: no space left", "complete:cloud text"}));
    EXPECT_TRUE(log.contains("TranscriptionEngine: Local model not ready, falling back to cloud"));
    // The earlier model name is kept, but no model is ready any more.
    EXPECT_EQ(engine->currentModel(), WhisperModel::tiny);
    EXPECT_FALSE(engine->isModelReady());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// MARK: - Result text

struct TextCase {
    const char* name;
    std::vector<std::string> segments;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TranscriptionEngineTextTest : public TranscriptionEngineTest, public testing::WithParamInterface<TextCase> {};

// Segments are joined with one space and then trimmed, including the non-ASCII spaces in the
// Unicode case.
TEST_P(TranscriptionEngineTextTest, LocalSegmentsAreJoinedAndTrimmed) {
    loadModel();
    recognizer().setDefaultResult(FakeOnDeviceRecognizer::text(GetParam().segments));
    engine->transcribe(recording("one"));
    ASSERT_TRUE(waitUntilDelivered());
    EXPECT_EQ(delegate->events, (Events{"started", "complete:" + GetParam().expected}));
}

INSTANTIATE_TEST_SUITE_P(Table, TranscriptionEngineTextTest,
                         testing::Values(TextCase{"JoinedAndTrimmed", {" Hello", "world.\n"}, "Hello world."},
                                         TextCase{"WhitespaceOnlyIsEmpty", {" \n", "\t "}, ""},
                                         TextCase{"NoSegments", {}, ""},
                                         TextCase{"UnicodeSpacesTrimmed",
                                                  {"\xC2\xA0" "Caf\xC3\xA9\xE2\x80\x83"}, "Caf\xC3\xA9"},
                                         TextCase{"EmptySegmentKeepsItsSpace", {"a", "", "b"}, "a  b"}),
                         test::CaseName());

TEST_F(TranscriptionEngineTest, CloudTextIsUsedAsReturned) {
    // Cloud text is passed on without trimming, unlike local segments.
    cloud->queue(std::string(" Spaced text "));
    engine->transcribe(recording("one"));
    ASSERT_TRUE(waitUntilDelivered());
    EXPECT_TRUE(delegate->contains("complete: Spaced text "));
}

// The language setting reaches the local recognizer, for recordings and streaming passes alike.
TEST_F(TranscriptionEngineTest, LanguageSettingReachesTheLocalRecognizer) {
    loadModel();
    // Pairs of setting and expected language: the setting is trimmed and lowercased, and both an
    // empty one and "Auto" become "auto".
    const std::pair<const char*, const char*> cases[] = {{"en", "en"}, {" DE ", "de"}, {"", "auto"}, {"Auto", "auto"}};
    for (const auto& [setting, language] : cases) {
        SCOPED_TRACE(setting);
        settings.language = setting;
        engine->transcribe(recording("one"));
        ASSERT_TRUE(waitUntilDelivered());
        EXPECT_EQ(recognizer().fileLanguages().back(), language);

        // The count before this pass, so the wait below can tell when a new streaming pass has
        // run.
        const std::size_t passes = recognizer().sampleCounts().size();
        engine->startStreamingSession();
        // 16000 samples at 16000 per second is one second, enough to start a pass.
        engine->processStreamingSamples(std::vector<float>(16000), 16000);
        ASSERT_TRUE(queue.waitFor([&] {
            return recognizer().sampleCounts().size() > passes && !engine->isStreamingTranscriptionInProgress();
        }));
        EXPECT_EQ(recognizer().lastOptions()->language, language);
        // Ending the session and settling keeps each loop round from seeing the previous round's
        // pass.
        engine->endStreamingSession();
        settle();
        delegate->events.clear();
    }
}

// MARK: - Failures

TEST_F(TranscriptionEngineTest, LocalFailureIsReportedWithoutCloudRetryAndKeepsTheFile) {
    loadModel();
    // A short message for the user and a longer one for the log.
    RecognizerError error{"decoder broke", "decoder broke at window 3"};
    recognizer().setDefaultResult(error);
    const auto file = recording("one");

    engine->transcribe(file);
    ASSERT_TRUE(waitUntilDelivered());

    // The user sees the short message; the longer one goes only to the log, checked next.
    EXPECT_EQ(delegate->events, (Events{"started", "fail:Transcription failed: decoder broke"}));
    EXPECT_TRUE(log.contains("TranscriptionEngine: Local transcription failed: decoder broke at window 3"));
    // A local failure does not fall back to the cloud.
    EXPECT_TRUE(cloud->files().empty());
    // A failed transcription keeps the recording.
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TranscriptionEngineTest, CloudFailureIsReportedAndKeepsTheFile) {
    // With the load held the model stays initializing, so the recording goes to the cloud.
    factory->gate.hold();  // the model stays initialising
    cloud->queue(CloudTranscriptionError{CloudTranscriptionError::Kind::serverError, "", 503});
    const auto file = recording("one");

    engine->transcribe(file);
    ASSERT_TRUE(waitUntilDelivered());

    // Checks the last event, since download events may come before it.
    EXPECT_EQ(delegate->events.back(), "fail:Cloud transcription failed: Server error (code 503). Please try again.");
    EXPECT_TRUE(log.contains("TranscriptionEngine: Cloud transcription failed: Server error (code 503). Please try again."));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TranscriptionEngineTest, FailedModelInitializationSendsFinishThenFail) {
    // The load fails at once, so the download finishes immediately and then reports the failure.
    factory->queueFailure(RecognizerError{"model file is corrupt", "ggml: bad magic in ggml-tiny.bin"});
    engine->startBackgroundDownload();
    ASSERT_TRUE(waitUntilDelivered());

    EXPECT_EQ(delegate->events, (Events{"downloadStarted", "downloadFinished",
                                        "fail:Failed to initialize transcription model: model file is corrupt"}));
    // The load fails at once, so the duration is logged as zero.
    EXPECT_TRUE(log.contains("TranscriptionEngine: Model initialization failed after 0.0s: model file is corrupt"));
    EXPECT_TRUE(log.contains("TranscriptionEngine: Full error details: ggml: bad magic in ggml-tiny.bin"));
    EXPECT_FALSE(engine->isInitializing());
    EXPECT_FALSE(engine->isModelReady());

    // No retry timer: the next routed recording tries again.
    delegate->events.clear();
    engine->transcribe(recording("next"));
    ASSERT_TRUE(queue.waitFor([&] { return engine->isModelReady(); }));
    // A new recording starts a second load because the failed one left the engine neither
    // initializing nor ready.
    EXPECT_EQ(factory->gate.callCount(), 2);
}

TEST_F(TranscriptionEngineTest, ModelLifecycleLogsAndSkips) {
    loadModel();
    engine->startBackgroundDownload();
    // A ready model makes a new download request only log and return.
    EXPECT_TRUE(log.contains("TranscriptionEngine: Skipping download - isInitializing: false, isModelReady: true"));

    engine->reloadModelIfNeeded();  // the selected model is the ready one
    settle();
    // Reloading the model already loaded does not call the factory again.
    EXPECT_EQ(factory->gate.callCount(), 1);

    settings.whisperModel = WhisperModel::small;
    engine->reloadModelIfNeeded();
    ASSERT_TRUE(queue.waitFor([&] { return engine->currentModel() == WhisperModel::small; }));
    EXPECT_EQ(factory->modelIdentifiers().back(), "openai_whisper-small");
    EXPECT_TRUE(log.contains("TranscriptionEngine: Model initialized in 0.0s"));
}

// A build without local recognition is a cloud build: nothing is downloaded, nothing fails.
TEST_F(TranscriptionEngineTest, WithoutLocalRecognitionEveryRecordingGoesToTheCloudQuietly) {
    // The factory reports that local recognition is not available at all.
    factory->partOfThisBuild = false;
    settings.whisperModel = WhisperModel::small;

    engine->startBackgroundDownload();  // at start-up
    settle();
    EXPECT_EQ(log.linesStartingWith("TranscriptionEngine:"),
              std::vector<std::string>{
                  "TranscriptionEngine: Local transcription is not part of this build; using the cloud service"});

    for (const char* name : {"one", "two"}) {
        delegate->events.clear();
        const auto file = recording(name);
        engine->transcribe(file);
        ASSERT_TRUE(waitUntilDelivered());
        EXPECT_EQ(delegate->events, (Events{"started", "complete:cloud text"})) << name;
        EXPECT_TRUE(engine->isUsingCloud());
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    settings.whisperModel = WhisperModel::base;
    engine->reloadModelIfNeeded();
    engine->startBackgroundDownload();
    settle();

    EXPECT_EQ(cloud->files().size(), 2u);
    // Neither start-up, recordings, a model change nor a reload ever calls the factory.
    EXPECT_EQ(factory->gate.callCount(), 0) << "no model is ever loaded";
    EXPECT_FALSE(engine->isInitializing());
    EXPECT_FALSE(engine->isModelReady());
    EXPECT_EQ(settings.whisperModel.get(), WhisperModel::base) << "the model setting is kept as chosen";
    const auto lines = log.lines();
    // The build note is logged once for the engine's whole life, however many calls could have
    // triggered it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("not part of this build") != std::string::npos; }),
              1);
    // The cloud route here is normal, so the fallback line is not logged.
    EXPECT_FALSE(log.contains("TranscriptionEngine: Model not ready, using cloud fallback"));
}

// MARK: - Cancellation

struct SupersedeCase {
    const char* name;
    bool local;
};

void PrintTo(const SupersedeCase& c, std::ostream* out) { *out << c.name; }

class TranscriptionEngineSupersedeTest : public TranscriptionEngineTest,
                                         public testing::WithParamInterface<SupersedeCase> {};

TEST_P(TranscriptionEngineSupersedeTest, LaterTranscribeCancelsTheEarlierOne) {
    // The gate held depends on the route: the cloud client's, or the recognizer's once a model is
    // loaded.
    FakeCallGate* gate = &cloud->gate;
    if (GetParam().local) {
        loadModel();
        recognizer().setDefaultResult(FakeOnDeviceRecognizer::text({"local text"}));
        gate = &recognizer().gate;
    } else {
        // Holding the load keeps the model from becoming ready, so both recordings take the cloud
        // route.
        factory->gate.hold();
    }
    gate->hold();
    const auto first = recording("first");
    const auto second = recording("second");

    engine->transcribe(first);
    queue.runUntilIdle();
    ASSERT_TRUE(started(*gate, 1));
    engine->transcribe(second);
    queue.runUntilIdle();
    // Both calls are parked at the gate at once; the first is cancelled by the second transcribe.
    ASSERT_TRUE(started(*gate, 2));
    gate->release();
    ASSERT_TRUE(waitUntilDelivered());
    factory->gate.release();
    settle();
    // Download events depend on the route and are removed so one expected list fits both cases.
    std::erase_if(delegate->events, [](const std::string& e) { return e.starts_with("download"); });

    const std::string text = GetParam().local ? "local text" : "cloud text";
    // Two starts but only one completion: the superseded call reports nothing.
    EXPECT_EQ(delegate->events, (Events{"started", "started", "complete:" + text}));
    // The cancelled recording is kept; only the completed one is deleted.
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

INSTANTIATE_TEST_SUITE_P(Routes, TranscriptionEngineSupersedeTest,
                         testing::Values(SupersedeCase{"local", true}, SupersedeCase{"cloud", false}),
                         test::CaseName());

TEST_F(TranscriptionEngineTest, CancelTranscriptionSilencesTheRunningTask) {
    loadModel();
    recognizer().gate.hold();
    const auto file = recording("one");
    engine->transcribe(file);
    queue.runUntilIdle();
    ASSERT_TRUE(started(recognizer().gate, 1));

    // Cancelled while the recognizer call is held, so when it returns its result is thrown away.
    engine->cancelTranscription();
    recognizer().gate.release();
    settle();

    EXPECT_EQ(delegate->events, (Events{"started"}));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TranscriptionEngineTest, CancellingAnInitializationInsideATranscriptionEndsTheDownloadState) {
    settings.whisperModel = WhisperModel::tiny;
    loadModel();
    settings.whisperModel = WhisperModel::base;
    factory->gate.hold();
    engine->transcribe(recording("one"));
    queue.runUntilIdle();
    // Count 2 because the first load came from loadModel; the second is the switch this recording
    // asked for.
    ASSERT_TRUE(started(factory->gate, 2));
    ASSERT_TRUE(engine->isInitializing());

    engine->cancelTranscription();
    factory->gate.release();
    settle();

    EXPECT_FALSE(engine->isInitializing());
    // Cancelling ends the download with a finish event, but no completion or failure is sent for
    // the recording.
    EXPECT_EQ(delegate->events, (Events{"started", "downloadStarted", "downloadFinished"}));
    // The next recording is not stuck behind the abandoned initialisation.
    engine->transcribe(recording("two"));
    ASSERT_TRUE(waitUntilDelivered());
    // Goes to the cloud instead of waiting for the abandoned load.
    EXPECT_TRUE(delegate->contains("complete:cloud text"));
}

TEST_F(TranscriptionEngineTest, DestroyingTheEngineMidTaskNotifiesNobody) {
    cloud->gate.hold();
    factory->gate.hold();
    engine->transcribe(recording("one"));
    queue.runUntilIdle();
    ASSERT_TRUE(started(cloud->gate, 1));
    delegate->events.clear();

    // Destroyed while both the cloud call and the load are held; releasing them afterwards must
    // reach no delegate.
    engine.reset();
    cloud->gate.release();
    factory->gate.release();
    settle();
    EXPECT_TRUE(delegate->events.empty());
}

// MARK: - Streaming

TEST_F(TranscriptionEngineTest, StreamingNeedsAReadyModel) {
    engine->startStreamingSession();
    // Without a ready model the session is refused and only logged.
    EXPECT_TRUE(log.contains("TranscriptionEngine: Cannot start streaming - model not ready"));
    EXPECT_FALSE(engine->isStreamingActive());
    // Two seconds of samples are ignored, since no session is active.
    engine->processStreamingSamples(std::vector<float>(32000), 16000);
    settle();
    EXPECT_EQ(recognizer().gate.callCount(), 0);
}

struct StreamingCase {
    const char* name;
    // One result per pass, in order.
    std::vector<std::string> results;  // one per pass
    Events events;
    std::string lastStreamedText;
};

void PrintTo(const StreamingCase& c, std::ostream* out) { *out << c.name; }

class TranscriptionEngineStreamingTest : public TranscriptionEngineTest,
                                         public testing::WithParamInterface<StreamingCase> {};

TEST_P(TranscriptionEngineStreamingTest, PassesReportFirstExtendedAndRevisedText) {
    loadModel();
    engine->startStreamingSession();
    ASSERT_TRUE(log.contains("TranscriptionEngine: Started streaming session"));
    for (const auto& result : GetParam().results) {
        recognizer().queueResult(FakeOnDeviceRecognizer::text({result}));
        engine->processStreamingSamples(std::vector<float>(16000), 16000);
        // The in-progress flag is already set when the call returns, before the pass runs in the
        // background.
        ASSERT_TRUE(engine->isStreamingTranscriptionInProgress());
        ASSERT_TRUE(queue.waitFor([&] { return !engine->isStreamingTranscriptionInProgress(); }));
    }
    EXPECT_EQ(delegate->events, GetParam().events);
    EXPECT_EQ(engine->lastStreamedText(), GetParam().lastStreamedText);
    // Every pass logs its result, including passes that send no event.
    EXPECT_EQ(log.linesStartingWith("TranscriptionEngine: Streaming result: ").size(), GetParam().results.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TranscriptionEngineStreamingTest,
    testing::Values(StreamingCase{"first", {"Hello"}, {"partial:Hello|Hello"}, "Hello"},
                    StreamingCase{"extension", {"Hello", "Hello world"}, {"partial:Hello|Hello", "partial:Hello world| world"},
                                  "Hello world"},
                    StreamingCase{"revision", {"Hello", "Hello world", "Yellow world"},
                                  {"partial:Hello|Hello", "partial:Hello world| world", "revise:Hello world|Yellow world"},
                                  "Yellow world"},
                    StreamingCase{"sameText", {"Hello", "Hello"}, {"partial:Hello|Hello"}, "Hello"},
                    StreamingCase{"emptyText", {"Hello", " "}, {"partial:Hello|Hello"}, "Hello"}),
    test::CaseName());

TEST_F(TranscriptionEngineTest, StreamingLogLinesNameTheCaseAndQuoteTheTexts) {
    loadModel();
    engine->startStreamingSession();
    for (const char* text : {"Hi", "Hi there", "Bye"}) {
        recognizer().queueResult(FakeOnDeviceRecognizer::text({text}));
        engine->processStreamingSamples(std::vector<float>(16000), 16000);
        ASSERT_TRUE(queue.waitFor([&] { return !engine->isStreamingTranscriptionInProgress(); }));
    }
    EXPECT_EQ(log.linesStartingWith("TranscriptionEngine: Streaming"),
              (std::vector<std::string>{"TranscriptionEngine: Streaming result: 'Hi' (previous: '')",
                                        "TranscriptionEngine: Streaming - first result",
                                        "TranscriptionEngine: Streaming result: 'Hi there' (previous: 'Hi')",
                                        "TranscriptionEngine: Streaming - appending delta",
                                        "TranscriptionEngine: Streaming result: 'Bye' (previous: 'Hi there')",
                                        "TranscriptionEngine: Streaming - text revised"}));
    const auto options = recognizer().lastOptions();
    ASSERT_TRUE(options.has_value());
    // The language setting is left at its default here.
    EXPECT_EQ(options->language, "en");
    EXPECT_TRUE(options->withoutTimestamps);
    EXPECT_FALSE(options->suppressBlank);
}

TEST_F(TranscriptionEngineTest, StreamingNeedsOneSecondOfAudio) {
    loadModel();
    engine->startStreamingSession();
    // One sample short of a second at 16000 per second, so no pass starts.
    engine->processStreamingSamples(std::vector<float>(15999), 16000);
    settle();
    EXPECT_EQ(recognizer().gate.callCount(), 0);
    EXPECT_TRUE(log.linesStartingWith("TranscriptionEngine: Processing").empty());

    engine->processStreamingSamples(std::vector<float>(16000), 16000);
    ASSERT_TRUE(started(recognizer().gate, 1));
    EXPECT_TRUE(log.contains("TranscriptionEngine: Processing 16000 samples for streaming"));
    // Only 16000: the 15999 samples sent earlier were not added to this pass, so each call's
    // buffer is the whole window.
    EXPECT_EQ(recognizer().sampleCounts(), (std::vector<std::size_t>{16000}));
}

TEST_F(TranscriptionEngineTest, StreamingPassesNeverOverlap) {
    loadModel();
    engine->startStreamingSession();
    recognizer().gate.hold();
    engine->processStreamingSamples(std::vector<float>(16000), 16000);
    ASSERT_TRUE(started(recognizer().gate, 1));
    // Dropped, not queued: later, after the running pass, only the next delivery is processed.
    engine->processStreamingSamples(std::vector<float>(24000), 16000);  // dropped: a pass is running
    queue.runUntilIdle();
    EXPECT_FALSE(log.contains("TranscriptionEngine: Processing 24000 samples for streaming"));

    recognizer().gate.release();
    ASSERT_TRUE(queue.waitFor([&] { return !engine->isStreamingTranscriptionInProgress(); }));
    engine->processStreamingSamples(std::vector<float>(32000), 16000);
    ASSERT_TRUE(queue.waitFor([&] { return !engine->isStreamingTranscriptionInProgress(); }));

    // The dropped 24000 samples never reach the recognizer.
    EXPECT_EQ(recognizer().sampleCounts(), (std::vector<std::size_t>{16000, 32000}));
    // At most one streaming pass runs at any time.
    EXPECT_EQ(recognizer().gate.maxConcurrentCalls(), 1);
}

TEST_F(TranscriptionEngineTest, FailedStreamingPassOnlyLogsAndTheNextDeliveryTriesAgain) {
    loadModel();
    engine->startStreamingSession();
    // A failing pass logs its error and sends the delegate nothing.
    recognizer().queueResult(RecognizerError::withMessage("out of memory"));
    engine->processStreamingSamples(std::vector<float>(16000), 16000);
    ASSERT_TRUE(queue.waitFor([&] { return !engine->isStreamingTranscriptionInProgress(); }));
    EXPECT_TRUE(log.contains("TranscriptionEngine: Streaming transcription error: out of memory"));
    EXPECT_TRUE(delegate->events.empty());

    recognizer().queueResult(FakeOnDeviceRecognizer::text({"Hello"}));
    // The next delivery runs a new pass at once; the failure left no pass marked as running.
    engine->processStreamingSamples(std::vector<float>(20000), 16000);
    ASSERT_TRUE(queue.waitFor([&] { return !delegate->events.empty(); }));
    EXPECT_EQ(delegate->events, (Events{"partial:Hello|Hello"}));
}

TEST_F(TranscriptionEngineTest, EndingTheSessionSilencesTheRunningPassAndAllowsANewSession) {
    loadModel();
    engine->startStreamingSession();
    recognizer().gate.hold();
    // The pass started below holds this result and must never deliver it.
    recognizer().queueResult(FakeOnDeviceRecognizer::text({"stale"}));
    engine->processStreamingSamples(std::vector<float>(16000), 16000);
    ASSERT_TRUE(started(recognizer().gate, 1));

    engine->endStreamingSession();
    EXPECT_TRUE(log.contains("TranscriptionEngine: Ended streaming session"));
    // Ending the session is immediate, even though the pass is still held at the gate.
    EXPECT_FALSE(engine->isStreamingActive());
    recognizer().gate.release();
    settle();
    EXPECT_TRUE(delegate->events.empty());

    engine->startStreamingSession();
    recognizer().queueResult(FakeOnDeviceRecognizer::text({"fresh"}));
    engine->processStreamingSamples(std::vector<float>(16000), 16000);
    ASSERT_TRUE(queue.waitFor([&] { return !delegate->events.empty(); }));
    // The new session starts from empty text, so its first result counts as a first result again.
    EXPECT_EQ(delegate->events, (Events{"partial:fresh|fresh"}));
}

TEST_F(TranscriptionEngineTest, TranscribeDuringStreamingDoesNotBlockLaterPasses) {
    loadModel();
    engine->startStreamingSession();
    recognizer().gate.hold();
    engine->processStreamingSamples(std::vector<float>(16000), 16000);
    ASSERT_TRUE(started(recognizer().gate, 1));
    engine->transcribe(recording("final"));  // cancels the pass
    // The flag clears at once when transcribe cancels the pass, so streaming is not blocked while
    // the cancelled call is still held.
    EXPECT_FALSE(engine->isStreamingTranscriptionInProgress());
    recognizer().gate.release();
    ASSERT_TRUE(waitUntilDelivered());
}

}  // namespace
}  // namespace quonvera
