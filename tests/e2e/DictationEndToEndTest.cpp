// Dictation through the real `quonvera` program on the test servers (scripts/with-test-servers.sh):
// the fn stand-in key (Right Ctrl) is held through XTEST, speech from espeak-ng is played into the
// null sink whose monitor is the default microphone, the key is released, and the cloud service
// stand-in answers. A GTK text entry (or, for the terminal cases, xfce4-terminal running bash),
// managed by openbox, has the keyboard focus; the AT-SPI bus runs as on a desktop. Every
// recording goes to the cloud: there is no local recognition in the build, or the model's
// download meets a closed port.
//
// The timing of release-to-text is measured by a disabled test, run on request:
//   QUONVERA_E2E_REPEAT=20 scripts/with-test-servers.sh build/tests/test_e2e
//       --gtest_also_run_disabled_tests --gtest_filter='*MeasureReleaseToText*'
#include "platform/linux/X11ActiveWindow.h"
#include "support/ApplicationEnvironment.h"
#include "support/CloudServiceStandIn.h"
#include "support/FileContents.h"
#include "support/GtkTextField.h"
#include "support/SpawnedProcess.h"
#include "support/StatusNotifierPanel.h"
#include "support/TemporaryFolder.h"
#include "support/TestDesktop.h"
#include "support/Waiting.h"
#include "support/XTestKeyboard.h"
#include "support/XTestPointer.h"
#include "support/XWindowProbe.h"
#include "support/XEmbedTray.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <X11/keysym.h>

namespace quonvera::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const systemPython = "/usr/bin/python3";  // the one with the GTK bindings
// Generous: the machine running the suite may be busy with other builds.
constexpr auto kSlow = 30s;
// How long the application shows an error before it returns to idle.
constexpr auto kErrorDisplay = 3s;

const std::string kAnswer = "Dictation reached the field: café, Grüße.";
const std::string kRecordingStarted = "AppCoordinator: Recording started";
const std::string kModelFailed = "TranscriptionEngine: Model initialization failed after";
const std::string kCloudBuild =
    "TranscriptionEngine: Local transcription is not part of this build; using the cloud service";
const std::string kInserted = "AppCoordinator: Text inserted via";
const std::string kFailure =
    "AppCoordinator: Transcription failed: Cloud transcription failed: Server error (code 503). Please try again.";

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// Waits until the program has written `line` at least `count` times.
bool waitForCount(SpawnedProcess& app, const std::string& line, std::size_t count, std::chrono::milliseconds timeout = kSlow) {
    return waitUntil([&] { return occurrences(app.output(), line) >= count; }, timeout, {}, 1ms);
}

// The rest of the last line of the output that starts with `prefix`.
std::optional<std::string> lastLineAfter(SpawnedProcess& app, const std::string& prefix) {
    const std::string& output = app.output();
    const auto at = output.rfind(prefix);
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + prefix.size();
    return output.substr(start, output.find('\n', start) - start);
}

struct Multipart {
    std::map<std::string, std::string> parts;  // by form field name
    std::string fileName;
};

// Splits a multipart/form-data body; nothing when it is not well formed.
std::optional<Multipart> parseMultipart(const std::string& body, const std::string& boundary) {
    const std::string delimiter = "--" + boundary;
    if (body.rfind(delimiter + "\r\n", 0) != 0) return std::nullopt;
    if (body.size() < delimiter.size() + 4 || body.compare(body.size() - delimiter.size() - 4, std::string::npos,
                                                           delimiter + "--\r\n") != 0)
        return std::nullopt;
    Multipart result;
    std::size_t at = delimiter.size() + 2;
    while (true) {
        const auto end = body.find("\r\n" + delimiter, at);
        if (end == std::string::npos) return std::nullopt;
        const std::string part = body.substr(at, end - at);
        const auto headerEnd = part.find("\r\n\r\n");
        if (headerEnd == std::string::npos) return std::nullopt;
        const std::string headers = part.substr(0, headerEnd);
        const auto nameAt = headers.find("name=\"");
        if (nameAt == std::string::npos) return std::nullopt;
        const std::string name = headers.substr(nameAt + 6, headers.find('"', nameAt + 6) - nameAt - 6);
        if (const auto fileAt = headers.find("filename=\""); fileAt != std::string::npos)
            result.fileName = headers.substr(fileAt + 10, headers.find('"', fileAt + 10) - fileAt - 10);
        result.parts[name] = part.substr(headerEnd + 4);
        at = end + 2 + delimiter.size();
        if (body.compare(at, 2, "--") == 0) return result;
        if (body.compare(at, 2, "\r\n") != 0) return std::nullopt;
        at += 2;
    }
}

// The loudest sample of a WAVE file in 32-bit float or 16-bit integer samples; nothing when the
// file is not one.
std::optional<double> peakOfWave(const std::string& wave) {
    if (wave.size() < 12 || wave.compare(0, 4, "RIFF") != 0 || wave.compare(8, 4, "WAVE") != 0) return std::nullopt;
    std::uint16_t format = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= wave.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, wave.data() + at + 4, 4);
        const std::string id = wave.substr(at, 4);
        const std::size_t start = at + 8;
        if (id == "fmt " && size >= 16 && start + 16 <= wave.size()) {
            std::memcpy(&format, wave.data() + start, 2);
            std::memcpy(&bits, wave.data() + start + 14, 2);
        } else if (id == "data") {
            const std::size_t end = std::min(wave.size(), start + size);
            double peak = 0;
            if ((format == 3 || format == 0xFFFE) && bits == 32) {
                for (std::size_t i = start; i + 4 <= end; i += 4) {
                    float sample = 0;
                    std::memcpy(&sample, wave.data() + i, 4);
                    peak = std::max(peak, static_cast<double>(std::abs(sample)));
                }
            } else if (format == 1 && bits == 16) {
                for (std::size_t i = start; i + 2 <= end; i += 2) {
                    std::int16_t sample = 0;
                    std::memcpy(&sample, wave.data() + i, 2);
                    peak = std::max(peak, std::abs(sample) / 32768.0);
                }
            } else {
                return std::nullopt;
            }
            return peak;
        }
        at = start + size + (size & 1);
    }
    return std::nullopt;
}

std::string describe(const std::vector<RecordedRequest>& requests) {
    std::string text;
    for (const auto& request : requests)
        text += request.method + " " + request.path + " (" + std::to_string(request.body.size()) + " bytes)\n";
    return text;
}

// Checks one transcription request as the service expects it.
void expectWellFormedTranscriptionRequest(const RecordedRequest& request) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/transcribe");
    const auto installId = request.header("X-Install-ID");
    ASSERT_TRUE(installId.has_value());
    EXPECT_EQ(installId->size(), 36u) << *installId;
    const auto contentType = request.header("Content-Type").value_or("");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    const auto form = parseMultipart(request.body, contentType.substr(prefix.size()));
    ASSERT_TRUE(form.has_value()) << "the body is not well-formed multipart/form-data";
    EXPECT_EQ(form->parts.size(), 3u);
    EXPECT_EQ(form->fileName, "audio.wav");
    EXPECT_EQ(form->parts.at("model"), "gpt-4o-transcribe");
    EXPECT_EQ(form->parts.at("prompt"), "Transcribe accurately with proper punctuation and capitalization.");
    ASSERT_TRUE(form->parts.count("file"));
    const auto peak = peakOfWave(form->parts.at("file"));
    ASSERT_TRUE(peak.has_value()) << "the file part is not a WAVE file";
    // The speech played into the speaker must have reached the recording, not only silence.
    EXPECT_GT(*peak, 0.05);
}

class DictationEndToEndTest : public testing::Test {
protected:
    // Shared by the suite: the window manager, the accessibility bus and the spoken sentence.
    static void SetUpTestSuite() {
        suiteError_.clear();
        for (const char* variable : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_RUNTIME_PATH"}) {
            if (!std::getenv(variable)) {
                suiteError_ = std::string(variable) + " is not set: run the tests under scripts/with-test-servers.sh";
                return;
            }
        }
        try {
            suiteFolder_ = std::make_unique<TemporaryFolder>();
            desktop_ = std::make_unique<TestDesktop>(kSlow);
            speech_ = *suiteFolder_ / "speech.wav";
            if (SpawnedProcess::runToEnd({"espeak-ng", "-w", speech_.string(), "Please write this sentence into the text field."}) != 0) {
                suiteError_ = "espeak-ng could not make the speech file";
                return;
            }
        } catch (const std::exception& error) {
            suiteError_ = error.what();
        }
    }

    static void TearDownTestSuite() {
        desktop_.reset();
        suiteFolder_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(suiteError_.empty()) << suiteError_;
        keyboard_ = std::make_unique<XTestKeyboard>("Control_R");
        standIn_ = &sharedCloudServiceStandIn();
        standIn_->reset();
        for (const char* folder : {"config/quonvera", "data", "cache", "runtime"}) fs::create_directories(home_ / folder);
        fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // Enhancement off: the transcript is typed as the service returned it.
        std::ofstream(home_ / "config" / "quonvera" / "defaults.json")
            << R"({"com.quonvera.settings":"{\"language\":\"en\",\"launchAtLogin\":false,)"
               R"(\"aiAutoFormat\":false,\"aiSmartCorrections\":false,)"
               R"(\"hasCompletedFirstLaunch\":true,\"hasCompletedOnboarding\":true}"})";
    }

    void TearDown() override {
        if (app_) {
            app_->sendSignal(SIGTERM);
            EXPECT_EQ(app_->waitForExit(kSlow), 0) << app_->output();
        }
    }

    // Starts the text field, then the application, and waits until a press starts a recording.
    void startFieldAndApplication() {
        field_ = std::make_unique<GtkTextField>(home_ / "field.json");
        ASSERT_TRUE(waitUntil([&] { return field_->isFocused(); }, kSlow))
            << "the GTK text field did not come up focused (it needs python3-gi)";
        startApplication();
    }

    // Starts the application and waits until a press starts a recording.
    void startApplication() {
        // Nothing listens on a port this test just closed: the model download fails at once.
        const auto environment =
            applicationEnvironment(home_.path(), {{"QUONVERA_SERVICE_URL", standIn_->baseUrl()},
                                                  {"QUONVERA_MODEL_BASE_URL", "http://127.0.0.1:" + std::to_string(closedPort()) + "/"},
                                                  {"QUONVERA_FN_KEY", "Control_R"}});
        app_ = std::make_unique<SpawnedProcess>(std::vector<std::string>{QUONVERA_BINARY},
                                                SpawnOptions{.environment = environment, .captureOutput = true});
        ASSERT_TRUE(app_->waitForOutput("AppCoordinator: Hotkey manager started successfully", kSlow)) << app_->output();
        ASSERT_TRUE(waitUntil([&] {
            return occurrences(app_->output(), kModelFailed) >= 1 || occurrences(app_->output(), kCloudBuild) >= 1;
        }, kSlow)) << app_->output();
        settleAfterModelFailure();
    }

    bool isCloudBuild() { return occurrences(app_->output(), kCloudBuild) > 0; }

    // A failed model load shows the error state for a while when nothing else is happening, and
    // presses are ignored meanwhile. A cloud build loads no model.
    void settleAfterModelFailure() {
        if (!isCloudBuild()) std::this_thread::sleep_for(kErrorDisplay + 500ms);
    }

    // Presses the fn stand-in and holds it once a recording has started.
    void holdUntilRecording() {
        const auto started = occurrences(app_->output(), kRecordingStarted);
        // A press that came while an error was still shown is ignored: release and try again.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            keyboard_->press();
            if (waitForCount(*app_, kRecordingStarted, started + 1, 10s)) break;
            keyboard_->release();
            std::this_thread::sleep_for(2s);
        }
        EXPECT_EQ(occurrences(app_->output(), kRecordingStarted), started + 1) << app_->output();
    }

    // Holds the fn stand-in, plays the sentence into the microphone and releases the key; the
    // moment the release was sent.
    Clock::time_point dictate() {
        holdUntilRecording();
        EXPECT_EQ(SpawnedProcess::runToEnd({"paplay", "-d", "quonvera_speaker", speech_.string()}), 0) << "paplay failed";
        const auto released = Clock::now();
        keyboard_->release();
        return released;
    }

    // The file the recorder reported when the last recording stopped.
    std::optional<fs::path> lastRecordingFile() {
        const auto line = lastLineAfter(*app_, "AudioEngine: Recording stopped (");
        if (!line) return std::nullopt;
        const auto at = line->find("file at: file://");
        if (at == std::string::npos) return std::nullopt;
        return fs::path(line->substr(at + 16));
    }

    fs::path historyFile() const { return home_ / "data" / "Quonvera" / "transcript_history.json"; }

    static int closedPort() {
        // The stand-in's port plus one thousand is not guaranteed free, so bind and close a socket.
        SpawnedProcess probe({systemPython, "-c",
                              "import socket; s=socket.socket(); s.bind(('127.0.0.1',0)); print(s.getsockname()[1])"},
                             {.standardOutput = suiteFolder_->path() / "port.txt"});
        waitUntil([&] { return !probe.isRunning(); }, kSlow);
        return std::stoi(readFile(suiteFolder_->path() / "port.txt"));
    }

    static inline std::string suiteError_;
    static inline std::unique_ptr<TemporaryFolder> suiteFolder_;
    static inline std::unique_ptr<TestDesktop> desktop_;
    static inline fs::path speech_;

    TemporaryFolder home_;
    CloudServiceStandIn* standIn_ = nullptr;
    std::unique_ptr<XTestKeyboard> keyboard_;
    std::unique_ptr<GtkTextField> field_;
    std::unique_ptr<SpawnedProcess> app_;
};

TEST_F(DictationEndToEndTest, SpokenDictationIsTranscribedTypedAndKeptInHistory) {
    standIn_->script("/api/transcribe", {}, StandInResponse{.status = 200, .body = nlohmann::json{{"text", kAnswer}}.dump(),
                                                            .headers = {{"Content-Type", "application/json"}}, .delaySeconds = 0, .drop = false});
    ASSERT_NO_FATAL_FAILURE(startFieldAndApplication());

    dictate();
    ASSERT_TRUE(waitUntil([&] { return field_->text() == kAnswer; }, kSlow)) << "field: " << field_->text() << "\n"
                                                                      << app_->output();
    ASSERT_TRUE(waitForCount(*app_, kInserted, 1)) << app_->output();

    const auto requests = standIn_->requests();
    ASSERT_EQ(requests.size(), 1u) << describe(requests) << app_->output();
    expectWellFormedTranscriptionRequest(requests[0]);

    ASSERT_TRUE(waitUntil([&] { return fs::exists(historyFile()); }, kSlow)) << app_->output();
    const auto history = nlohmann::json::parse(readFile(historyFile()));
    ASSERT_EQ(history.size(), 1u) << history.dump();
    EXPECT_EQ(history[0]["text"], kAnswer);
    EXPECT_EQ(history[0]["insertionSucceeded"], true);

    const auto recording = lastRecordingFile();
    ASSERT_TRUE(recording.has_value()) << app_->output();
    EXPECT_EQ(recording->parent_path(), home_ / "runtime" / "quonvera");
    EXPECT_FALSE(fs::exists(*recording));
    EXPECT_TRUE(fs::is_empty(home_ / "runtime" / "quonvera"));
}

TEST_F(DictationEndToEndTest, FailingServiceShowsTheErrorAndLosesNothing) {
    standIn_->script("/api/transcribe", {}, StandInResponse{.status = 503, .body = "unavailable", .headers = {}, .delaySeconds = 0, .drop = false});
    ASSERT_NO_FATAL_FAILURE(startFieldAndApplication());

    dictate();
    ASSERT_TRUE(app_->waitForOutput(kFailure, kSlow)) << app_->output();
    EXPECT_TRUE(app_->waitForOutput("CloudTranscriptionService: Attempt 2 failed, retrying in 2s...", 0ms));

    // Every attempt was a complete request for the same recording.
    const auto requests = standIn_->requests();
    ASSERT_EQ(requests.size(), 3u) << describe(requests) << app_->output();
    for (const auto& request : requests) expectWellFormedTranscriptionRequest(request);
    EXPECT_EQ(requests[0].body.size(), requests[2].body.size());

    const auto recording = lastRecordingFile();
    ASSERT_TRUE(recording.has_value()) << app_->output();
    ASSERT_TRUE(fs::exists(*recording)) << "the recording was lost";
    EXPECT_TRUE(peakOfWave(readFile(*recording)).value_or(0) > 0.05);

    // Give a stray insertion the time to show up before concluding that nothing was typed.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(field_->text(), "");
    EXPECT_EQ(app_->output().find(kInserted), std::string::npos);
    EXPECT_EQ(app_->output().find("AppCoordinator: Fallback - text in clipboard only"), std::string::npos);
    if (fs::exists(historyFile())) {
        EXPECT_EQ(nlohmann::json::parse(readFile(historyFile())).size(), 0u);
    }
}

std::string describeChain(const std::vector<XWindowProbe::Window>& windows) {
    std::ostringstream text;
    for (const auto window : windows) text << "0x" << std::hex << window << " ";
    return text.str();
}

// Every window the window manager makes active while it runs, seen over a connection of its own.
class ActiveWindowLog {
public:
    ActiveWindowLog()
        : watcher_([this](std::stop_token stop) {
              XWindowProbe probe;
              while (!stop.stop_requested()) {
                  const auto window = probe.activeWindow();
                  {
                      std::lock_guard lock(mutex_);
                      seen_.insert(window);
                  }
                  std::this_thread::sleep_for(2ms);
              }
          }) {}
    bool everWas(XWindowProbe::Window window) {
        std::lock_guard lock(mutex_);
        return seen_.count(window) > 0;
    }

private:
    std::mutex mutex_;
    std::set<XWindowProbe::Window> seen_;
    std::jthread watcher_;
};

// The floating indicator during real dictations: it shows while recording without ever becoming
// the active window (the text must keep going to the field), a click on it while recording
// reaches the window below, and in the cancelled state its Undo takes the click.
TEST_F(DictationEndToEndTest, IndicatorNeverTakesTheFocusAndLetsClicksThroughExceptOnUndo) {
    standIn_->script("/api/transcribe", {}, StandInResponse{.status = 200, .body = nlohmann::json{{"text", kAnswer}}.dump(),
                                                            .headers = {{"Content-Type", "application/json"}}, .delaySeconds = 0, .drop = false});
    ASSERT_NO_FATAL_FAILURE(startFieldAndApplication());
    XWindowProbe probe;
    const auto field = probe.activeWindow();
    ASSERT_NE(field, 0u);
    const auto indicators = probe.windowsOf(app_->pid(), "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    ASSERT_EQ(indicators.size(), 1u) << "the indicator's window is not there";
    const auto indicator = indicators[0];
    EXPECT_FALSE(probe.isViewable(indicator));
    ActiveWindowLog activeWindows;
    // Below everything, across the bottom of the screen where the indicator shows.
    const QRect screen = probe.rootGeometry(probe.root()).value_or(QRect());
    const auto below = probe.createClickCatcher(QRect(0, screen.height() - 200, screen.width(), 200));
    XTestPointer pointer;
    const auto centreOf = [&](XWindowProbe::Window window, QRect area) {
        const QPoint origin = probe.rootGeometry(window).value_or(QRect()).topLeft();
        return origin + area.center();
    };

    // A dictation, clicked on while it records.
    ASSERT_NO_FATAL_FAILURE(holdUntilRecording());
    ASSERT_TRUE(waitUntil([&] { return probe.isViewable(indicator); }, kSlow)) << "the indicator did not appear";
    EXPECT_EQ(probe.inputShape(indicator), std::vector<QRect>{});
    const QPoint middle = centreOf(indicator, QRect(QPoint(0, 0), probe.rootGeometry(indicator)->size()));
    pointer.click(middle.x(), middle.y());
    EXPECT_TRUE(waitUntil([&] { return probe.buttonPressesOn(below) == 1; }, 5s))
        << "the click did not reach the window below; it went to " << describeChain(probe.windowsUnderPointer());
    EXPECT_EQ(SpawnedProcess::runToEnd({"paplay", "-d", "quonvera_speaker", speech_.string()}), 0) << "paplay failed";
    keyboard_->release();
    ASSERT_TRUE(waitUntil([&] { return field_->text() == kAnswer; }, kSlow)) << "field: " << field_->text() << "\n"
                                                                      << app_->output();
    ASSERT_TRUE(waitUntil([&] { return !probe.isViewable(indicator); }, kSlow)) << "the indicator stayed";

    // A dictation cancelled with Esc: Undo takes the click and transcribes the kept recording.
    ASSERT_NO_FATAL_FAILURE(holdUntilRecording());
    std::this_thread::sleep_for(1s);  // long enough to be kept
    keyboard_->tapOther(XK_Escape);
    ASSERT_TRUE(app_->waitForOutput("AppCoordinator: Recording cancelled", kSlow)) << app_->output();
    keyboard_->release();
    std::vector<QRect> clickable;
    ASSERT_TRUE(waitUntil([&] { return (clickable = probe.inputShape(indicator)).size() == 1; }, kSlow))
        << "Undo is not clickable";
    const QPoint undo = centreOf(indicator, clickable[0]);
    pointer.click(undo.x(), undo.y());
    ASSERT_TRUE(app_->waitForOutput("AppCoordinator: Undoing cancellation, transcribing...", kSlow)) << app_->output();
    ASSERT_TRUE(waitUntil([&] { return field_->text() == kAnswer + kAnswer; }, kSlow)) << "field: " << field_->text();
    EXPECT_EQ(probe.buttonPressesOn(below), 1) << "the click on Undo went through";

    EXPECT_FALSE(activeWindows.everWas(indicator)) << "the indicator became the active window";
    EXPECT_EQ(probe.activeWindow(), field);
}

// A dictation the service could not transcribe is typed once the user retries it from the tray
// menu, read and clicked as a StatusNotifierItem panel does.
TEST_F(DictationEndToEndTest, RetryFromTheTrayMenuTypesTheKeptRecording) {
    const StandInResponse unavailable{.status = 503, .body = "unavailable", .headers = {}, .delaySeconds = 0, .drop = false};
    standIn_->script("/api/transcribe", {unavailable, unavailable, unavailable},
                     StandInResponse{.status = 200, .body = nlohmann::json{{"text", kAnswer}}.dump(),
                                     .headers = {{"Content-Type", "application/json"}}, .delaySeconds = 0, .drop = false});
    StatusNotifierPanel panel;
    ASSERT_NO_FATAL_FAILURE(startFieldAndApplication());
    ASSERT_TRUE(app_->waitForOutput("MenuBarController: Tray icon shown (StatusNotifierItem)", kSlow)) << app_->output();
    const auto menuHas = [&](const std::string& item) { return panel.list().output.find(item) != std::string::npos; };
    EXPECT_FALSE(menuHas("Retry Last Dictation"));

    dictate();
    ASSERT_TRUE(app_->waitForOutput(kFailure, kSlow)) << app_->output();
    ASSERT_TRUE(waitUntil([&] { return menuHas("Status: Idle") && menuHas("Retry Last Dictation"); }, kSlow, {}, 200ms))
        << panel.list().output;
    EXPECT_EQ(field_->text(), "");

    const auto click = panel.click("Retry Last Dictation");
    ASSERT_EQ(click.status, 0) << click.output;
    ASSERT_TRUE(waitUntil([&] { return field_->text() == kAnswer; }, kSlow)) << "field: " << field_->text() << "\n"
                                                                      << app_->output();
    EXPECT_TRUE(waitUntil([&] { return !menuHas("Retry Last Dictation"); }, kSlow, {}, 200ms)) << panel.list().output;
}

// The tray menu's paste item puts the last transcript into the window in front.
class TrayPasteEndToEndTest : public DictationEndToEndTest {
protected:
    static constexpr const char* kTranscript = "Pasted from the tray menu.";

    void storeTranscript() {
        fs::create_directories(home_ / "data" / "Quonvera");
        std::ofstream(home_ / "data" / "Quonvera" / "transcript_history.json")
            << nlohmann::json::array({{{"id", "6F1C2B1E-8E0C-4C8B-9B0A-1D2E3F405162"},
                                       {"timestamp", 787000000.5},
                                       {"text", kTranscript},
                                       {"insertionSucceeded", true}}})
                   .dump();
    }

    std::size_t visibleWindowsOfApplication() {
        const fs::path listing = home_ / "windows.txt";
        SpawnedProcess::runToEnd({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_->pid())},
                                 {.standardOutput = listing});
        return occurrences(readFile(listing), "\n");
    }
};

// Through a panel's own rendering of the menu (StatusNotifierItem).
TEST_F(TrayPasteEndToEndTest, PasteFromThePanelsMenu) {
    storeTranscript();
    StatusNotifierPanel panel;
    ASSERT_NO_FATAL_FAILURE(startFieldAndApplication());
    ASSERT_TRUE(app_->waitForOutput("MenuBarController: Tray icon shown (StatusNotifierItem)", kSlow)) << app_->output();

    const auto click = panel.click(std::string("Paste: \"") + kTranscript + "\"");
    ASSERT_EQ(click.status, 0) << click.output << panel.list().output;
    EXPECT_TRUE(waitUntil([&] { return field_->text() == kTranscript; }, kSlow)) << "field: " << field_->text() << "\n"
                                                                          << app_->output();
}

// Through Qt's menu on an XEmbed tray, opened by a click on the icon and chosen with the keys: the
// paste keys go out only once the menu has let go of the keyboard.
TEST_F(TrayPasteEndToEndTest, PasteFromTheMenuOnAnXEmbedTray) {
    storeTranscript();
    XEmbedTray tray;
    ASSERT_NO_FATAL_FAILURE(startFieldAndApplication());
    ASSERT_TRUE(app_->waitForOutput("MenuBarController: Tray icon shown (XEmbed tray)", kSlow)) << app_->output();
    std::optional<std::pair<int, int>> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = tray.centreOfWindowOf(app_->pid())).has_value(); }, kSlow));

    const auto iconWindows = visibleWindowsOfApplication();
    ASSERT_EQ(SpawnedProcess::runToEnd({"xdotool", "mousemove", std::to_string(icon->first),
                                        std::to_string(icon->second), "click", "1"}),
              0);
    ASSERT_TRUE(waitUntil([&] { return visibleWindowsOfApplication() > iconWindows; }, kSlow)) << "no menu opened";
    // The paste item is the first one that can be chosen.
    ASSERT_EQ(SpawnedProcess::runToEnd({"xdotool", "key", "Down", "Return"}), 0);
    EXPECT_TRUE(waitUntil([&] { return field_->text() == kTranscript; }, kSlow)) << "field: " << field_->text() << "\n"
                                                                          << app_->output();
}

// The capture streams the program has open on the sound server (`pactl list source-outputs`).
std::size_t captureStreamsOf(pid_t pid, const fs::path& scratch) {
    if (SpawnedProcess::runToEnd({"pactl", "list", "source-outputs"}, {.standardOutput = scratch}) != 0) return SIZE_MAX;
    return occurrences(readFile(scratch), "application.process.id = \"" + std::to_string(pid) + "\"");
}

// Quick taps of the hotkey while the program is late: it is stopped during each tap, so the press
// and the release reach it back to back, the release before the press's state has landed. Every
// tap's recording must end, leaving no capture stream of the program on the sound server.
TEST_F(DictationEndToEndTest, QuickTapsWhileTheProgramIsLateLeaveNoRecordingRunning) {
    // Should a tap last long enough to be kept, it is transcribed and typed like any dictation.
    standIn_->script("/api/transcribe", {}, StandInResponse{.status = 200, .body = nlohmann::json{{"text", "tap"}}.dump(),
                                                            .headers = {{"Content-Type", "application/json"}}, .delaySeconds = 0, .drop = false});
    ASSERT_NO_FATAL_FAILURE(startFieldAndApplication());
    const auto scratch = home_ / "source-outputs.txt";
    const auto ended = [&] {
        return occurrences(app_->output(), "AudioEngine: Recording stopped (") +
               occurrences(app_->output(), "AudioEngine: Recording too short (");
    };

    for (std::size_t tap = 1; tap <= 10; ++tap) {
        app_->sendSignal(SIGSTOP);
        keyboard_->tap();
        app_->sendSignal(SIGCONT);
        ASSERT_TRUE(waitForCount(*app_, "AppCoordinator: hotkey released", tap)) << app_->output();
        ASSERT_EQ(occurrences(app_->output(), kRecordingStarted), tap) << "the press did not start a recording\n"
                                                                       << app_->output();
        ASSERT_TRUE(waitUntil([&] { return ended() == tap; }, 5s))
            << "tap " << tap << ": the recording is still running\n" << app_->output();
        ASSERT_TRUE(waitUntil([&] { return captureStreamsOf(app_->pid(), scratch) == 0; }, 5s))
            << "tap " << tap << ": a capture stream is left on the sound server\n" << readFile(scratch);
        // A kept recording is delivered before the next press, which would otherwise be ignored.
        const auto kept = occurrences(app_->output(), "AppCoordinator: Recording stopped, transcribing...");
        ASSERT_TRUE(waitForCount(*app_, kInserted, kept)) << app_->output();
    }
    EXPECT_EQ(occurrences(app_->output(), "AppCoordinator: hotkey pressed"), 10u);
}

// A reply that would run a command in the terminal in front stays text on the command line: only
// the user's own Enter runs it. The shell is bash, with or without bracketed paste (with it, a
// line break in a paste would not run the line, but the paste's end sequence would end it early).
// xfce4-terminal's own question before pasting several lines is switched off, as other terminals
// have none; it shows pasted control characters as symbols, so there the last case checks that the
// sequence is gone from the text.
struct TerminalCase {
    const char* name;
    std::string reply;
    bool bracketedPaste;
    std::string commandLine;  // what the shell holds once the user presses Enter
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class TerminalDictationTest : public DictationEndToEndTest, public testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalDictationTest, AReplyNeverPressesEnter) {
    const TerminalCase& c = GetParam();
    standIn_->script("/api/transcribe", {}, StandInResponse{.status = 200, .body = nlohmann::json{{"text", c.reply}}.dump(),
                                                            .headers = {{"Content-Type", "application/json"}}, .delaySeconds = 0, .drop = false});
    const fs::path work = home_ / "work";
    fs::create_directories(work);
    std::ofstream(home_ / "inputrc") << "set enable-bracketed-paste " << (c.bracketedPaste ? "on" : "off") << "\n";
    const fs::path terminalConfig = home_ / "terminal-config";
    fs::create_directories(terminalConfig / "xfce4" / "terminal");
    std::ofstream(terminalConfig / "xfce4" / "terminal" / "terminalrc")
        << "[Configuration]\nMiscShowUnsafePasteDialog=FALSE\n";
    const fs::path commands = home_ / "commands";
    const fs::path prompted = home_ / "prompted";
    // Each prompt appends the command just run to `commands` and marks that the shell waits.
    SpawnedProcess terminal({"xfce4-terminal", "--disable-server", "--hide-menubar", "--working-directory=" + work.string(),
                             "-x", "bash", "--norc", "--noprofile", "-i"},
                            {.environment = {{"XDG_CONFIG_HOME", terminalConfig.string()},
                                             {"INPUTRC", (home_ / "inputrc").string()},
                                             {"HISTFILE", commands.string()},
                                             {"PROMPT_COMMAND", "history -a; touch " + prompted.string()}}});
    X11ActiveWindow activeWindow;
    ASSERT_TRUE(waitUntil([&] {
        return fs::exists(prompted) && activeWindow.applicationClass() == "Xfce4-terminal";
    }, kSlow)) << "xfce4-terminal with bash did not come up in front; in front: "
        << activeWindow.applicationClass().value_or("<none>");
    ASSERT_NO_FATAL_FAILURE(startApplication());

    dictate();
    ASSERT_TRUE(waitForCount(*app_, "AppCoordinator: Text inserted via clipboard paste", 1)) << app_->output();
    EXPECT_TRUE(app_->waitForOutput("TextInsertionService: Terminal detected, using clipboard + paste", 0ms));
    // Give a command that was run by the paste the time to show up.
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(fs::exists(work / "MARKER")) << "the reply ran a command";
    EXPECT_EQ(readFile(commands), "") << "the reply ran a command";

    fs::remove(prompted);
    XTestKeyboard enter("Return");
    enter.press();
    enter.release();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(prompted); }, kSlow)) << "no prompt after Enter";
    EXPECT_EQ(readFile(commands), c.commandLine + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TerminalDictationTest,
    testing::Values(TerminalCase{"TrailingLineBreak", "touch MARKER\n", false, "touch MARKER"},
                    TerminalCase{"LineBreaksInside", "echo one\r\ntouch MARKER\n", false, "echo one touch MARKER"},
                    TerminalCase{"EndOfBracketedPaste", "\x1b[201~touch MARKER\n", true, "[201~touch MARKER"}),
    test::CaseName());

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Not part of the suite: release of the hotkey to the text in the field, with the stand-in
// answering at once, repeated QUONVERA_E2E_REPEAT times (20 when unset). Prints the median of
// each step, measured on this test's clock from the moment each log line arrived.
TEST_F(DictationEndToEndTest, DISABLED_MeasureReleaseToText) {
    const char* repeat = std::getenv("QUONVERA_E2E_REPEAT");
    const int runs = repeat ? std::max(1, std::atoi(repeat)) : 20;
    standIn_->script("/api/transcribe", {}, StandInResponse{.status = 200, .body = nlohmann::json{{"text", kAnswer}}.dump(),
                                                            .headers = {{"Content-Type", "application/json"}}, .delaySeconds = 0, .drop = false});
    // Twenty dictations outlast the tray wait: with no tray at all the application would open
    // its window then, and the field would lose the keyboard.
    StatusNotifierPanel panel;
    ASSERT_NO_FATAL_FAILURE(startFieldAndApplication());

    // Each mark is the moment its line (or the field's text) was seen, after the previous one.
    const std::vector<std::pair<std::string, std::string>> marks{
        {"hotkey released", "AppCoordinator: hotkey released"},
        {"recording stopped", "AudioEngine: Recording stopped ("},
        {"request sent", "TranscriptionEngine: Transcribing via cloud"},
        {"answer received", "TranscriptionEngine: Cloud transcription completed in"},
        {"inserted (logged)", kInserted},
    };
    std::vector<std::vector<double>> steps(marks.size() + 1);
    std::vector<double> totals;
    for (int run = 1; run <= runs; ++run) {
        const auto released = dictate();
        auto previous = released;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            ASSERT_TRUE(waitForCount(*app_, marks[i].second, static_cast<std::size_t>(run))) << app_->output();
            const auto now = Clock::now();
            steps[i].push_back(milliseconds(now - previous));
            previous = now;
        }
        ASSERT_TRUE(waitUntil([&] { return occurrences(field_->text(), kAnswer) == static_cast<std::size_t>(run); },
                              kSlow, {}, 1ms))
            << field_->text();
        const auto shown = Clock::now();
        steps.back().push_back(milliseconds(shown - previous));
        totals.push_back(milliseconds(shown - released));
        std::cout << "run " << run << ": " << std::fixed << std::setprecision(1) << totals.back() << " ms\n";
        // Every cloud dictation retries the model load, which fails; its error may be shown.
        if (!isCloudBuild()) {
            ASSERT_TRUE(waitForCount(*app_, kModelFailed, static_cast<std::size_t>(run) + 1)) << app_->output();
        }
        settleAfterModelFailure();
    }
    std::cout << "release to text in the field, median of " << runs << " runs: " << std::fixed << std::setprecision(1)
              << median(totals) << " ms (min " << *std::min_element(totals.begin(), totals.end()) << ", max "
              << *std::max_element(totals.begin(), totals.end()) << ")\n";
    for (std::size_t i = 0; i < steps.size(); ++i)
        std::cout << "  median until " << (i < marks.size() ? marks[i].first : "text in the field") << ": "
                  << median(steps[i]) << " ms\n";
    EXPECT_EQ(standIn_->requests().size(), static_cast<std::size_t>(runs));
}

}  // namespace
}  // namespace quonvera::test
