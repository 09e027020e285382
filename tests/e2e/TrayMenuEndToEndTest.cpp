// The tray icon of the real `quonvera` program, as panels see it, on the test servers
// (scripts/with-test-servers.sh): a StatusNotifierWatcher stand-in for the panels that speak the
// StatusNotifierItem protocol, whose menu is read and clicked as such a panel does
// (StatusNotifierPanel); and trayer, a real XEmbed tray, for the panels that only embed X windows.
#include "support/ApplicationEnvironment.h"
#include "support/FileContents.h"
#include "support/SpawnedProcess.h"
#include "support/StatusNotifierPanel.h"
#include "support/TemporaryFolder.h"
#include "support/Waiting.h"
#include "support/XEmbedTray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quonvera::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kSlow = 20s;  // generous: the machine may be busy
const std::string kShownOverDBus = "MenuBarController: Tray icon shown (StatusNotifierItem)";

// Whether the program shows a window with exactly this title on the X display.
bool showsWindow(SpawnedProcess& program, const std::string& title) {
    return SpawnedProcess::runToEnd({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid()),
                                     "--name", "^" + title + "$"},
                                    SpawnOptions{.standardOutput = "/dev/null"}, 5s) == 0;
}

class TrayMenuEndToEndTest : public ::testing::Test {
protected:
    std::unique_ptr<SpawnedProcess> startApplication() {
        // A user past the welcome and the onboarding: no first-run window comes up.
        fs::create_directories(home / "config" / "quonvera");
        std::ofstream(home / "config" / "quonvera" / "defaults.json")
            << R"({"com.quonvera.settings":"{\"language\":\"en\",\"launchAtLogin\":false,)"
               R"(\"hasCompletedFirstLaunch\":true,\"hasCompletedOnboarding\":true}"})";
        // Nothing in these tests dictates: every request meets a closed port.
        return std::make_unique<SpawnedProcess>(
            std::vector<std::string>{QUONVERA_BINARY},
            SpawnOptions{.environment = applicationEnvironment(home.path(), {{"QUONVERA_SERVICE_URL", "http://127.0.0.1:9"},
                                                                             {"QUONVERA_MODEL_BASE_URL", "http://127.0.0.1:9"}}),
                         .captureOutput = true});
    }

    void storeHistory(const std::string& text) {
        fs::create_directories(home / "data" / "Quonvera");
        std::ofstream(home / "data" / "Quonvera" / "transcript_history.json")
            << R"([{"id":"6F1C2B1E-8E0C-4C8B-9B0A-1D2E3F405162","timestamp":787000000.5,"text":")" << text
            << R"(","insertionSucceeded":true}])";
    }

    TemporaryFolder home;
};

TEST_F(TrayMenuEndToEndTest, RegistersWithTheWatcherAndListsTheMenuInOrder) {
    storeHistory("Fish & chips, twice, with extra vinegar please");
    StatusNotifierPanel panel;
    auto app = startApplication();
    ASSERT_TRUE(app->waitForOutput(kShownOverDBus, kSlow)) << app->output();
    ASSERT_TRUE(panel.waitForItem());

    const auto listing = panel.list();
    ASSERT_EQ(listing.status, 0) << listing.output;
    // No failed dictation is kept, so "Retry Last Dictation" is not there.
    const std::vector<std::string> expected = {
        "Quonvera\tdisabled",
        "---",
        "Status: Idle\tdisabled",
        "Hold Right Ctrl to record\tdisabled",
        "---",
        "Paste: \"Fish & chips, twice, with extr...\"\tCtrl+Shift+V",
        "Open Quonvera",
        "Transcript History...\tCtrl+H",
        "---",
        "Check for Updates...",
        "---",
        "Microphone",
        "Settings...\tCtrl+,",
        "---",
        "Quit Quonvera\tCtrl+Q",
    };
    EXPECT_EQ(StatusNotifierPanel::topLevelItems(listing.output), expected) << listing.output;
    const auto microphones = StatusNotifierPanel::submenuItems(listing.output);
    ASSERT_GE(microphones.size(), 2u) << listing.output;
    EXPECT_EQ(microphones[0], "System Default\tchecked");
    EXPECT_EQ(microphones[1], "---");
}

TEST_F(TrayMenuEndToEndTest, ItemsClickedThroughThePanelReachTheApplication) {
    StatusNotifierPanel panel;
    auto app = startApplication();
    ASSERT_TRUE(app->waitForOutput(kShownOverDBus, kSlow)) << app->output();

    auto click = panel.click("Transcript History...");
    EXPECT_EQ(click.status, 0) << click.output;
    EXPECT_TRUE(app->waitForOutput("MenuBarController: Opening transcript history", kSlow)) << app->output();
    EXPECT_TRUE(waitUntil([&] { return showsWindow(*app, "Transcript History"); }, kSlow, {}, 50ms))
        << "the history window did not appear";

    click = panel.click("Open Quonvera");
    EXPECT_EQ(click.status, 0) << click.output;
    EXPECT_TRUE(waitUntil([&] { return showsWindow(*app, "Quonvera"); }, kSlow, {}, 50ms))
        << "the main window did not appear";

    click = panel.click("Check for Updates...");
    EXPECT_EQ(click.status, 0) << click.output;
    EXPECT_TRUE(app->waitForOutput("UpdateManager: Cannot check for updates - update framework not configured", kSlow))
        << app->output();

    // The test sound server's microphone, "Quonvera_Microphone": panels read "_" as a mnemonic.
    click = panel.click("QuonveraMicrophone");
    EXPECT_EQ(click.status, 0) << click.output;
    const fs::path defaults = home / "config" / "quonvera" / "defaults.json";
    EXPECT_TRUE(waitUntil([&] { return fs::exists(defaults) && readFile(defaults).find("quonvera_mic") != std::string::npos; },
                          kSlow, {}, 20ms))
        << (fs::exists(defaults) ? readFile(defaults) : "no settings file");
    const auto microphones = StatusNotifierPanel::submenuItems(panel.list().output);
    ASSERT_FALSE(microphones.empty());
    EXPECT_EQ(microphones.front(), "System Default");
    EXPECT_NE(std::find(microphones.begin(), microphones.end(), "QuonveraMicrophone\tchecked"), microphones.end());

    EXPECT_EQ(panel.click("Paste Last Transcript").status, 1);  // disabled with an empty history

    click = panel.click("Quit Quonvera");
    EXPECT_EQ(click.status, 0) << click.output;
    EXPECT_EQ(app->waitForExit(kSlow), 0) << app->output();
    EXPECT_NE(app->output().find("AppDelegate: Application terminating"), std::string::npos);
}

// Started at login before the panel: the icon must still reach it.
TEST_F(TrayMenuEndToEndTest, AppearsWhenThePanelStartsAfterTheApplication) {
    auto app = startApplication();
    ASSERT_TRUE(app->waitForOutput("AppDelegate: Application launched", kSlow)) << app->output();
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(app->output().find("MenuBarController: Tray icon shown"), std::string::npos) << app->output();

    StatusNotifierPanel panel;
    EXPECT_TRUE(panel.waitForItem());
    EXPECT_TRUE(app->waitForOutput(kShownOverDBus, kSlow)) << app->output();
    const auto listing = panel.list();
    EXPECT_NE(listing.output.find("Quit Quonvera"), std::string::npos) << listing.output;
}

TEST_F(TrayMenuEndToEndTest, IsEmbeddedInAnXEmbedTray) {
    XEmbedTray tray;
    auto app = startApplication();
    ASSERT_TRUE(app->waitForOutput("MenuBarController: Tray icon shown (XEmbed tray)", kSlow)) << app->output();
    EXPECT_TRUE(waitUntil([&] { return tray.holdsWindowOf(app->pid()); }, kSlow, {}, 50ms))
        << "no window of the application inside trayer's";
}

}  // namespace
}  // namespace quonvera::test
