/*
 * Tests BackgroundFileWriter. Many queued writes to one path must end with the last contents and
 * the requested mode. A remove queued after a write must win, and destroying the writer must
 * complete the queued work. Each write must report its outcome to the optional callback, and a
 * failure must also be logged under the writer's prefix.
 */
#include "core/AtomicFile.h"
#include "core/BackgroundFileWriter.h"
#include "core/Log.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <vector>
#include <sys/stat.h>

namespace quonvera {
namespace {

TEST(BackgroundFileWriterTest, TheFileEndsWithTheLatestContentsAndTheRequestedMode) {
    test::TemporaryFolder folder;
    BackgroundFileWriter writer("Test: Failed to save");
    // 200 writes to one path are queued back to back. After flush only the last contents, "199",
    // must be on disk, whether or not the earlier ones were ever written.
    for (int n = 0; n < 200; ++n) writer.write(folder / "a.json", std::to_string(n), 0600);
    writer.write(folder / "b.json", "other", 0640);
    // flush waits until the queue is done, so the reads below see the results.
    writer.flush();
    EXPECT_EQ(readWholeFile(folder / "a.json"), "199");
    EXPECT_EQ(readWholeFile(folder / "b.json"), "other");
    struct stat info {};
    ::stat((folder / "b.json").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(BackgroundFileWriterTest, RemoveAfterWriteRemovesAndDestructionFinishesWaitingChanges) {
    test::TemporaryFolder folder;
    {
        BackgroundFileWriter writer("Test: Failed to save");
        writer.write(folder / "gone.json", "x");
        writer.remove(folder / "gone.json");
        writer.write(folder / "kept.json", "kept");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.json"));
    EXPECT_EQ(readWholeFile(folder / "kept.json"), "kept");
}

TEST(BackgroundFileWriterTest, EachWriteReportsHowItWentAndAFailureIsLogged) {
    test::TemporaryFolder folder;
    LogCapture log;
    std::mutex mutex;
    // The callback may run on the writer's thread, so outcomes is guarded by a mutex here and read
    // under the same mutex below.
    std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> outcomes;
    BackgroundFileWriter writer("Test: Failed to save",
                                [&](const std::filesystem::path& path, std::optional<std::string> error) {
                                    std::lock_guard lock(mutex);
                                    outcomes.emplace_back(path, std::move(error));
                                });
    // The parent folder does not exist, so this write fails. Flushing after each write fixes the
    // order of the two outcomes.
    writer.write(folder / "missing-folder" / "a.json", "x");
    writer.flush();
    writer.write(folder / "b.json", "y");
    writer.flush();
    ASSERT_EQ(log.linesStartingWith("Test: Failed to save: ").size(), 1u);

    std::lock_guard lock(mutex);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].first, folder / "missing-folder" / "a.json");
    ASSERT_TRUE(outcomes[0].second.has_value());
    // The logged line is the prefix, a colon and a space, followed by exactly the error text
    // passed to the callback.
    EXPECT_EQ("Test: Failed to save: " + *outcomes[0].second, log.linesStartingWith("Test: Failed to save: ")[0]);
    // A successful write reports an empty optional.
    EXPECT_EQ(outcomes[1], std::make_pair(folder / "b.json", std::optional<std::string>()));
}

}  // namespace
}  // namespace quonvera
