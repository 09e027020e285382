/*
 * Drives the audio engine, which checks microphone permission, opens a private float WAV file,
 * starts capture on the selected or default device, and sends start, finish, discard, level and
 * streaming-window events to a recording delegate. Capture buffers are handed over to the main
 * queue, and `ManualMainQueue` supplies virtual time, so tests control both when work runs and how
 * long a recording lasts. The fixture builds the engine from real device and permission managers
 * over fakes, with recordings kept in a temporary folder. Tests check file contents and
 * permissions, the 0.3 s minimum length, cancel and idle behaviour, level and window timing, the
 * 30 s window cap, falling back to the default device, and how each start failure is reported.
 */
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"
#include "support/fakes/FakeAudioCaptureSource.h"
#include "support/fakes/FakeAudioDeviceCatalog.h"
#include "support/fakes/FakeDesktopNotifier.h"
#include "support/fakes/FakeDisplayAccessProbe.h"
#include "support/fakes/FakeSoundServerProbe.h"
#include "support/fakes/FakeUrlOpener.h"
#include "services/AudioDeviceManager.h"
#include "services/AudioEngine.h"
#include "services/PermissionManager.h"
#include "support/FakePermissionManager.h"
#include "support/RecordingAudioDelegate.h"
#include "support/TemporaryFolder.h"
#include "support/WaveFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <thread>

namespace quonvera {
namespace {
namespace fs = std::filesystem;
using test::FakePermissionManager;
using test::RecordingAudioDelegate;
using test::readWave;

// Keeps only the permission bits; if `stat` fails, the zeroed struct makes the result 0.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// One 85 ms buffer at 16000 Hz.
constexpr std::size_t bufferFrames = 1365;
// 1365 / 16000 = 0.0853125 s of virtual time per buffer.
const Duration bufferDuration = seconds(bufferFrames / 16000.0);

class AudioEngineTest : public ::testing::Test {
protected:
    // The second device is the default, so a start with no device selected can be told apart from
    // one on the USB microphone.
    static FakeAudioDeviceCatalog twoMicrophones() {
        FakeAudioDeviceCatalog catalog;
        catalog.devices = {{7, "alsa_input.usb-mic", "USB Microphone"}, {2, "quonvera_mic", "Built-in"}};
        catalog.defaultUID = "quonvera_mic";
        return catalog;
    }

    std::unique_ptr<AudioEngine> makeEngine(PermissionManagerInterface& permissions,
                                            AudioEngine::FolderPreparer prepare = AudioEngine::createPrivateFolder) {
        // The engine receives `recordings` when it is built, so a test that changes that path must
        // do so before calling `makeEngine`.
        auto engine = std::make_unique<AudioEngine>(queue, capture, devices, permissions, recordings, std::move(prepare));
        engine->setDelegate(delegate);
        return engine;
    }
    std::unique_ptr<AudioEngine> makeEngine() { return makeEngine(permissions); }

    std::vector<fs::path> recordingFiles() const {
        std::vector<fs::path> files;
        if (fs::exists(recordings))
            for (const auto& entry : fs::directory_iterator(recordings)) files.push_back(entry.path());
        return files;
    }

    // Captures `duration` of audio in 85 ms buffers while virtual time moves along.
    void capture_for(Duration duration, float amplitude = 0.1f) {
        // Only whole buffers that fit are sent: for 1 s, 11 buffers take 0.938 s and a 12th would
        // reach 1.024 s, so 11 are sent.
        for (Duration elapsed{}; elapsed + bufferDuration <= duration; elapsed += bufferDuration) {
            // The queue is advanced after each delivery, so the main-queue work for each buffer
            // happens at its own virtual time.
            ASSERT_TRUE(capture.deliver(std::vector<float>(bufferFrames, amplitude)));
            queue.advance(bufferDuration);
        }
    }

    test::TemporaryFolder folder;
    // The test does not create this folder, so the engine's preparer must create it.
    fs::path recordings = folder / "runtime" / "quonvera";
    ManualMainQueue queue;
    FakeAudioCaptureSource capture;
    FakeAudioDeviceCatalog catalog = twoMicrophones();
    AudioDeviceManager devices{queue, catalog};
    FakeSoundServerProbe soundServer;
    FakeDisplayAccessProbe display;
    FakeDesktopNotifier notifier;
    FakeUrlOpener urlOpener;
    // A real permission manager over fake probes, so permission checks run their actual logic.
    PermissionManager permissions{soundServer, display, notifier, urlOpener, "/usr/share/quonvera/help/keyboard.html"};
    std::shared_ptr<RecordingAudioDelegate> delegate = std::make_shared<RecordingAudioDelegate>();
    LogCapture log;
};

TEST_F(AudioEngineTest, RecordsBuffersIntoAPrivateFloatWaveFileAndDeliversIt) {
    auto engine = makeEngine();
    engine->startRecording();
    ASSERT_TRUE(engine->isRecording());
    EXPECT_EQ(delegate->events, std::vector<std::string>{"started"});
    EXPECT_TRUE(log.contains("AudioEngine: Recording started"));
    ASSERT_EQ(recordingFiles().size(), 1u);
    const fs::path file = recordingFiles().front();
    EXPECT_TRUE(file.filename().string().starts_with("brem_recording_"));
    EXPECT_EQ(file.extension(), ".wav");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(recordings), 0700u);
    // With no input device set, capture is started with no uid, meaning the system default.
    EXPECT_EQ(capture.startedDevices(), std::vector<std::optional<std::string>>{std::nullopt});

    std::vector<float> ramp(bufferFrames);
    // The ramp runs from −0.5 upward in steps of 1/1365, so any reordered or altered sample would
    // show.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / bufferFrames - 0.5f;
    ASSERT_TRUE(capture.deliver(ramp));
    ASSERT_TRUE(capture.deliver(ramp));
    // 1.25 s of virtual time passes between start and stop, and the log below reports it as 1.2s.
    queue.advance(seconds(1.25));
    engine->stopRecording();

    EXPECT_FALSE(capture.isCapturing());
    EXPECT_FALSE(engine->isRecording());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(delegate->finishedFile, file);
    EXPECT_EQ(engine->recordingFile(), file);
    EXPECT_TRUE(log.contains("AudioEngine: Recording stopped (1.2s), file at: file://" + file.string()));

    const test::Wave wave = readWave(file);
    EXPECT_EQ(wave.info.samplerate, 16000);
    EXPECT_EQ(wave.info.channels, 1);
    EXPECT_EQ(wave.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(wave.samples.size(), 2 * bufferFrames);
    // The file holds exactly the floats delivered, with no conversion loss.
    EXPECT_EQ(std::vector<float>(wave.samples.begin(), wave.samples.begin() + bufferFrames), ramp);
}

TEST_F(AudioEngineTest, RecordingsShorterThanThreeTenthsOfASecondAreDiscarded) {
    struct Case {
        double seconds;
        bool delivered;
        std::string logLine;
    };
    // 0.29 s is discarded even though its log line reads 0.3s, so the length check uses the
    // unrounded duration and only the log rounds it.
    for (const Case& c : {Case{0.29, false, "AudioEngine: Recording too short (0.3s), discarding"},
                          Case{0.30, true, "AudioEngine: Recording stopped (0.3s), file at: file://"},
                          Case{0.0, false, "AudioEngine: Recording too short (0.0s), discarding"}}) {
        SCOPED_TRACE(c.seconds);
        delegate->events.clear();
        log.clear();
        auto engine = makeEngine();
        engine->startRecording();
        const fs::path file = recordingFiles().back();
        queue.advance(seconds(c.seconds));
        engine->stopRecording();
        EXPECT_EQ(delegate->events.back(), c.delivered ? "finished" : "discarded");
        // A discarded recording's file is deleted; a delivered one stays.
        EXPECT_EQ(fs::exists(file), c.delivered);
        EXPECT_EQ(log.linesStartingWith(c.logLine).size(), 1u);
        // Removing the file left by each case keeps `back()` pointing at the next case's file.
        fs::remove(file);
    }
}

TEST_F(AudioEngineTest, StartWhileRecordingAndStopOrCancelWhileIdleDoNothing) {
    auto engine = makeEngine();
    engine->stopRecording();
    std::optional<std::optional<fs::path>> cancelled;
    // Cancelling while idle still calls the callback, with no file.
    engine->cancelRecording([&](std::optional<fs::path> file) { cancelled = file; });
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(*cancelled, std::nullopt);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(log.lines().empty());

    engine->startRecording();
    // The second start is ignored: no second event, capture start or file.
    engine->startRecording();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"started"});
    EXPECT_EQ(capture.startedDevices().size(), 1u);
    EXPECT_EQ(recordingFiles().size(), 1u);
}

TEST_F(AudioEngineTest, CancelWhileRecordingKeepsTheFileAndNotifiesNobody) {
    auto engine = makeEngine();
    engine->startRecording();
    capture_for(seconds(1));
    queue.runUntilIdle();
    const fs::path file = recordingFiles().front();
    delegate->events.clear();

    std::optional<fs::path> kept;
    // Cancelling hands over the kept file instead of telling the delegate.
    engine->cancelRecording([&](std::optional<fs::path> f) { kept = f; });
    EXPECT_EQ(kept, file);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(readWave(file).samples.size(), 11 * bufferFrames);  // closed and readable
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(capture.isCapturing());
    // After a cancel no recording file is held, whereas after a stop the engine still reports the
    // file.
    EXPECT_EQ(engine->recordingFile(), std::nullopt);
    EXPECT_TRUE(log.contains("AudioEngine: Recording cancelled, file preserved at: " + file.string()));

    // With the recording already cancelled, this stop finds nothing to finish.
    engine->stopRecording();
    queue.runUntilIdle();
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(AudioEngineTest, LevelsReachTheDelegateOnTheMainQueueInCaptureOrder) {
    auto engine = makeEngine();
    engine->startRecording();
    std::thread captureThread([&] {
        capture.deliver(std::vector<float>(bufferFrames, 1.0f));
        capture.deliver(std::vector<float>(bufferFrames, 0.0f));
        // An empty buffer still queues a level update, which comes out empty.
        capture.deliver({});
    });
    captureThread.join();
    EXPECT_TRUE(delegate->levels.empty());  // nothing runs on the capture thread

    queue.runUntilIdle();
    ASSERT_EQ(delegate->levels.size(), 3u);
    // A full-scale buffer gives six levels of 1; silence and an empty buffer both give empty
    // levels.
    EXPECT_EQ(delegate->levels[0], AudioLevels({1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(delegate->levels[1], AudioLevels{});
    EXPECT_EQ(delegate->levels[2], AudioLevels{});
    // Each level call happened on the test thread, which is the thread that runs the queue.
    for (auto id : delegate->levelThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(AudioEngineTest, DeliveriesQueuedBeforeTheEngineIsGoneAreDropped) {
    auto engine = makeEngine();
    engine->startRecording();
    engine->enableStreaming();
    capture.deliver(std::vector<float>(bufferFrames, 0.5f));
    // Destroying the engine stops the recording with zero elapsed time, so it is discarded, and
    // the level and window work already queued for it is dropped.
    engine.reset();  // stops the recording
    queue.runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "discarded"}));
    EXPECT_TRUE(delegate->levels.empty());
    EXPECT_TRUE(delegate->windows.empty());
}

TEST_F(AudioEngineTest, StreamingDeliversTheFirstBufferAtOnceThenAtMostEveryHalfSecond) {
    auto engine = makeEngine();
    engine->enableStreaming();
    EXPECT_TRUE(engine->isStreamingEnabled());
    engine->startRecording();
    const TimePoint start = queue.now();
    std::vector<TimePoint> deliveredAt;
    std::size_t seen = 0;
    // 24 buffers at about 85 ms each cover roughly 2 s.
    for (int i = 0; i < 24; ++i) {  // about 2 s
        capture.deliver(std::vector<float>(bufferFrames, 0.2f));
        queue.runUntilIdle();
        if (delegate->windows.size() > seen) {
            deliveredAt.push_back(queue.now());
            seen = delegate->windows.size();
        }
        queue.advance(bufferDuration);
    }
    ASSERT_GE(deliveredAt.size(), 3u);
    // The first window is delivered at the start time, without waiting.
    EXPECT_EQ(deliveredAt.front(), start);
    EXPECT_EQ(delegate->windows.front().size(), bufferFrames);
    for (std::size_t i = 1; i < deliveredAt.size(); ++i) {
        EXPECT_GE(deliveredAt[i] - deliveredAt[i - 1], seconds(0.5));
        // Buffers are checked once every 85 ms, so each delivery comes at least 0.5 s after the
        // previous one and less than one buffer later than that.
        EXPECT_LT(deliveredAt[i] - deliveredAt[i - 1], seconds(0.5) + bufferDuration);
        EXPECT_GT(delegate->windows[i].size(), delegate->windows[i - 1].size());
    }

    // The window outlives the stop and is emptied only by disabling streaming.
    engine->stopRecording();
    engine->startRecording();
    delegate->windows.clear();
    capture.deliver(std::vector<float>(bufferFrames, 0.2f));
    queue.advance(seconds(1));
    capture.deliver(std::vector<float>(bufferFrames, 0.2f));
    queue.runUntilIdle();
    ASSERT_FALSE(delegate->windows.empty());
    // 24 buffers from the first recording plus 2 from the second give 26, so the window carried
    // over the stop and restart.
    EXPECT_EQ(delegate->windows.back().size(), 26 * bufferFrames);

    engine->disableStreaming();
    EXPECT_FALSE(engine->isStreamingEnabled());
    engine->enableStreaming();
    const std::size_t before = delegate->windows.size();
    capture.deliver(std::vector<float>(bufferFrames, 0.2f));
    queue.runUntilIdle();
    ASSERT_EQ(delegate->windows.size(), before + 1);
    // Disabling streaming emptied the window, so after enabling it again the first buffer alone is
    // delivered at once.
    EXPECT_EQ(delegate->windows.back().size(), bufferFrames);  // delivered at once, from empty
}

TEST_F(AudioEngineTest, StreamingWindowHoldsExactlyTheNewest480000Samples) {
    auto engine = makeEngine();
    engine->enableStreaming();
    engine->startRecording();
    float next = 0.0f;
    // 32 s plus 123 samples, which ends on a partial buffer.
    const std::size_t total = 32 * 16000 + 123;
    for (std::size_t sent = 0; sent < total;) {
        std::vector<float> buffer(std::min(bufferFrames, total - sent));
        // Each sample holds its own index; floats represent whole numbers below 2^24 exactly, so
        // adjacent samples differ by exactly 1.
        for (float& sample : buffer) sample = next++;
        sent += buffer.size();
        capture.deliver(buffer);
        queue.advance(bufferDuration);
    }
    capture.deliver({});
    queue.advance(seconds(1));
    // After a 1 s pause, an empty buffer causes the last window to be delivered.
    capture.deliver({});
    queue.runUntilIdle();
    const std::vector<float>& window = delegate->windows.back();
    ASSERT_EQ(window.size(), 480000u);
    // 480000 samples is 30 s at 16000 Hz, so the window starts at index 512123 − 480000 = 32123.
    EXPECT_EQ(window.front(), static_cast<float>(total - 480000));
    EXPECT_EQ(window.back(), static_cast<float>(total - 1));
    for (std::size_t i = 1; i < window.size(); ++i) ASSERT_EQ(window[i], window[i - 1] + 1.0f) << i;
}

TEST_F(AudioEngineTest, RecordsFromTheSelectedDeviceOrTheDefaultWhenItIsGone) {
    auto engine = makeEngine();
    engine->setInputDevice("alsa_input.usb-mic");
    EXPECT_TRUE(log.contains("AudioEngine: Input device set to alsa_input.usb-mic"));
    engine->startRecording();
    // A null callback is accepted for a cancel.
    engine->cancelRecording(nullptr);
    // The selected device is applied when recording starts, and only then is success logged.
    EXPECT_TRUE(log.contains("AudioEngine: Successfully set input device to alsa_input.usb-mic"));

    // The USB microphone is removed; after the refresh the saved uid no longer exists, so the next
    // start uses the default.
    catalog.devices.erase(catalog.devices.begin());
    catalog.announceChange();
    queue.runUntilIdle();
    engine->startRecording();
    EXPECT_TRUE(engine->isRecording());
    engine->cancelRecording(nullptr);

    engine->setInputDevice(std::nullopt);
    EXPECT_TRUE(log.contains("AudioEngine: Input device set to system default"));
    engine->startRecording();

    // Starts 2 and 3 both passed no uid: one because the selected device had gone, one because the
    // selection was cleared.
    EXPECT_EQ(capture.startedDevices(),
              (std::vector<std::optional<std::string>>{"alsa_input.usb-mic", std::nullopt, std::nullopt}));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "started", "started"}));
    EXPECT_TRUE(delegate->errors.empty());
}

TEST_F(AudioEngineTest, EveryStartFailureIsLoggedAndReportedAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        AudioEngine::FolderPreparer prepare;
        AudioEngineError expected;
        std::optional<std::string> extraLog;
    };
    const fs::path missing = recordings / "not-there";
    const std::vector<Case> cases = {
        {"device vanished after the lookup",
         [&] {
             // The device exists when it is looked up but fails at capture start, which the engine
             // reports as a failure to select the device.
             capture.failNextStart({AudioCaptureFailure::Kind::deviceUnavailable, 5, "No such entity"});
         },
         AudioEngine::createPrivateFolder,
         {AudioEngineError::Kind::deviceSelectionFailed, {}},
         "AudioEngine: Failed to set input device, status: 5"},
        {"no sound server",
         [&] {
             capture.failNextStart({AudioCaptureFailure::Kind::serverUnavailable, 6,
                                    "Cannot connect to the sound server: Connection refused"});
         },
         AudioEngine::createPrivateFolder,
         {AudioEngineError::Kind::system, "Cannot connect to the sound server: Connection refused"},
         std::nullopt},
        {"private folder cannot be made", [] {}, [](const fs::path&) { return false; },
         {AudioEngineError::Kind::fileCreationFailed, {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->events.clear();
        delegate->errors.clear();
        log.clear();
        auto engine = makeEngine(permissions, c.prepare);
        // The device is selected before the log is cleared, so only the failure lines below
        // remain.
        engine->setInputDevice("alsa_input.usb-mic");
        log.clear();
        c.arrange();
        engine->startRecording();
        EXPECT_FALSE(engine->isRecording());
        ASSERT_EQ(delegate->errors.size(), 1u);
        EXPECT_EQ(delegate->errors[0], c.expected);
        std::vector<std::string> expectedLog;
        if (c.extraLog) expectedLog.push_back(*c.extraLog);
        // Every failure ends with this line, containing the error's description.
        expectedLog.push_back("AudioEngine: Failed to start recording: " + c.expected.description());
        EXPECT_EQ(log.lines(), expectedLog);
        // No file may be left behind, whether the failure came before or after the file would have
        // been created.
        EXPECT_TRUE(recordingFiles().empty());
    }
}

TEST_F(AudioEngineTest, AFileTheLibraryCannotCreateIsReportedWithItsMessage) {
    // The folder "exists" for the engine but is a plain file, so nothing can be created in it.
    fs::create_directories(recordings.parent_path());
    std::ofstream(recordings.parent_path() / "blocker") << "x";
    recordings = recordings.parent_path() / "blocker";
    // The preparer reports success, so the failure comes only from the file library trying to
    // create a file inside a plain file.
    auto engine = makeEngine(permissions, [](const fs::path&) { return true; });
    engine->startRecording();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].kind, AudioEngineError::Kind::system);
    EXPECT_FALSE(delegate->errors[0].description().empty());
    // The only log line is the start-failure line.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(engine->isRecording());
}

TEST_F(AudioEngineTest, ARefusedMicrophoneIsReportedOnTheMainQueueWithoutALogLine) {
    FakePermissionManager refusing;
    refusing.microphoneGranted = false;
    refusing.answerRequestsWith = false;
    auto engine = makeEngine(refusing);
    engine->startRecording();
    // Permission is requested once, and the answer reaches the engine through the main queue.
    EXPECT_EQ(refusing.microphoneRequests, 1);
    EXPECT_TRUE(delegate->errors.empty()) << "not from the thread of the answer";
    queue.runUntilIdle();
    EXPECT_EQ(delegate->errors, (std::vector<AudioEngineError>{{AudioEngineError::Kind::microphonePermissionDenied, {}}}));
    EXPECT_EQ(delegate->errors[0].description(), "Microphone permission denied");
    // A refused permission is reported to the delegate but not logged, and capture is never
    // started.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(capture.startedDevices().empty());
}

TEST_F(AudioEngineTest, AGrantedRequestStartsOnTheMainQueue) {
    FakePermissionManager granting;
    granting.microphoneGranted = false;
    granting.answerRequestsWith = true;
    auto engine = makeEngine(granting);
    engine->startRecording();
    // The start waits for the granted answer, which is delivered on the main queue.
    EXPECT_FALSE(engine->isRecording());
    queue.runUntilIdle();
    EXPECT_TRUE(engine->isRecording());
    EXPECT_EQ(granting.microphoneRequests, 1);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"started"});
}

TEST_F(AudioEngineTest, WithoutASoundServerTheCaptureErrorIsReportedOnce) {
    // The probe says no sound server is running, yet the engine still tries to start capture once
    // and reports that capture's own error.
    soundServer.answers = false;
    capture.failNextStart({AudioCaptureFailure::Kind::serverUnavailable, 6,
                           "Cannot connect to the sound server: Connection refused"});
    auto engine = makeEngine();
    engine->startRecording();
    queue.runUntilIdle();
    EXPECT_EQ(capture.startedDevices().size(), 1u);
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].description(), "Cannot connect to the sound server: Connection refused");
    // A second run finds nothing left on the queue, so there is no retry and no second report.
    EXPECT_EQ(queue.runUntilIdle(), 0);
}

}  // namespace
}  // namespace quonvera
