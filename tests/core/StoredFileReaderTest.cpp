#include "core/StoredFileReader.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quonvera {
namespace {

namespace fs = std::filesystem;

// One row of the table: make builds the path under test, and the remaining fields give the
// expected outcome.
struct ReadCase {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& otherFolder)> make;
    const char* contents;  // expected contents, or nullptr for an error
    // missing is expected only where nothing exists at the final target: no file, or a link to an
    // absent one.
    bool missing;
    // A fragment that must appear somewhere in the error text.
    const char* errorPart;
};

// Binary mode writes the text byte for byte, with no newline translation.
void writeText(const fs::path& file, const char* text) { std::ofstream(file, std::ios::binary) << text; }

// Tests readStoredFile, which returns either the file's text or an error with a message and a
// missing flag. Each case builds one path in a fresh temporary folder, sometimes linking into a
// sibling folder. Links to regular files are followed, and an absent path or a dangling link
// counts as missing. FIFOs, devices, folders, link loops and files over the size limit fail with a
// message that names the path. The second test passes a smaller limit and checks that it also
// binds files reporting a size of zero.
TEST(StoredFileReaderTest, ReadsOnlyRegularFilesAndNeverWaitsOrReadsWithoutEnd) {
    // Opening a FIFO that has no writer for reading blocks, and /dev/zero never ends; the expected
    // errors mean both are rejected as not regular files before any read.
    const std::vector<ReadCase> cases = {
        {"regular file", [](auto& file, auto&) { writeText(file, "{\"a\":\"b\"}"); }, "{\"a\":\"b\"}", false, ""},
        {"link to a regular file in another folder",
         [](auto& file, auto& other) {
             writeText(other / "target.json", "linked");
             fs::create_symlink(other / "target.json", file);
         },
         "linked", false, ""},
        {"nothing there", [](auto&, auto&) {}, nullptr, true, "No such file or directory"},
        {"dangling link", [](auto& file, auto& other) { fs::create_symlink(other / "absent.json", file); }, nullptr,
         true, "No such file or directory"},
        {"FIFO without a writer", [](auto& file, auto&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, nullptr,
         false, "is not a regular file"},
        {"link to /dev/zero", [](auto& file, auto&) { fs::create_symlink("/dev/zero", file); }, nullptr, false,
         "is not a regular file"},
        {"folder", [](auto& file, auto&) { fs::create_directory(file); }, nullptr, false, "is not a regular file"},
        {"sparse file one byte over the limit",
         [](auto& file, auto&) {
             writeText(file, "");
             // truncate makes a sparse file one byte past the limit without writing that much
             // data; the message must quote the limit in bytes.
             ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(kStoredFileSizeLimit) + 1), 0);
         },
         nullptr, false, "is larger than 67108864 bytes"},
        {"link loop",
         [](auto& file, auto& other) {
             fs::create_symlink(other / "b", file);
             // The two links point at each other, so resolving either loops until the system gives
             // up with too many levels of links.
             fs::create_symlink(file, other / "b");
         },
         nullptr, false, "Too many levels of symbolic links"},
    };
    for (const auto& readCase : cases) {
        SCOPED_TRACE(readCase.name);
        // A new folder for each case, so files from earlier cases cannot collide.
        test::TemporaryFolder folder;
        fs::create_directory(folder / "other");
        const fs::path file = folder / "defaults.json";
        readCase.make(file, folder / "other");
        const auto result = readStoredFile(file);
        if (readCase.contents != nullptr) {
            ASSERT_TRUE(result.ok()) << result.error().text;
            EXPECT_EQ(result.value(), readCase.contents);
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().missing, readCase.missing);
        // Every error message must name the path that was asked for.
        EXPECT_NE(result.error().text.find(file.string()), std::string::npos) << result.error().text;
        EXPECT_NE(result.error().text.find(readCase.errorPart), std::string::npos) << result.error().text;
    }
}

TEST(StoredFileReaderTest, TheLimitAlsoHoldsForFilesThatReportNoSize) {
    test::TemporaryFolder folder;
    writeText(folder / "five", "12345");
    // With a limit of 5 a 5-byte file is accepted and with 4 it is refused, so a file exactly at
    // the limit passes.
    EXPECT_EQ(readStoredFile(folder / "five", 5).value(), "12345");
    EXPECT_FALSE(readStoredFile(folder / "five", 4).ok());
    // Files of /proc report a size of 0 but hold text: the read itself stops past the limit.
    EXPECT_FALSE(readStoredFile("/proc/self/status", 16).ok());
    // With the default limit the same file reads whole, which shows it holds more than 16 bytes.
    EXPECT_GT(readStoredFile("/proc/self/status").value().size(), 16u);
}

}  // namespace
}  // namespace quonvera
