/*
 * Checks the XDG autostart login item against a real temporary folder: enabling it writes a
 * desktop entry that starts the program with --background, disabling removes it, and the folder is
 * taken from XDG_CONFIG_HOME. Quoting of the Exec value is tested on its own. A last case drives
 * the LaunchAtLogin toggle against a read-only folder and expects the toggle and the stored
 * setting to both end up off, with the failure written to the log.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include "core/AtomicFile.h"
#include "core/Log.h"
#include "models/Settings.h"
#include "platform/linux/XdgAppDirectories.h"
#include "presentation/LaunchAtLogin.h"
#include "support/TemporaryFolder.h"
#include "support/WithoutFileAccessOverride.h"
#include "support/fakes/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace quonvera {
namespace {

namespace fs = std::filesystem;

TEST(XdgAutostartLoginItemTest, WritesAndRemovesTheEntryInTheAutostartFolder) {
    test::TemporaryFolder home;
    const fs::path folder = home / "config" / "autostart";  // created on first use
    XdgAutostartLoginItem item(folder, "/usr/bin/quonvera");
    EXPECT_EQ(item.file(), folder / "org.quonvera.Quonvera.desktop");
    EXPECT_FALSE(item.isRegistered());

    // setRegistered reports success as an empty optional; an error would come back as a value.
    EXPECT_EQ(item.setRegistered(true), std::nullopt);
    EXPECT_TRUE(item.isRegistered());
    const std::string entry = readWholeFile(item.file()).value_or("");
    // rfind at position 0 only matches a prefix, so the entry must begin with the group header.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=/usr/bin/quonvera --background\n"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(item.file().c_str(), &status), 0);
    // Only the permission bits are compared: 0644 lets everyone read the entry, but only the owner
    // can change it.
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    EXPECT_EQ(item.setRegistered(false), std::nullopt);
    EXPECT_FALSE(item.isRegistered());
    // Removing an entry that no longer exists still counts as success.
    EXPECT_EQ(item.setRegistered(false), std::nullopt);  // already gone
}

TEST(XdgAutostartLoginItemTest, QuotesAProgramPathTheLauncherWouldSplit) {
    // A path with no characters the launcher treats specially is written as it is, unquoted.
    EXPECT_EQ(desktopEntryExecArgument("/opt/quonvera/bin/quonvera"), "/opt/quonvera/bin/quonvera");
    // A space would split the Exec value into two arguments, so the whole path is wrapped in
    // double quotes.
    EXPECT_EQ(desktopEntryExecArgument("/home/a b/quonvera"), "\"/home/a b/quonvera\"");
    // Inside the quotes '$' is preceded by two backslashes in the written text and '%' is doubled,
    // which is why the C++ literal shows four backslashes before $x and 100%%.
    EXPECT_EQ(desktopEntryExecArgument("/home/$x/100%/quonvera"), "\"/home/\\\\$x/100%%/quonvera\"");
}

TEST(XdgAutostartLoginItemTest, AutostartFolderFollowsXdgConfigHome) {
    // The variable is saved, overridden and then restored, or unset if it was absent, so later
    // tests in the same process see the environment unchanged.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/config-home", 1);
    EXPECT_EQ(xdgAutostartFolder(), fs::path("/tmp/config-home/autostart"));
    if (saved) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

// An autostart folder the user cannot write to: the toggle goes back off, the setting too, and
// the failure is logged.
TEST(XdgAutostartLoginItemTest, AnUnwritableFolderTurnsLaunchAtLoginBackOff) {
    test::TemporaryFolder home;
    const fs::path folder = home / "autostart";
    fs::create_directories(folder);
    // With only owner read and execute, the folder can be listed but no file can be created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path result = home / "result";
    // The log lines written while the lambda runs come back as `log`, which the checks below
    // search.
    const auto log = test::runWithoutFileAccessOverride([&] {
        InMemoryUserDefaults defaults;
        Settings settings(defaults);
        XdgAutostartLoginItem item(folder, "/usr/bin/quonvera");
        LaunchAtLogin toggle(settings, item);
        // set returns whether the toggle ends up shown as on; logging it next to the setting lets
        // both be checked from the log alone.
        const bool shown = toggle.set(true);
        logLine(std::string("Test: toggle ") + (shown ? "on" : "off") + ", setting " +
                (settings.launchAtLogin.get() ? "on" : "off"));
    });
    // The owner's full access is given back once the run is over, before the checks.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(folder / "org.quonvera.Quonvera.desktop"));
    EXPECT_NE(std::find(log.begin(), log.end(), "Test: toggle off, setting off"), log.end());
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("Failed to update launch at login: ", 0) == 0;
    })) << ::testing::PrintToString(log);
}

}  // namespace
}  // namespace quonvera
