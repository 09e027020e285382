/*
 * Tests writeFileAtomically, removeFileKeepingLinks and removeStaleTemporaryFiles, each case in a
 * fresh temporary folder. The tests check that a write through symbolic links reaches the final
 * target with mode 0600 and keeps the links unchanged. They also check that no temporary file is
 * left beside the link or the target. Link loops and paths that are not regular files must yield
 * an error message and stay untouched. Stale temporaries must be matched only by their exact name
 * pattern, and only in the folder of the link's resolved target.
 */
#include "core/AtomicFile.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quonvera {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so the mode read is that of the path itself; every caller here passes a real file.
// It returns 0 when the path is missing, which fails any mode comparison.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// The names are sorted so that comparisons do not depend on the order of directory iteration.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct LinkCase {
    const char* name;
    // Makes `file` a link (perhaps through other links) to dotfiles/defaults.json.
    std::function<void(const fs::path& file, const fs::path& dotfiles)> link;
    bool targetExists;
};

TEST(AtomicFileTest, WritesThroughSymbolicLinksAndKeepsThem) {
    // Every case writes config/quonvera/defaults.json, and the file that must receive the contents
    // is dotfiles/defaults.json.
    const std::vector<LinkCase> cases = {
        {"absolute link", [](auto& file, auto& dotfiles) { fs::create_symlink(dotfiles / "defaults.json", file); },
         true},
        {"relative link as dotfile managers make them",
         [](auto& file, auto&) { fs::create_symlink("../../dotfiles/defaults.json", file); }, true},
        {"chain of two links",
         [](auto& file, auto& dotfiles) {
             // This first link is relative to dotfiles, so current.json resolves to
             // dotfiles/defaults.json.
             fs::create_symlink("defaults.json", dotfiles / "current.json");
             fs::create_symlink(dotfiles / "current.json", file);
         },
         true},
        {"dangling link", [](auto& file, auto& dotfiles) { fs::create_symlink(dotfiles / "defaults.json", file); },
         false},
    };
    for (const auto& linkCase : cases) {
        SCOPED_TRACE(linkCase.name);
        test::TemporaryFolder folder;
        const fs::path config = folder / "config" / "quonvera";
        const fs::path dotfiles = folder / "dotfiles";
        fs::create_directories(config);
        fs::create_directories(dotfiles);
        if (linkCase.targetExists) std::ofstream(dotfiles / "defaults.json") << "old";
        const fs::path file = config / "defaults.json";
        linkCase.link(file, dotfiles);
        // The link text is kept so the test can check afterwards that the link was neither
        // replaced by a regular file nor rewritten to a resolved path.
        const fs::path linkText = fs::read_symlink(file);
        const auto before = namesIn(dotfiles);

        ASSERT_FALSE(writeFileAtomically(file, "new").has_value());
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(fs::read_symlink(file), linkText);
        EXPECT_EQ(readWholeFile(dotfiles / "defaults.json"), "new");
        // The mode is expected to be 0600 whether or not the target existed before.
        EXPECT_EQ(modeOf(dotfiles / "defaults.json"), 0600u);
        EXPECT_EQ(namesIn(config), std::vector<std::string>{"defaults.json"}) << "no temporary file left";
        auto expected = before;
        // In the dangling case dotfiles was empty before the write, so defaults.json is the one
        // new name expected there.
        if (!linkCase.targetExists) expected.insert(expected.begin(), "defaults.json");
        EXPECT_EQ(namesIn(dotfiles), expected) << "no temporary file left";

        ASSERT_FALSE(removeFileKeepingLinks(file).has_value());
        EXPECT_TRUE(fs::is_symlink(file)) << "removing the file keeps the link";
        EXPECT_FALSE(fs::exists(dotfiles / "defaults.json"));
        // The second removal finds nothing at the target and still reports no error.
        EXPECT_FALSE(removeFileKeepingLinks(file).has_value()) << "a file already gone is no failure";
    }
}

TEST(AtomicFileTest, LeavesLinkLoopsAndWhatIsNotARegularFileAlone) {
    test::TemporaryFolder folder;
    fs::create_symlink(folder / "b", folder / "a");
    fs::create_symlink(folder / "a", folder / "b");
    // a and b point at each other, so resolving a never ends. The error must carry the system's
    // message, and a must still be a link to b.
    const auto loop = writeFileAtomically(folder / "a", "x");
    ASSERT_TRUE(loop.has_value());
    EXPECT_NE(loop->find("too many levels of symbolic links"), std::string::npos) << *loop;
    EXPECT_EQ(fs::read_symlink(folder / "a"), folder / "b");

    // A link to a character device: the write must be refused, and /dev/null must still be a
    // character device afterwards.
    fs::create_symlink("/dev/null", folder / "device");
    const auto device = writeFileAtomically(folder / "device", "x");
    ASSERT_TRUE(device.has_value());
    EXPECT_NE(device->find("/dev/null is not a regular file"), std::string::npos) << *device;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    fs::create_directory(folder / "folder");
    EXPECT_TRUE(writeFileAtomically(folder / "folder", "x").has_value());
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
    // Only the four entries made by the test remain, so none of the three failed writes left a
    // temporary file here.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"a", "b", "device", "folder"}));
}

TEST(AtomicFileTest, RemovesOnlyItsOwnStaleTemporaryFiles) {
    test::TemporaryFolder folder;
    const fs::path config = folder / "config";
    const fs::path dotfiles = folder / "dotfiles";
    fs::create_directories(config);
    fs::create_directories(dotfiles);
    // Only .defaults.json.a1B2c3 matches, being a dot, the file name, a dot and six letters or
    // digits. abc is too short, a1B2c3x too long and a1-2c3 contains a dash. The history entry
    // belongs to another file, and the Z9Z9Z9 entry is a directory.
    for (const char* name : {".defaults.json.a1B2c3", ".defaults.json.abc", ".defaults.json.a1B2c3x",
                             ".defaults.json.a1-2c3", ".history.json.a1B2c3", "defaults.json"})
        std::ofstream(config / name) << "x";
    fs::create_directory(config / ".defaults.json.Z9Z9Z9");

    EXPECT_EQ(removeStaleTemporaryFiles(config / "defaults.json"),
              std::vector<fs::path>{config / ".defaults.json.a1B2c3"});
    EXPECT_EQ(namesIn(config), (std::vector<std::string>{".defaults.json.Z9Z9Z9", ".defaults.json.a1-2c3",
                                                         ".defaults.json.a1B2c3x", ".defaults.json.abc",
                                                         ".history.json.a1B2c3", "defaults.json"}));

    // A linked file is written in its target's folder, so that is where its leftovers are.
    fs::create_symlink(dotfiles / "settings.json", config / "linked.json");
    // The link's target need not exist. Leftovers are named after the target's file name and
    // looked for in the target's folder, so the leftover named after the link stays.
    std::ofstream(dotfiles / ".settings.json.Qq0000") << "x";
    std::ofstream(config / ".linked.json.Qq0000") << "x";
    EXPECT_EQ(removeStaleTemporaryFiles(config / "linked.json"),
              std::vector<fs::path>{dotfiles / ".settings.json.Qq0000"});
    EXPECT_TRUE(fs::exists(config / ".linked.json.Qq0000"));
}

}  // namespace
}  // namespace quonvera
