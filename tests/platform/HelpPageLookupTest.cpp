/*
 * Checks the help-page search. helpPageFolders lists share/quonvera/help two levels above the
 * program first, then quonvera/help under each data folder in order. findHelpPage returns the
 * first of these that holds a regular file with the page's name, and otherwise returns the path in
 * the first folder of the list. installedHelpPage is compared against the running test binary, and
 * xdgDataFolders against the XDG variables.
 */
#include "platform/linux/InstalledHelpPages.h"
#include "platform/linux/XdgAppDirectories.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quonvera {
namespace {
namespace fs = std::filesystem;

// Parent folders are created because every fixture path starts inside an empty temporary folder.
void writePage(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<html></html>";
}

// An installed (or staged) tree: prefix/bin/quonvera, and XDG data folders next to it.
class HelpPageLookupTest : public testing::Test {
protected:
    test::TemporaryFolder root;
    const fs::path program = root / "prefix" / "bin" / "quonvera";
    const fs::path besideProgram = root / "prefix" / "share" / "quonvera" / "help" / "keyboard-access.html";
    // The order stands for data home followed by the XDG_DATA_DIRS entries, and the lookup keeps
    // that order.
    const std::vector<fs::path> dataFolders{root / "data-home", root / "data-dir-1", root / "data-dir-2"};

    fs::path inData(int index) const { return dataFolders[index] / "quonvera" / "help" / "keyboard-access.html"; }
    fs::path find() const { return findHelpPage("keyboard-access.html", helpPageFolders(program, dataFolders)); }
};

TEST_F(HelpPageLookupTest, TheCopyBesideTheProgramComesFirst) {
    writePage(besideProgram);
    writePage(inData(0));
    EXPECT_EQ(find(), besideProgram);
}

TEST_F(HelpPageLookupTest, TheDataFoldersAreSearchedInOrder) {
    // The later folder is written first, so the second find shows that an earlier folder wins as
    // soon as it holds the page.
    writePage(inData(2));
    EXPECT_EQ(find(), inData(2));
    writePage(inData(1));
    EXPECT_EQ(find(), inData(1));
}

TEST_F(HelpPageLookupTest, AMissingPageIsNamedBesideTheProgram) {
    EXPECT_EQ(find(), besideProgram);
    // A directory at the page's path does not count, so the lookup accepts only regular files.
    fs::create_directories(inData(0));  // a folder of the page's name is not the page
    EXPECT_EQ(find(), besideProgram);
}

TEST_F(HelpPageLookupTest, WithoutAKnownProgramOnlyTheDataFoldersAreSearched) {
    writePage(besideProgram);
    // With an empty program path, the copy beside the program is skipped. No data folder holds the
    // page, so the result names the path in the first data folder.
    EXPECT_EQ(findHelpPage("keyboard-access.html", helpPageFolders({}, dataFolders)), inData(0));
}

// The running test program finds the copy the build keeps beside its programs (installed, the
// copy is share/quonvera/help beside bin/quonvera).
TEST(InstalledHelpPageTest, TheRunningProgramFindsTheCopyBesideItsFolder) {
    // This relies on Linux /proc and on the build placing the page in share/quonvera/help, two
    // levels above the test binary.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const fs::path page = installedHelpPage("keyboard-access.html");
    EXPECT_EQ(page, program.parent_path().parent_path() / "share" / "quonvera" / "help" / "keyboard-access.html");
    EXPECT_TRUE(fs::is_regular_file(page));
}

TEST(XdgDataFoldersTest, DataHomeThenTheAbsoluteDataFolders) {
    ::setenv("XDG_DATA_HOME", "/data-home", 1);
    ::setenv("XDG_DATA_DIRS", "/opt/share:relative/ignored::/usr/share/", 1);
    // The relative entry and the empty entry are dropped, and "/usr/share/" keeps its trailing
    // slash as given.
    EXPECT_EQ(xdgDataFolders(), (std::vector<fs::path>{"/data-home", "/opt/share", "/usr/share/"}));
    ::unsetenv("XDG_DATA_DIRS");
    ::setenv("HOME", "/home/u", 1);
    ::unsetenv("XDG_DATA_HOME");
    // With both variables unset, the data home falls back to HOME/.local/share and the data
    // folders fall back to /usr/local/share/ and /usr/share/.
    EXPECT_EQ(xdgDataFolders(), (std::vector<fs::path>{"/home/u/.local/share", "/usr/local/share/", "/usr/share/"}));
}

}  // namespace
}  // namespace quonvera
