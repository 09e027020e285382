// A new user and the real `quonvera` program: an empty home folder shows the welcome window and
// nothing listens for the hotkey; "Get Started" leads into the onboarding; closing it stores
// nothing, so the next launch offers it again; finishing it starts dictation, and every later
// launch starts straight into it. The windows are driven with the keyboard through xdotool
// under openbox, as a user would.
#include "support/ApplicationEnvironment.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestDesktop.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace quonvera::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kSlow = 30s;
const std::string kDictationStarted = "AppCoordinator: Starting background model download...";
const std::string kHotkeyStarted = "AppCoordinator: Hotkey manager started successfully";

class FirstRunEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            desktop_ = std::make_unique<TestDesktop>();
        } catch (const std::exception& error) {
            suiteError_ = error.what();
        }
    }
    static void TearDownTestSuite() { desktop_.reset(); }

    void SetUp() override { ASSERT_TRUE(suiteError_.empty()) << suiteError_; }

    void TearDown() override {
        if (app_) quit();
    }

    void launch() {
        // No model can be fetched: recordings would go to the cloud, which this test never reaches.
        app_ = std::make_unique<SpawnedProcess>(
            std::vector<std::string>{QUONVERA_BINARY},
            SpawnOptions{.environment = applicationEnvironment(home_.path(), {{"QUONVERA_MODEL_BASE_URL", "http://127.0.0.1:9/"},
                                                                              {"QUONVERA_FN_KEY", "Control_R"}}),
                         .captureOutput = true});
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

    static inline std::unique_ptr<TestDesktop> desktop_;
    static inline std::string suiteError_;
    TemporaryFolder home_;
    std::unique_ptr<SpawnedProcess> app_;
};

TEST_F(FirstRunEndToEndTest, NewUserIsWelcomedOnboardedAndThenStartsStraightIntoDictation) {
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
    EXPECT_TRUE(storedFlag("hasCompletedFirstLaunch"));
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
    EXPECT_TRUE(storedFlag("hasCompletedOnboarding"));
    EXPECT_TRUE(waitUntil([] { return !windowShown("Welcome to Quonvera"); }, kSlow));
    quit();

    // From now on every launch starts dictation at once, without a window.
    launch();
    ASSERT_TRUE(app_->waitForOutput(kHotkeyStarted, kSlow)) << app_->output();
    EXPECT_EQ(app_->output().find("ApplicationWindows: Showing"), std::string::npos) << app_->output();
    EXPECT_FALSE(windowShown("Welcome"));
    EXPECT_FALSE(windowShown("Welcome to Quonvera"));
}

}  // namespace
}  // namespace quonvera::test
