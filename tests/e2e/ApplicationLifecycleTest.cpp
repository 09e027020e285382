// The real `quonvera` program: it starts, loads the stored settings and quits cleanly; it is one
// application per session; it answers --version without a desktop.

#include "support/ApplicationEnvironment.h"
#include "support/FileContents.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/Waiting.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace quonvera::test {
namespace {

// The parameter is the signal used to stop the program; the suite is run with SIGINT and SIGTERM.
class ApplicationLifecycleTest : public ::testing::TestWithParam<int> {};

TEST_P(ApplicationLifecycleTest, StartsLoadsSettingsAndStopsCleanlyOnSignal) {
    TemporaryFolder home;
    std::filesystem::create_directories(home / "config" / "quonvera");
    // The settings are stored as a JSON string inside the JSON file, so the inner quotes are
    // escaped; "whisperModel":"small" is what the log line checked below reports.
    std::ofstream(home / "config" / "quonvera" / "defaults.json")
        << R"({"com.quonvera.settings":"{\"language\":\"en\",\"launchAtLogin\":false,\"whisperModel\":\"small\",)"
           R"(\"hasCompletedFirstLaunch\":true,\"hasCompletedOnboarding\":true}"})";

    // The three XDG variables point the program's config, data and cache into the temporary home,
    // so it reads the file written above.
    SpawnedProcess app(
        {QUONVERA_BINARY},
        SpawnOptions{.environment = {{"XDG_CONFIG_HOME", (home / "config").string()},
                                     {"XDG_DATA_HOME", (home / "data").string()},
                                     {"XDG_CACHE_HOME", (home / "cache").string()}},
                     .captureOutput = true});
    ASSERT_TRUE(app.waitForOutput("AppDelegate: Application launched")) << app.output();
    // This line reports model small, which shows that the stored settings were read and not the
    // defaults.
    ASSERT_TRUE(app.waitForOutput("(model small, hotkey fn)")) << app.output();

    app.sendSignal(GetParam());
    // A clean stop means exit status 0 and the terminating line for either signal.
    EXPECT_EQ(app.waitForExit(), 0) << app.output();
    EXPECT_NE(app.output().find("AppDelegate: Application terminating"), std::string::npos) << app.output();
}

// Started at login or from the launcher while already running: the second process hands over to
// the first and exits 0; the first comes forward.
TEST(ApplicationInstanceTest, SecondLaunchBringsTheRunningApplicationForwardAndExits) {
    TemporaryFolder home;
    SpawnedProcess first({QUONVERA_BINARY}, SpawnOptions{.environment = applicationEnvironment(home.path()),
                                                         .captureOutput = true});
    ASSERT_TRUE(first.waitForOutput("AppDelegate: Application launched")) << first.output();

    // Same environment and home as the first process, so both count as one session.
    SpawnedProcess second({QUONVERA_BINARY}, SpawnOptions{.environment = applicationEnvironment(home.path()),
                                                          .captureOutput = true});
    EXPECT_EQ(second.waitForExit(), 0) << second.output();
    EXPECT_NE(second.output().find("AppDelegate: Quonvera is already running; brought it forward"), std::string::npos)
        << second.output();
    // The second process must never log a launch of its own.
    EXPECT_EQ(second.output().find("AppDelegate: Application launched"), std::string::npos) << second.output();
    EXPECT_TRUE(first.waitForOutput("AppDelegate: Opened again, bringing the application forward")) << first.output();

    // Once the first has quit, the next launch is the application again.
    first.sendSignal(SIGTERM);
    // The first must have exited before the third starts; otherwise the third would hand over too.
    ASSERT_EQ(first.waitForExit(), 0) << first.output();
    SpawnedProcess third({QUONVERA_BINARY}, SpawnOptions{.environment = applicationEnvironment(home.path()),
                                                         .captureOutput = true});
    EXPECT_TRUE(third.waitForOutput("AppDelegate: Application launched")) << third.output();
}

// Whether notifications can be shown is asked once at start and logged: granted where a
// notification server answers, denied where none is running.
TEST(ApplicationNotificationsTest, LogsWhetherNotificationsCanBeShown) {
    TemporaryFolder home;
    {
        // The denied result is checked before any notification server has been started.
        SpawnedProcess app({QUONVERA_BINARY}, SpawnOptions{.environment = applicationEnvironment(home.path()),
                                                           .captureOutput = true});
        EXPECT_TRUE(app.waitForOutput("AppDelegate: Notification permission denied")) << app.output();
    }
    const std::filesystem::path supportFolder = QUONVERA_TEST_SUPPORT_DIR;
    // A Python script answers as the notification server and writes "ready" to server.out once it
    // is listening.
    SpawnedProcess server({"/usr/bin/python3", (supportFolder / "notification_server.py").string(),
                           (home / "notifications.jsonl").string()},
                          {.standardOutput = home / "server.out"});
    // Waits up to ten seconds for the server before the second launch, which should then be
    // granted.
    ASSERT_TRUE(waitUntil([&] { return readFile(home / "server.out") == "ready\n"; },
                          std::chrono::seconds(10)))
        << "the notification server stand-in did not start";
    SpawnedProcess app({QUONVERA_BINARY}, SpawnOptions{.environment = applicationEnvironment(home.path()),
                                                       .captureOutput = true});
    EXPECT_TRUE(app.waitForOutput("AppDelegate: Notification permission granted")) << app.output();
}

// --version and --help answer without any desktop (a package's checks and scripts run them so).
TEST(ApplicationCommandLineTest, VersionAndHelpNeedNoDisplay) {
    // Empty DISPLAY and WAYLAND_DISPLAY leave no desktop to connect to; the program must still
    // answer and exit 0.
    SpawnedProcess version({QUONVERA_BINARY, "--version"},
                           SpawnOptions{.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, .captureOutput = true});
    EXPECT_EQ(version.waitForExit(), 0) << version.output();
    EXPECT_TRUE(version.output().starts_with("Quonvera 0.")) << version.output();
    EXPECT_NE(version.output().find(" ("), std::string::npos) << version.output();

    SpawnedProcess help({QUONVERA_BINARY, "--help"},
                        SpawnOptions{.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, .captureOutput = true});
    EXPECT_EQ(help.waitForExit(), 0) << help.output();
    EXPECT_NE(help.output().find("--background"), std::string::npos) << help.output();
}

// Names each case after its signal, not after its number.
INSTANTIATE_TEST_SUITE_P(Signals, ApplicationLifecycleTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? std::string("SIGINT") : std::string("SIGTERM"); });

}  // namespace
}  // namespace quonvera::test
