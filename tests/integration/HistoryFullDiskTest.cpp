// The transcript history on a file system that runs full: a small tmpfs mounted for the test
// (root only), the real atomic writer and the real notification sender talking to a stand-in
// notification server on the session bus (scripts/with-test-servers.sh).
#include "services/TranscriptHistoryService.h"

#include "core/AtomicFile.h"
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"
#include "models/TranscriptItemCoding.h"
#include "platform/linux/DBusNotifications.h"
#include "support/QtEventLoop.h"
#include "support/SpawnedProcess.h"
#include "support/Waiting.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <thread>

namespace quonvera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::waitUntil;

// QUONVERA_TEST_SUPPORT_DIR comes from the build; the folder holds notification_server.py, which
// the test starts below.
const fs::path supportFolder = QUONVERA_TEST_SUPPORT_DIR;

// A tmpfs of `size` mounted on `folder` for as long as the object lives.
class SmallFileSystem {
public:
    // A failed mount does not throw: the strerror text is kept so the test can skip and give the
    // reason. mode=0700 limits the mount to its owner, and MS_NOSUID | MS_NODEV turn off setuid
    // and device files on it.
    SmallFileSystem(const fs::path& folder, const std::string& size) : folder_(folder) {
        fs::create_directories(folder);
        const std::string options = "size=" + size + ",mode=0700";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            error_ = std::strerror(errno);
    }
    // The destructor unmounts only a successful mount. MNT_DETACH detaches it even while it is
    // still busy.
    ~SmallFileSystem() {
        if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    // Copies are deleted because each copy would unmount the same folder again.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when mounted.
    const std::string& error() const { return error_; }

private:
    fs::path folder_;
    std::string error_;
};

// Writes to `file` until the file system has no room left.
void fillUp(const fs::path& file) {
    // The loop writes 4096-byte blocks and flushes after each one, so running out of space ends
    // the loop at that block rather than somewhere inside the stream's buffer. The filler stays on
    // disk until the test removes it.
    std::ofstream out(file, std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
}

std::vector<nlohmann::json> notificationsIn(const fs::path& record) {
    std::vector<nlohmann::json> found;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) found.push_back(nlohmann::json::parse(line));
    return found;
}

// The id appends n to a fixed 35-character prefix, so a single-digit n makes a 36-character UUID,
// for example entry(2) ends in ...000000000002. The time grows with n, so entry(3) is the newest.
TranscriptItem entry(int n) {
    return {"00000000-0000-4000-8000-00000000000" + std::to_string(n), wallTimeFromReferenceSeconds(787000000.5 + n),
            "dictation " + std::to_string(n), true};
}

TEST(HistoryFullDiskTest, TellsTheUserOnceAndSavesTheEntriesWhenSpaceReturns) {
    test::ensureQtApplication();
    test::TemporaryFolder folder;
    const AppDirectories directories = AppDirectories::under(folder.path());
    // The tmpfs is mounted one level above applicationSupport, so the history file and the filler
    // share the same 256k. folder is declared first and is destroyed last, so the unmount happens
    // before the temporary folder is removed.
    SmallFileSystem disk(directories.applicationSupport.parent_path(), "256k");
    if (!disk.error().empty()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root): " << disk.error();

    const fs::path record = folder / "notifications.jsonl";
    const std::string serverScript = (supportFolder / "notification_server.py").string();
    test::SpawnedProcess server({"/usr/bin/python3", serverScript, record.string()},
                                {.standardOutput = folder / "server.out"});
    ASSERT_TRUE(waitUntil([&] { return readWholeFile(folder / "server.out").value_or("") == "ready\n"; }, 10s))
        << "the notification server stand-in did not start";

    ManualMainQueue queue;
    DBusNotifications notifier;
    TranscriptHistoryService history(queue, directories, &notifier);
    // The queue is drained both before and after flush(), so that work the save posts back to the
    // queue, such as reporting a failure, also runs before the checks.
    const auto settle = [&] {
        queue.runUntilIdle();
        history.flush();
        queue.runUntilIdle();
    };
    history.addItem(entry(1));
    settle();
    ASSERT_FALSE(history.hasUnsavedChanges());

    const fs::path filler = directories.applicationSupport.parent_path() / "filler";
    // The filler uses up the last free space. The first entry was already saved while there was
    // still room.
    fillUp(filler);
    // The capture starts here, so it sees only the two failed saves, one for entry 2 and one for
    // entry 3.
    LogCapture log;
    history.addItem(entry(2));
    settle();
    history.addItem(entry(3));
    settle();
    EXPECT_TRUE(history.hasUnsavedChanges());
    const auto failures = log.linesStartingWith("TranscriptHistoryService: Failed to save history: ");
    // Two failed saves produce two log lines, but the notification checks below expect only one
    // notification.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("No space left on device"), std::string::npos) << failures[0];
    // The atomic writer never replaced the old file, so it still holds only entry(1).
    EXPECT_EQ(readWholeFile(history.historyFile()), encodeTranscriptItems({entry(1)})) << "the old file is untouched";

    ASSERT_TRUE(waitUntil([&] { return !notificationsIn(record).empty(); }, 10s)) << "no notification reached the bus";
    test::pumpQtEventsFor(300ms);  // room for a second one, which must not come
    const auto notifications = notificationsIn(record);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].at("app_name"), "Quonvera");
    EXPECT_EQ(notifications[0].at("summary"), "History not saved");
    const std::string body = notifications[0].at("body");
    EXPECT_TRUE(body.starts_with("Quonvera could not save your history: ")) << body;
    EXPECT_NE(body.find("No space left on device"), std::string::npos) << body;

    // Space returns; the periodic retry stores both unsaved entries without another change.
    fs::remove(filler);
    // Advancing the manual queue by the retry interval runs the retry without any addItem call.
    queue.advance(TranscriptHistoryService::kSaveRetryInterval);
    settle();
    EXPECT_FALSE(history.hasUnsavedChanges());
    // The saved file lists entries newest first, 3 then 2 then 1.
    EXPECT_EQ(readWholeFile(history.historyFile()), encodeTranscriptItems({entry(3), entry(2), entry(1)}));
    // A successful save adds no second notification.
    EXPECT_EQ(notificationsIn(record).size(), 1u);
}

}  // namespace
}  // namespace quonvera
