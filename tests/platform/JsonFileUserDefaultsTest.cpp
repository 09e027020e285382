/*
 * Checks JsonFileUserDefaults, a store of string values kept as one JSON object in a file, along
 * with writeFileAtomically, xdgAppDirectories and ensurePrivateFolder. Each test builds files in a
 * TemporaryFolder and opens the defaults on them. It reads and writes through stringForKey,
 * setString, removeKey and removeAll, calls flush, and then inspects the disk, the file modes and
 * the log. The table-driven test runs each odd starting file through one start, read and save. Its
 * rule is that the earlier content survives, either in place or moved to a
 * defaults.json.unreadable-* sibling.
 */
#include "core/AtomicFile.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/linux/XdgAppDirectories.h"
#include "core/Log.h"
#include "core/StoredFileReader.h"
#include "support/TemporaryFolder.h"
#include "support/WithoutFileAccessOverride.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace quonvera {
namespace {

namespace fs = std::filesystem;

// Keeps only the permission bits. info is zero-initialised and stat's result is ignored, so a path
// that cannot be examined reads as 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(JsonFileUserDefaultsTest, ValuesSurviveARestartInAPrivateFile) {
    test::TemporaryFolder folder;
    const fs::path file = folder / "config" / "quonvera" / "defaults.json";
    {
        JsonFileUserDefaults defaults(file);
        defaults.setString("com.quonvera.settings", R"({"language":"en"})");
        defaults.setString("com.quonvera.installID", "ABC");
    }
    // The new file is owner-only, and the config folder it created is 0700.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    const auto stored = nlohmann::json::parse(*readWholeFile(file));
    // A value that is itself JSON text is stored as a string member, not as a nested object.
    EXPECT_EQ(stored["com.quonvera.settings"], R"({"language":"en"})") << "data values are JSON text in a string";

    JsonFileUserDefaults reopened(file);
    EXPECT_EQ(reopened.stringForKey("com.quonvera.settings"), R"({"language":"en"})");
    EXPECT_EQ(reopened.stringForKey("com.quonvera.installID"), "ABC");
    reopened.removeKey("com.quonvera.installID");
    reopened.flush();
    // A fresh instance shows that the removal reached the file and not just memory.
    EXPECT_FALSE(JsonFileUserDefaults(file).stringForKey("com.quonvera.installID").has_value());
}

TEST(JsonFileUserDefaultsTest, MissingEmptyOrUnreadableFilesMeanNothingStored) {
    test::TemporaryFolder folder;
    const std::vector<std::pair<const char*, const char*>> files = {
        {"empty", ""}, {"garbage", "{\"com.quonvera.settings\": tru"}, {"array", "[\"x\"]"}};
    EXPECT_FALSE(JsonFileUserDefaults(folder / "missing.json").stringForKey("k").has_value());
    for (const auto& [name, contents] : files) {
        const fs::path file = folder / name;
        std::ofstream(file) << contents;
        JsonFileUserDefaults defaults(file);
        EXPECT_FALSE(defaults.stringForKey("com.quonvera.settings").has_value()) << name;
        // Writing still works over each unreadable file, and a new instance reads the value back.
        defaults.setString("k", "v");
        defaults.flush();
        EXPECT_EQ(JsonFileUserDefaults(file).stringForKey("k"), "v") << name;
    }
    // The unreadable ones were kept aside, not overwritten; an empty file holds nothing to keep.
    int keptAside = 0;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos) ++keptAside;
    // Only the truncated file and the array file count here, because the empty file gives no
    // ".unreadable-" copy.
    EXPECT_EQ(keptAside, 2);
}

TEST(JsonFileUserDefaultsTest, NonStringMembersAreIgnoredAndRemoveAllDeletesTheFile) {
    test::TemporaryFolder folder;
    const fs::path file = folder / "defaults.json";
    // The number and the object members are read as absent, and only "b" is a string.
    std::ofstream(file) << R"({"a": 1, "b": "text", "c": {"x": 1}})";
    JsonFileUserDefaults defaults(file);
    EXPECT_FALSE(defaults.stringForKey("a").has_value());
    EXPECT_EQ(defaults.stringForKey("b"), "text");
    defaults.removeAll();
    defaults.flush();
    // removeAll followed by flush deletes the file rather than writing an empty object, and the
    // in-memory values are gone as well.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(defaults.stringForKey("b").has_value());
}

// The places a defaults file lives: the configuration folder and a dotfile repository that a
// link may point into.
struct DefaultsLayout {
    // config is root/quonvera, where the defaults file lives. dotfiles is a sibling folder that
    // the link cases point into.
    explicit DefaultsLayout(const fs::path& root) : config(root / "quonvera"), dotfiles(root / "dotfiles") {
        fs::create_directories(config);
        fs::create_directories(dotfiles);
    }
    fs::path config;
    fs::path dotfiles;
    fs::path file() const { return config / "defaults.json"; }
    // What a previous start left beside the file.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(config))
            if (entry.path().filename().string().starts_with("defaults.json.unreadable-")) found.push_back(entry.path());
        return found;
    }
};

// The settings value is itself JSON text, escaped inside a string member.
const std::string kStoredDefaults =
    R"({"com.quonvera.installID":"ABC","com.quonvera.settings":"{\"language\":\"de\",\"launchAtLogin\":true}"})";

// The file is made owner-readable first. A read that still fails yields "<unreadable>", so it
// shows up as a mismatch instead of an exception.
std::string contentsOf(const fs::path& file) {
    // The test may run as an ordinary user, who must make a mode-000 file readable first.
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
    return readWholeFile(file).value_or("<unreadable>");
}

nlohmann::json storedJson(const fs::path& file) { return nlohmann::json::parse(contentsOf(file)); }

bool anyLineContains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.find(part) != std::string::npos; });
}

// One starting state for the table test. make builds it, logPart names the log text to expect, and
// check inspects what is left afterwards.
struct StoredDefaultsCase {
    const char* name;
    std::function<void(const DefaultsLayout&)> make;
    // The log line of the start that tells what happened, in part; empty: no line of the defaults.
    std::function<std::string(const DefaultsLayout&)> logPart;
    std::function<void(const DefaultsLayout&)> check;
    const char* installIdRead = "<none>";
};

// Applies to every case that left exactly one set-aside copy. The log must name that copy, and a
// new regular file must be at the path. That file holds only the newly saved ID and has mode 0600.
void checkMovedAsideAndStartedAfresh(const DefaultsLayout& layout, const std::vector<std::string>& log) {
    const auto aside = layout.setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(anyLineContains(log, "starting with nothing stored; the file was moved to " + aside[0].string()));
    // symlink_status is used so that a link left at the path fails the check instead of being
    // followed.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(layout.file())));
    EXPECT_EQ(storedJson(layout.file()), nlohmann::json({{"com.quonvera.installID", "NEW"}}));
    EXPECT_EQ(modeOf(layout.file()), 0600u);
}

// Each case starts the defaults on a file as a user finds it, reads a value and saves one, and
// then shows that what was there before still exists somewhere and the log says what happened.
TEST(JsonFileUserDefaultsTest, AStartAndASaveNeverLoseTheStoredFile) {
    const std::vector<StoredDefaultsCase> cases = {
        {"mode 000",
         [](auto& layout) {
             std::ofstream(layout.file()) << kStoredDefaults;
             // With mode 000 the open fails with "Permission denied", and the file is expected to
             // be moved aside with its contents intact.
             fs::permissions(layout.file(), fs::perms::none);
         },
         [](auto& layout) { return "(cannot open " + layout.file().string() + ": Permission denied)"; },
         [](auto& layout) {
             ASSERT_EQ(layout.setAside().size(), 1u);
             EXPECT_EQ(contentsOf(layout.setAside()[0]), kStoredDefaults);
         }},
        {"mode 000 in a folder where it cannot be moved aside",
         [](auto& layout) {
             std::ofstream(layout.file()) << kStoredDefaults;
             fs::permissions(layout.file(), fs::perms::none);
             // The config folder loses write permission, so the rename fails too. The file must
             // then stay in place and be left unwritten.
             fs::permissions(layout.config, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](auto&) { return std::string("it could not be moved aside either (Permission denied), so it is not overwritten"); },
         [](auto& layout) {
             fs::permissions(layout.config, fs::perms::owner_all);
             EXPECT_TRUE(layout.setAside().empty());
             EXPECT_EQ(contentsOf(layout.file()), kStoredDefaults);
         }},
        {"folder",
         [](auto& layout) {
             // A directory at the file's path, with content inside, shows that the whole folder is
             // moved aside.
             fs::create_directory(layout.file());
             std::ofstream(layout.file() / "inside.txt") << "kept";
         },
         [](auto& layout) { return "(" + layout.file().string() + " is not a regular file)"; },
         [](auto& layout) {
             ASSERT_EQ(layout.setAside().size(), 1u);
             EXPECT_EQ(contentsOf(layout.setAside()[0] / "inside.txt"), "kept");
         }},
        {"FIFO",
         [](auto& layout) { ASSERT_EQ(::mkfifo(layout.file().c_str(), 0600), 0); },
         [](auto& layout) { return "(" + layout.file().string() + " is not a regular file)"; },
         [](auto& layout) {
             ASSERT_EQ(layout.setAside().size(), 1u);
             EXPECT_TRUE(fs::is_fifo(fs::symlink_status(layout.setAside()[0])));
         }},
        {"link to /dev/zero",
         [](auto& layout) { fs::create_symlink("/dev/zero", layout.file()); },
         [](auto& layout) { return "(" + layout.file().string() + " is not a regular file)"; },
         [](auto& layout) {
             ASSERT_EQ(layout.setAside().size(), 1u);
             EXPECT_EQ(fs::read_symlink(layout.setAside()[0]), "/dev/zero");
         }},
        {"larger than any real defaults file",
         [](auto& layout) {
             std::ofstream(layout.file()) << kStoredDefaults;
             // truncate pads with zeros to one byte over kStoredFileSizeLimit, the smallest size
             // the limit rejects.
             ASSERT_EQ(::truncate(layout.file().c_str(), static_cast<off_t>(kStoredFileSizeLimit) + 1), 0);
         },
         [](auto& layout) { return "(" + layout.file().string() + " is larger than "; },
         [](auto& layout) {
             ASSERT_EQ(layout.setAside().size(), 1u);
             EXPECT_EQ(fs::file_size(layout.setAside()[0]), kStoredFileSizeLimit + 1);
         }},
        {"members that are not strings",
         [](auto& layout) {
             // Non-string members do not make the file unreadable. The file stays in place, the
             // installID string is still read as "ABC", and the other members are saved back
             // unchanged.
             std::ofstream(layout.file())
                 << R"({"com.quonvera.settings": {"language": "de", "launchAtLogin": true}, "count": 3,)"
                    R"( "list": [1, "a", null], "com.quonvera.installID": "ABC"})";
         },
         [](auto& layout) {
             return "UserDefaults: Keeping com.quonvera.settings of " + layout.file().string() +
                    " as it is without reading it: its value is not a string";
         },
         [](auto& layout) {
             EXPECT_TRUE(layout.setAside().empty());
             EXPECT_EQ(storedJson(layout.file()), nlohmann::json::parse(R"({
                 "com.quonvera.settings": {"language": "de", "launchAtLogin": true}, "count": 3,
                 "list": [1, "a", null], "com.quonvera.installID": "NEW"})"));
         },
         "ABC"},
        {"link into a dotfile folder",
         [](auto& layout) {
             // A relative link into the dotfiles folder is followed quietly. The empty logPart
             // requires that no "UserDefaults: " line is logged.
             std::ofstream(layout.dotfiles / "defaults.json") << kStoredDefaults;
             fs::create_symlink("../dotfiles/defaults.json", layout.file());
         },
         [](auto&) { return std::string(); },
         [](auto& layout) {
             EXPECT_TRUE(layout.setAside().empty());
             EXPECT_EQ(fs::read_symlink(layout.file()), "../dotfiles/defaults.json");
             auto expected = nlohmann::json::parse(kStoredDefaults);
             expected["com.quonvera.installID"] = "NEW";
             EXPECT_EQ(storedJson(layout.dotfiles / "defaults.json"), expected);
             EXPECT_EQ(modeOf(layout.dotfiles / "defaults.json"), 0600u);
             // Exactly one entry is left in the dotfiles folder, which shows that the save left no
             // temporary file beside the target.
             EXPECT_EQ(std::distance(fs::directory_iterator(layout.dotfiles), fs::directory_iterator()), 1);
         },
         "ABC"},
        {"dangling link into a dotfile folder",
         [](auto& layout) { fs::create_symlink("../dotfiles/defaults.json", layout.file()); },
         [](auto&) { return std::string(); },
         [](auto& layout) {
             EXPECT_EQ(fs::read_symlink(layout.file()), "../dotfiles/defaults.json");
             EXPECT_EQ(storedJson(layout.dotfiles / "defaults.json"), nlohmann::json({{"com.quonvera.installID", "NEW"}}));
         }},
        {"link loop",
         [](auto& layout) {
             // Two links point at each other, so opening fails with ELOOP and the link at the
             // file's path is moved aside.
             fs::create_symlink(layout.dotfiles / "defaults.json", layout.file());
             fs::create_symlink(layout.file(), layout.dotfiles / "defaults.json");
         },
         [](auto&) { return std::string("Too many levels of symbolic links"); },
         [](auto& layout) {
             ASSERT_EQ(layout.setAside().size(), 1u);
             EXPECT_EQ(fs::read_symlink(layout.setAside()[0]), layout.dotfiles / "defaults.json");
         }},
    };
    for (const auto& storedCase : cases) {
        SCOPED_TRACE(storedCase.name);
        // Each case gets its own folder, so set-aside copies from one case cannot count in
        // another.
        test::TemporaryFolder folder;
        const DefaultsLayout layout(folder.path());
        storedCase.make(layout);
        // The start, read and save run inside the helper, which returns the log lines they wrote.
        const auto log = test::runWithoutFileAccessOverride([&] {
            JsonFileUserDefaults defaults(layout.file());
            logLine("Test: installID " + defaults.stringForKey("com.quonvera.installID").value_or("<none>"));
            defaults.setString("com.quonvera.installID", "NEW");
            defaults.flush();
        });
        const std::string logPart = storedCase.logPart(layout);
        if (logPart.empty())
            EXPECT_FALSE(anyLineContains(log, "UserDefaults: ")) << ::testing::PrintToString(log);
        else
            EXPECT_TRUE(anyLineContains(log, logPart)) << ::testing::PrintToString(log);
        EXPECT_TRUE(anyLineContains(log, std::string("Test: installID ") + storedCase.installIdRead));
        storedCase.check(layout);
        if (layout.setAside().size() == 1) checkMovedAsideAndStartedAfresh(layout, log);
        // Gives back write permission to the config folder, which the read-only-folder case
        // removed.
        fs::permissions(layout.config, fs::perms::owner_all);
    }
}

TEST(JsonFileUserDefaultsTest, ANonStringMemberIsReadAsAbsentAndReplacedOnlyWhenItsKeyIsWritten) {
    test::TemporaryFolder folder;
    const fs::path file = folder / "defaults.json";
    std::ofstream(file) << R"({"com.quonvera.settings": {"language": "de"}, "other": 1})";
    JsonFileUserDefaults defaults(file);
    // A non-string member reads as absent, but it stays in the file until its key is written.
    EXPECT_FALSE(defaults.stringForKey("com.quonvera.settings").has_value());
    LogCapture log;
    defaults.setString("com.quonvera.settings", R"({"language":"en"})");
    // Removing "other" leaves only the rewritten settings key in the file.
    defaults.removeKey("other");
    defaults.flush();
    EXPECT_TRUE(log.contains("UserDefaults: Replacing com.quonvera.settings, whose stored value was not a string"));
    EXPECT_EQ(nlohmann::json::parse(*readWholeFile(file)),
              nlohmann::json({{"com.quonvera.settings", R"({"language":"en"})"}}));
}

TEST(JsonFileUserDefaultsTest, StaleTemporaryFilesOfAnInterruptedSaveAreRemovedAtStart) {
    test::TemporaryFolder folder;
    const fs::path file = folder / "defaults.json";
    std::ofstream(file) << R"({"k":"v"})";
    // The name ".defaults.json.<suffix>" marks a temporary file from a save. notes.txt does not
    // match, so it must survive.
    std::ofstream(folder / ".defaults.json.k9Xq2Z") << R"({"k":"half-writ)";
    std::ofstream(folder / "notes.txt") << "someone else's";
    LogCapture log;
    JsonFileUserDefaults defaults(file);
    EXPECT_EQ(defaults.stringForKey("k"), "v");
    EXPECT_FALSE(fs::exists(folder / ".defaults.json.k9Xq2Z"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(log.contains("UserDefaults: Removed the stale temporary file " + (folder / ".defaults.json.k9Xq2Z").string()));
}

TEST(JsonFileUserDefaultsTest, RemoveAllThroughALinkRemovesTheTargetAndKeepsTheLink) {
    test::TemporaryFolder folder;
    fs::create_directories(folder / "dotfiles");
    std::ofstream(folder / "dotfiles" / "defaults.json") << R"({"k":"v"})";
    fs::create_symlink(folder / "dotfiles" / "defaults.json", folder / "defaults.json");
    JsonFileUserDefaults defaults(folder / "defaults.json");
    // removeAll through the link deletes the target file, but the link stays so that a later save
    // goes back to the dotfiles folder.
    defaults.removeAll();
    defaults.flush();
    EXPECT_FALSE(fs::exists(folder / "dotfiles" / "defaults.json"));
    EXPECT_TRUE(fs::is_symlink(folder / "defaults.json"));
    defaults.setString("k", "again");
    defaults.flush();
    // Reading through the target path shows that the save went through the link.
    EXPECT_EQ(JsonFileUserDefaults(folder / "dotfiles" / "defaults.json").stringForKey("k"), "again");
}

TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFiles) {
    test::TemporaryFolder folder;
    const fs::path file = folder / "history.json";
    // An empty optional means the write succeeded.
    ASSERT_FALSE(writeFileAtomically(file, "old").has_value());
    // A read-only folder stops the temporary file from being created, so the old contents must
    // remain.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const bool canStillWrite = ::access(folder.path().c_str(), W_OK) == 0;  // root ignores the mode
    const auto failure = writeFileAtomically(file, "new");
    fs::permissions(folder.path(), fs::perms::owner_all);
    if (!canStillWrite) {
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*readWholeFile(file), "old");
    }
    // The third argument sets the mode of the file that replaces the old one.
    writeFileAtomically(file, "newer", 0640);
    EXPECT_EQ(*readWholeFile(file), "newer");
    EXPECT_EQ(modeOf(file), 0640u);
    // One entry left means that neither the failed write nor the later one left a temporary file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(XdgAppDirectoriesTest, FoldersFollowTheEnvironment) {
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("XDG_CACHE_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1", 1);
    const AppDirectories directories = xdgAppDirectories();
    EXPECT_EQ(directories.userDefaultsFile, "/cfg/quonvera/defaults.json");
    EXPECT_EQ(directories.applicationSupport, "/data/Quonvera");
    EXPECT_EQ(directories.legacyApplicationSupport, "/data/Brem");
    EXPECT_EQ(directories.modelCache, "/home/u/.cache/quonvera/models");
    EXPECT_EQ(directories.temporary, "/run/user/1/quonvera");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
}

TEST(XdgAppDirectoriesTest, PrivateFolderIsMadeOwnerOnly) {
    test::TemporaryFolder folder;
    const fs::path shared = folder / "shared";
    fs::create_directories(shared);
    // The folder starts at 0777, and ensurePrivateFolder must narrow it to 0700.
    fs::permissions(shared, fs::perms::all);
    EXPECT_TRUE(ensurePrivateFolder(shared));
    EXPECT_EQ(modeOf(shared), 0700u);
    // Missing parents are created as well.
    EXPECT_TRUE(ensurePrivateFolder(folder / "new" / "deeper"));
    fs::create_symlink(shared, folder / "link");
    // A link is refused even though it points at a valid private folder.
    EXPECT_FALSE(ensurePrivateFolder(folder / "link")) << "a planted link is refused";
}

}  // namespace
}  // namespace quonvera
