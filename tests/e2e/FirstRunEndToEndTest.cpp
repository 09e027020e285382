// A new user and the real `quonvera` program: an empty home folder shows the welcome window and
// nothing listens for the hotkey; "Get Started" leads into the onboarding; closing it stores
// nothing, so the next launch offers it again; finishing it starts dictation, a dictation then
// reaches a GTK field, and every later launch starts straight into it with its tray icon. The
// windows are driven with the keyboard through xdotool under openbox, as a user would; a
// StatusNotifierWatcher stand-in is the panel's tray, and the cloud service stand-in transcribes.
#include "support/ApplicationEnvironment.h"
#include "support/CloudServiceStandIn.h"
#include "support/GtkTextField.h"
#include "support/SpawnedProcess.h"
#include "support/StatusNotifierPanel.h"
#include "support/TemporaryFolder.h"
#include "support/TestDesktop.h"
#include "support/Waiting.h"
#include "support/XTestKeyboard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quonvera::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kSlow = 30s;
const std::string kDictationStarted = "AppCoordinator: Starting background model download...";
const std::string kHotkeyStarted = "AppCoordinator: Hotkey manager started successfully";
const std::string kTrayShown = "MenuBarController: Tray icon shown (StatusNotifierItem)";
const std::string kAnswer = "A new user's first dictation.";
const std::string kRecordingStarted = "AppCoordinator: Recording started";
// A failed model load shows its error for this long, and presses are ignored meanwhile.
constexpr auto kErrorDisplay = 3s;

class FirstRunEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            desktop_ = std::make_unique<TestDesktop>();
            suiteFolder_ = std::make_unique<TemporaryFolder>();
            speech_ = *suiteFolder_ / "speech.wav";
            if (SpawnedProcess::runToEnd({"espeak-ng", "-w", speech_.string(), "This is my first dictation."}) != 0)
                suiteError_ = "espeak-ng could not make the speech file";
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
        standIn_ = &sharedCloudServiceStandIn();
        standIn_->reset();
        standIn_->script("/api/transcribe", {},
                         StandInResponse{.status = 200, .body = nlohmann::json{{"text", kAnswer}}.dump(),
                                         .headers = {{"Content-Type", "application/json"}}, .delaySeconds = 0, .drop = false});
    }

    void TearDown() override {
        if (app_) quit();
    }

    std::map<std::string, std::string> environment() const {
        // No model can be fetched: recordings go to the cloud service stand-in.
        return applicationEnvironment(home_.path(), {{"QUONVERA_SERVICE_URL", standIn_->baseUrl()},
                                                     {"QUONVERA_MODEL_BASE_URL", "http://127.0.0.1:9/"},
                                                     {"QUONVERA_FN_KEY", "Control_R"}});
    }

    void launch(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), QUONVERA_BINARY);
        app_ = std::make_unique<SpawnedProcess>(std::move(arguments),
                                                SpawnOptions{.environment = environment(), .captureOutput = true});
        ASSERT_TRUE(app_->waitForOutput("AppDelegate: Application launched", kSlow)) << app_->output();
    }

    void quit() {
        app_->sendSignal(SIGTERM);
        EXPECT_EQ(app_->waitForExit(kSlow), 0) << app_->output();
        app_.reset();
    }

    static bool windowShown(const std::string& title) {
        return SpawnedProcess::runToEnd({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                                        {.standardOutput = "/dev/null"}) == 0;
    }

    // Brings the window forward and types `keys` into it through XTEST, as a keyboard would
    // (keys sent to a window directly could outlive it half-pressed when they close it).
    static void typeInto(const std::string& title, const std::string& keys) {
        ASSERT_TRUE(waitUntil([&] { return windowShown(title); }, kSlow)) << "no window \"" << title << "\"";
        SpawnedProcess::runToEnd({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate", "--sync"},
                                 {.standardOutput = "/dev/null"});
        EXPECT_EQ(SpawnedProcess::runToEnd({"xdotool", "key", "--clearmodifiers", keys}), 0);
    }

    // Presses the focused button (each step's way on) and waits for the step it leads to. A key
    // that arrives while the window is still taking the focus is lost, so it is typed again
    // after a pause long enough that the first one cannot be merely late.
    void pressOnAndExpect(const std::string& logLine) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            typeInto("Welcome to Quonvera", "space");
            if (app_->waitForOutput(logLine, 5s)) return;
        }
        FAIL() << "no \"" << logLine << "\"\n" << app_->output();
    }

    nlohmann::json storedSettings() const {
        std::ifstream file(home_ / "config" / "quonvera" / "defaults.json");
        if (!file) return nlohmann::json::object();
        const auto defaults = nlohmann::json::parse(file);
        return nlohmann::json::parse(defaults.at("com.quonvera.settings").get<std::string>());
    }

    bool storedFlag(const char* name) const { return storedSettings().value(name, false); }

    // Holds the fn stand-in (Right Ctrl) until a recording starts, plays the sentence into the
    // microphone and lets go. A press while the failed model load's error is still shown is
    // ignored, so it is tried again.
    void dictate() {
        XTestKeyboard fnKey("Control_R");
        const auto started = [&] { return app_->output().find(kRecordingStarted) != std::string::npos; };
        for (int attempt = 1; attempt <= 3 && !started(); ++attempt) {
            fnKey.press();
            if (waitUntil(started, 10s)) break;
            fnKey.release();
            std::this_thread::sleep_for(2s);
        }
        ASSERT_TRUE(started()) << app_->output();
        EXPECT_EQ(SpawnedProcess::runToEnd({"paplay", "-d", "quonvera_speaker", speech_.string()}), 0) << "paplay failed";
        fnKey.release();
    }

    static inline std::unique_ptr<TestDesktop> desktop_;
    static inline std::unique_ptr<TemporaryFolder> suiteFolder_;
    static inline std::filesystem::path speech_;
    static inline std::string suiteError_;
    CloudServiceStandIn* standIn_ = nullptr;
    TemporaryFolder home_;
    std::unique_ptr<SpawnedProcess> app_;
};

TEST_F(FirstRunEndToEndTest, NewUserIsWelcomedOnboardedDictatesAndThenStartsStraightIntoDictation) {
    StatusNotifierPanel panel;
    launch();
    ASSERT_TRUE(waitUntil([] { return windowShown("Welcome"); }, kSlow)) << app_->output();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app_->output().find(kDictationStarted), std::string::npos) << "nothing starts before Get Started";

    for (int attempt = 1; attempt <= 3; ++attempt) {
        typeInto("Welcome", "space");  // "Get Started"
        if (app_->waitForOutput("ApplicationWindows: Showing the onboarding", 5s)) break;
    }
    ASSERT_NE(app_->output().find("ApplicationWindows: Showing the onboarding"), std::string::npos) << app_->output();
    ASSERT_TRUE(waitUntil([] { return windowShown("Welcome to Quonvera"); }, kSlow));
    EXPECT_FALSE(windowShown("Welcome"));
    // The settings file is written in the background, a moment after the change.
    EXPECT_TRUE(waitUntil([this] { return storedFlag("hasCompletedFirstLaunch"); }, kSlow));
    EXPECT_FALSE(storedFlag("hasCompletedOnboarding"));

    // Closing the onboarding stores nothing and keeps the application running.
    pressOnAndExpect("OnboardingPresenter: Showing step microphone");
    typeInto("Welcome to Quonvera", "alt+F4");
    ASSERT_TRUE(waitUntil([] { return !windowShown("Welcome to Quonvera"); }, kSlow));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(app_->isRunning());
    EXPECT_FALSE(storedFlag("hasCompletedOnboarding"));
    EXPECT_EQ(app_->output().find(kDictationStarted), std::string::npos) << app_->output();
    quit();

    // The next launch skips the welcome window and offers the onboarding from its start.
    launch();
    ASSERT_TRUE(app_->waitForOutput("ApplicationWindows: Showing the onboarding", kSlow)) << app_->output();
    EXPECT_EQ(app_->output().find("ApplicationWindows: Showing the welcome window"), std::string::npos);
    pressOnAndExpect("OnboardingPresenter: Showing step microphone");
    pressOnAndExpect("OnboardingPresenter: Showing step accessibility");  // the sound server answers
    pressOnAndExpect("OnboardingPresenter: Showing step microphoneDevice");  // X11 with XInput 2.2 and XTEST
    pressOnAndExpect("OnboardingPresenter: Showing step complete");
    pressOnAndExpect("OnboardingPresenter: Onboarding completed");
    ASSERT_TRUE(app_->waitForOutput(kHotkeyStarted, kSlow)) << app_->output();
    EXPECT_TRUE(waitUntil([this] { return storedFlag("hasCompletedOnboarding"); }, kSlow));
    EXPECT_TRUE(waitUntil([] { return !windowShown("Welcome to Quonvera"); }, kSlow));

    // The first dictation: spoken into the microphone, transcribed by the cloud service and typed
    // into the GTK field in front.
    GtkTextField field(home_ / "field.json");
    ASSERT_TRUE(waitUntil([&] { return field.isFocused(); }, kSlow)) << "the GTK text field did not come up focused";
    const std::string modelFailed = "TranscriptionEngine: Model initialization failed after";
    const std::string cloudBuild = "TranscriptionEngine: Local transcription is not part of this build; using the cloud service";
    ASSERT_TRUE(waitUntil([&] {
        return app_->output().find(modelFailed) != std::string::npos || app_->output().find(cloudBuild) != std::string::npos;
    }, kSlow)) << app_->output();
    if (app_->output().find(cloudBuild) == std::string::npos) std::this_thread::sleep_for(kErrorDisplay + 500ms);
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(waitUntil([&] { return field.text() == kAnswer; }, kSlow)) << "field: " << field.text() << "\n"
                                                                      << app_->output();
    EXPECT_EQ(standIn_->requests().empty() ? "" : standIn_->requests().front().path, "/api/transcribe");
    quit();

    // From now on every launch starts dictation at once, without a window, with its tray icon.
    launch();
    ASSERT_TRUE(app_->waitForOutput(kHotkeyStarted, kSlow)) << app_->output();
    ASSERT_TRUE(app_->waitForOutput(kTrayShown, kSlow)) << app_->output();
    const auto menu = panel.list();
    EXPECT_EQ(menu.status, 0) << "no tray item registered\n" << menu.output;
    EXPECT_NE(menu.output.find("Open Quonvera"), std::string::npos) << menu.output;
    EXPECT_EQ(app_->output().find("ApplicationWindows: Showing"), std::string::npos) << app_->output();
    EXPECT_FALSE(windowShown("Welcome"));
    EXPECT_FALSE(windowShown("Welcome to Quonvera"));
}

// Started at login (--background) before the user ever finished the welcome: no window comes up
// by itself; launching Quonvera again from the menu brings the welcome window forward.
TEST_F(FirstRunEndToEndTest, BackgroundFirstRunShowsNoWindowUntilLaunchedAgain) {
    StatusNotifierPanel panel;
    launch({"--background"});
    ASSERT_TRUE(app_->waitForOutput(kTrayShown, kSlow)) << app_->output();
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(windowShown("Welcome"));
    EXPECT_EQ(app_->output().find("ApplicationWindows: Showing"), std::string::npos) << app_->output();

    SpawnedProcess again({QUONVERA_BINARY}, SpawnOptions{.environment = environment(), .captureOutput = true});
    EXPECT_EQ(again.waitForExit(kSlow), 0) << again.output();
    EXPECT_TRUE(app_->waitForOutput("AppDelegate: Opened again, bringing the application forward", kSlow)) << app_->output();
    EXPECT_TRUE(waitUntil([] { return windowShown("Welcome"); }, kSlow)) << app_->output();
    EXPECT_EQ(app_->output().find(kDictationStarted), std::string::npos) << "nothing starts before Get Started";
}

}  // namespace
}  // namespace quonvera::test
