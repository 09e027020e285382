// The recorder, the device catalogue and the permission checks against the real servers that
// scripts/with-test-servers.sh starts: PulseAudio with the null sink "quonvera_speaker" whose
// monitor is the default source "quonvera_mic", Xvfb, and a session bus.
#include "support/QtEventLoop.h"
#include "support/RecordingAudioDelegate.h"
#include "support/WaveFile.h"
#include "core/Log.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/InstalledHelpPages.h"
#include "platform/linux/PulseAudioCaptureSource.h"
#include "platform/linux/PulseAudioDeviceCatalog.h"
#include "platform/linux/PulseSoundServerProbe.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/SharedPulseConnection.h"
#include "platform/linux/X11DisplayAccessProbe.h"
#include "platform/linux/XdgOpenUrlOpener.h"
#include "services/AudioDeviceManager.h"
#include "services/AudioEngine.h"
#include "services/PermissionManager.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace quonvera {
namespace {
namespace fs = std::filesystem;
using test::readWave;
using test::RecordingAudioDelegate;
using test::Wave;
using Clock = std::chrono::steady_clock;

// Runs a shell command and returns its whole output, with trailing newlines and spaces trimmed. If
// popen fails, it returns an empty string.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

class RecorderIntegrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::ensureQtApplication();
        ASSERT_EQ(std::system("pactl info >/dev/null 2>&1"), 0)
            << "No PulseAudio server answers: run the integration tests under scripts/with-test-servers.sh";
        ASSERT_EQ(run("pactl get-default-source"), "quonvera_mic")
            << "The virtual microphone quonvera_mic is missing: run under scripts/with-test-servers.sh";
        // A real microphone delivers continuously. The null sink behind the virtual one renders in
        // blocks as long as the lowest latency asked of it, 2 s when nobody asks, and a new
        // capture waits for the current block to end. Quiet low-latency playback keeps the
        // blocks short, and one capture that has received audio shows the chain is running.
        silencePlayer = std::stoi(run("pacat --playback --device=quonvera_speaker --raw --format=s16le --rate=16000 "
                                      "--channels=1 --latency-msec=20 </dev/zero >/dev/null 2>&1 & echo $!"));
        // The warm-up capture makes its own connection and records from the default source.
        PulseAudioCaptureSource warmUp;
        std::atomic<std::size_t> frames{0};
        // The stream is only a local here, so capture stops when SetUpTestSuite returns.
        auto stream = warmUp.start(std::nullopt, [&](std::span<const float> samples) { frames += samples.size(); });
        ASSERT_TRUE(stream.ok()) << stream.error().message;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (frames < 16000 / 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(frames.load(), 16000u / 2) << "The virtual microphone delivers no audio";
    }

    static void TearDownTestSuite() {
        // silencePlayer holds the pid the shell printed with $! for the background pacat, so that
        // process is stopped here.
        if (silencePlayer > 0) ::kill(silencePlayer, SIGTERM);
    }

    std::unique_ptr<AudioEngine> makeEngine() {
        // Each engine shares the fixture's queue, capture source, device manager, permissions and
        // delegate, and writes into folder/recordings.
        auto engine = std::make_unique<AudioEngine>(queue, capture, devices, permissions, folder / "recordings");
        engine->setDelegate(delegate);
        return engine;
    }

    static inline pid_t silencePlayer = 0;
    test::TemporaryFolder folder;
    QObject context;
    // The queue is built on context, which is declared before it so that it exists first.
    QtMainQueue queue{&context};
    // One connection for the recorder, the device list and the microphone check, as in the application.
    std::shared_ptr<SharedPulseConnection> soundServerConnection = std::make_shared<SharedPulseConnection>();
    PulseAudioCaptureSource capture{soundServerConnection};
    PulseAudioDeviceCatalog catalog{soundServerConnection};
    AudioDeviceManager devices{queue, catalog};
    PulseSoundServerProbe soundServer{soundServerConnection};
    X11DisplayAccessProbe display;
    DBusNotifications notifier;
    XdgOpenUrlOpener urlOpener;
    PermissionManager permissions{soundServer, display, notifier, urlOpener, installedHelpPage("keyboard-access.html")};
    std::shared_ptr<RecordingAudioDelegate> delegate = std::make_shared<RecordingAudioDelegate>();
};

TEST_F(RecorderIntegrationTest, SpeechPlayedIntoTheSpeakerIsRecordedAsA16kMonoFloatWave) {
    const fs::path speech = folder / "speech.wav";
    // espeak-ng writes a spoken sentence to speech.wav.
    ASSERT_EQ(std::system(("espeak-ng -w '" + speech.string() + "' 'Quonvera records what the microphone hears'")
                              .c_str()),
              0);
    auto engine = makeEngine();
    engine->enableStreaming();
    const auto start = Clock::now();
    engine->startRecording();
    ASSERT_TRUE(engine->isRecording()) << (delegate->errors.empty() ? "" : delegate->errors[0].description());
    // paplay returns when playback has ended. The 300 ms that follow let the tail of the sound
    // reach the capture before it stops.
    ASSERT_EQ(std::system(("paplay --device=quonvera_speaker '" + speech.string() + "'").c_str()), 0);
    test::pumpQtEventsFor(std::chrono::milliseconds(300));
    engine->stopRecording();
    // elapsed runs from just before startRecording to just after stopRecording, and the length of
    // the wave must match it to within 0.25 s.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    test::pumpQtEventsFor(std::chrono::milliseconds(50));

    ASSERT_TRUE(delegate->finishedFile.has_value());
    const Wave wave = readWave(*delegate->finishedFile);
    EXPECT_EQ(wave.info.samplerate, 16000);
    EXPECT_EQ(wave.info.channels, 1);
    EXPECT_EQ(wave.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The length in seconds is frames divided by 16000.
    const double recorded = static_cast<double>(wave.info.frames) / 16000.0;
    EXPECT_NEAR(recorded, elapsed, 0.25) << "recorded " << recorded << " s in " << elapsed << " s";
    EXPECT_GT(wave.rms(), 0.01);

    // About one level report per 85 ms, and speech shows on the bars.
    EXPECT_NEAR(static_cast<double>(delegate->levels.size()), elapsed / 0.0853, elapsed / 0.0853 * 0.25);
    double loudest = 0;
    // loudest is the highest bar across every level report.
    for (const auto& bars : delegate->levels) loudest = std::max(loudest, *std::max_element(bars.begin(), bars.end()));
    EXPECT_GT(loudest, 0.4);
    ASSERT_FALSE(delegate->windows.empty());
    // There is at most one window per 0.5 s, plus one. For example, 4.2 s allows at most 9
    // windows.
    EXPECT_LE(delegate->windows.size(), static_cast<std::size_t>(elapsed / 0.5) + 1);
}

TEST_F(RecorderIntegrationTest, LoadingAndUnloadingASourceAddsAndRemovesADeviceWithinASecond) {
    // listed is a reference to the current device list; only its size is kept, for comparison
    // after the source is added.
    const auto& listed = devices.inputDevices().get();
    EXPECT_TRUE(devices.deviceForUID("quonvera_mic").has_value());
    EXPECT_EQ(devices.deviceForUID("quonvera_mic")->name, "Quonvera_Microphone");
    // Monitor sources, such as the monitor of the speaker sink, are not listed as inputs.
    EXPECT_FALSE(devices.deviceForUID("quonvera_speaker.monitor").has_value()) << "monitors are not inputs";
    EXPECT_EQ(devices.defaultInputDeviceUID().get(), "quonvera_mic");
    const std::size_t before = listed.size();

    // load-module prints the new module's index, and unload-module takes that index.
    const std::string module = run("pactl load-module module-sine-source source_name=quonvera_plugged");
    ASSERT_FALSE(module.empty());
    EXPECT_TRUE(test::pumpQtEventsUntil([&] { return devices.deviceForUID("quonvera_plugged").has_value(); },
                          std::chrono::milliseconds(1000)));
    // The device's name is the source's Description, as pactl shows it.
    EXPECT_EQ(devices.deviceForUID("quonvera_plugged")->name,
              run("pactl list sources | sed -n '/Name: quonvera_plugged$/,/Description/s/.*Description: //p'"));
    EXPECT_EQ(devices.inputDevices().get().size(), before + 1);

    ASSERT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
    EXPECT_TRUE(test::pumpQtEventsUntil([&] { return !devices.deviceForUID("quonvera_plugged").has_value(); },
                          std::chrono::milliseconds(1000)));
    EXPECT_EQ(devices.inputDevices().get().size(), before);
}

TEST_F(RecorderIntegrationTest, ASourceSelectedByUidIsRecordedFrom) {
    const std::string module = run(
        "pactl load-module module-sine-source source_name=quonvera_tone rate=16000 frequency=440");
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(test::pumpQtEventsUntil([&] { return devices.deviceForUID("quonvera_tone").has_value(); },
                          std::chrono::milliseconds(1000)));
    LogCapture log;
    auto engine = makeEngine();
    // The device is chosen by its UID, the source name the tone module was loaded with.
    engine->setInputDevice("quonvera_tone");
    engine->startRecording();
    ASSERT_TRUE(engine->isRecording()) << (delegate->errors.empty() ? "" : delegate->errors[0].description());
    test::pumpQtEventsFor(std::chrono::milliseconds(800));
    engine->stopRecording();
    // The module is unloaded before the checks, so a failed expectation does not leave the tone
    // source loaded.
    std::system(("pactl unload-module " + module).c_str());

    EXPECT_TRUE(log.contains("AudioEngine: Successfully set input device to quonvera_tone"));
    ASSERT_TRUE(delegate->finishedFile.has_value());
    const Wave wave = readWave(*delegate->finishedFile);
    // The default microphone hears nothing here; the tone source plays a sine.
    EXPECT_GT(wave.rms(), 0.05);
    // A sine crosses zero twice per cycle, so frequency = crossings / 2 / seconds. For example,
    // 0.8 s of 440 Hz gives about 704 crossings, and 704 / 2 / 0.8 = 440.
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < wave.samples.size(); ++i)
        if ((wave.samples[i - 1] < 0) != (wave.samples[i] < 0)) ++crossings;
    const double frequency = crossings / 2.0 / (static_cast<double>(wave.samples.size()) / 16000.0);
    EXPECT_NEAR(frequency, 440.0, 30.0);
}

// The index the sound server gives its next client: each connection made takes one.
int nextClientIndex() {
    // The last client that pactl lists is normally the pactl asking. One more than its index is
    // the next index to be given out.
    const std::string lastClient = run("pactl list clients short | tail -n 1 | cut -f 1");
    // -1 means pactl listed no client.
    return lastClient.empty() ? -1 : std::stoi(lastClient) + 1;
}

TEST_F(RecorderIntegrationTest, StartingARecordingOpensNoNewConnectionWhileOneIsAlive) {
    auto engine = makeEngine();
    // The first recording opens the shared connection, which then stays alive for the recordings
    // that follow.
    engine->startRecording();
    ASSERT_TRUE(engine->isRecording());
    engine->stopRecording();

    const int before = nextClientIndex();
    for (int i = 0; i < 3; ++i) {
        engine->startRecording();
        ASSERT_TRUE(engine->isRecording());
        engine->stopRecording();
    }
    // Each count is taken by a pactl that is itself a client, so the second count is one higher
    // even when the three recordings open nothing.
    EXPECT_EQ(nextClientIndex(), before + 1) << "only the pactl asking made a connection";
}

// PipeWire and PulseAudio restart on upgrades and login changes: the device list follows the new
// server, and the next recording records again, through the same objects.
TEST_F(RecorderIntegrationTest, AfterTheSoundServerRestartsNewSourcesAreListedAndRecordingWorksAgain) {
    // The start script is found two levels above the support folder, in scripts/.
    const fs::path startScript =
        fs::path(QUONVERA_TEST_SUPPORT_DIR).parent_path().parent_path() / "scripts" / "start-test-pulseaudio.sh";
    auto engine = makeEngine();
    engine->startRecording();
    ASSERT_TRUE(engine->isRecording());
    engine->stopRecording();

    LogCapture log;
    // After the kill, the test waits up to 5 s until pactl no longer reaches a server.
    ASSERT_EQ(std::system("pulseaudio --kill"), 0);
    ASSERT_TRUE(test::pumpQtEventsUntil([] { return std::system("pactl info >/dev/null 2>&1") != 0; },
                                        std::chrono::milliseconds(5000)));
    // The script starts a new server and writes its log into the temporary folder.
    ASSERT_EQ(std::system(("'" + startScript.string() + "' '" + (folder / "pulse.log").string() + "'").c_str()), 0);
    const std::string module = run("pactl load-module module-sine-source source_name=quonvera_after_restart");
    ASSERT_FALSE(module.empty());
    EXPECT_TRUE(test::pumpQtEventsUntil([&] { return devices.deviceForUID("quonvera_after_restart").has_value(); },
                                        std::chrono::milliseconds(2000)));
    EXPECT_TRUE(log.contains("PulseSourceWatcher: Reconnected to the sound server"));

    // The file from the recording made before the restart is cleared, so the check below sees only
    // the new recording.
    delegate->finishedFile.reset();
    engine->startRecording();
    ASSERT_TRUE(engine->isRecording()) << (delegate->errors.empty() ? "" : delegate->errors[0].description());
    test::pumpQtEventsFor(std::chrono::milliseconds(400));
    engine->stopRecording();
    std::system(("pactl unload-module " + module).c_str());
    EXPECT_TRUE(delegate->finishedFile.has_value());
    EXPECT_TRUE(delegate->errors.empty());
}

TEST_F(RecorderIntegrationTest, WithoutASoundServerRecordingFailsWithAClearError) {
    const char* previous = std::getenv("PULSE_SERVER");
    // The old value is copied, because a later setenv may overwrite the string that getenv
    // returned.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("PULSE_SERVER", ("unix:" + (folder / "no-such-socket").string()).c_str(), 1);
    {
        LogCapture log;
        // These objects are built without the fixture's shared connection, so they connect through
        // PULSE_SERVER, which points at a socket that does not exist.
        PulseAudioCaptureSource noServerCapture;
        PulseAudioDeviceCatalog noServerCatalog;
        AudioDeviceManager noServerDevices(queue, noServerCatalog);
        EXPECT_TRUE(noServerDevices.inputDevices().get().empty());
        EXPECT_FALSE(PulseSoundServerProbe().soundServerAnswers());

        AudioEngine engine(queue, noServerCapture, noServerDevices, permissions, folder / "recordings");
        engine.setDelegate(delegate);
        engine.startRecording();
        EXPECT_TRUE(test::pumpQtEventsUntil([&] { return !delegate->errors.empty(); }, std::chrono::milliseconds(3000)));
        EXPECT_FALSE(engine.isRecording());
        // One failed start gives exactly one error, and the device manager logs its failure once.
        ASSERT_EQ(delegate->errors.size(), 1u);
        const std::string description = delegate->errors[0].description();
        EXPECT_TRUE(description.starts_with("Cannot connect to the sound server: ")) << description;
        EXPECT_TRUE(log.contains("AudioEngine: Failed to start recording: " + description));
        EXPECT_EQ(log.linesStartingWith("AudioDeviceManager: Failed to get devices: ").size(), 1u);
    }
    // PULSE_SERVER is put back once the objects in the block are gone, or unset again if it was
    // not set before.
    if (previous != nullptr) {
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace quonvera
