/*
 * Checks the history service against a temporary folder, a hand-run main queue and a fake
 * notifier. Each test builds a service, which reads the history file at construction, queues
 * changes that apply only when the queue runs, and then inspects both the in-memory list and the
 * bytes on disk. The fixture helpers write raw files, run the queue around a flush, and list the
 * files moved aside. Further tests cover trimming, exact JSON output, rejected files, links,
 * permission bits, moving the older folder and retrying failed saves.
 */
#include "services/TranscriptHistoryService.h"

#include "core/AtomicFile.h"
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"
#include "models/TranscriptItemCoding.h"
#include "support/fakes/FakeDesktopNotifier.h"
#include "support/TemporaryFolder.h"
#include "support/CaseName.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quonvera {
namespace {

namespace fs = std::filesystem;
using test::TemporaryFolder;

// A fixed entry: the n-th id and a timestamp with a fraction.
TranscriptItem entry(int n, std::string text = "", bool succeeded = true) {
    // 24 fixed characters plus 12 zero-padded digits make 36, and the 37th byte holds the
    // terminator, so each id has a valid UUID shape.
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    if (text.empty()) text = "entry " + std::to_string(n);
    // The fixed fraction makes every timestamp non-integral, so a lossy round trip through the
    // file would show up in byte comparisons.
    return {id, wallTimeFromReferenceSeconds(787000000.0 + n + 0.123456), std::move(text), succeeded};
}

// Counts down, so entries(3, 1) is {3, 2, 1}, matching the service's newest-first order; a first
// below last gives an empty list.
std::vector<TranscriptItem> entries(int first, int last) {  // newest first: first..last
    std::vector<TranscriptItem> list;
    for (int n = first; n >= last; --n) list.push_back(entry(n));
    return list;
}

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    // A failed stat gives 0, which never equals the 0600 or 0700 the tests expect, so a missing
    // path fails the check instead of passing.
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

class TranscriptHistoryServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<TranscriptHistoryService> makeService() {
        // The service reads the history in its constructor, so anything a test writes to disk must
        // come before this call.
        return std::make_unique<TranscriptHistoryService>(queue, directories, &notifier);
    }
    fs::path historyFile() const { return directories.applicationSupport / "transcript_history.json"; }
    // Creates the folder first, so tests can seed a history in a folder that does not exist yet,
    // such as the older folder or a link target.
    void writeHistory(const std::string& contents, const fs::path& folder) {
        fs::create_directories(folder);
        std::ofstream(folder / "transcript_history.json", std::ios::binary) << contents;
    }
    void writeHistory(const std::string& contents) { writeHistory(contents, directories.applicationSupport); }
    // Runs the queued changes, waits until the file holds them and handles how the writes went.
    void settle(TranscriptHistoryService& service) {
        // The first run applies the queued changes and starts the write; the second runs what the
        // write posted back (logging, notices, retry timers), so tests see the full outcome.
        queue.runUntilIdle();
        service.flush();
        queue.runUntilIdle();
    }
    // A missing file reads as the marker text, so a comparison fails with a readable value instead
    // of an empty optional.
    std::string readHistory() const { return readWholeFile(historyFile()).value_or("<missing>"); }
    std::vector<fs::path> unreadableFiles() const {
        std::vector<fs::path> found;
        // Only direct children whose names carry the unreadable prefix count; other files in the
        // folder are ignored.
        for (const auto& file : fs::directory_iterator(directories.applicationSupport))
            if (file.path().filename().string().starts_with("transcript_history.unreadable-")) found.push_back(file.path());
        return found;
    }

    TemporaryFolder folder;
    // Derived from folder.path(), so it depends on folder being declared and constructed first.
    AppDirectories directories = AppDirectories::under(folder.path());
    // Nothing queued runs until a test drives this queue, which lets tests observe state before
    // and after each turn.
    ManualMainQueue queue;
    FakeDesktopNotifier notifier;
};

TEST_F(TranscriptHistoryServiceTest, ChangesWaitForTheMainQueueAndApplyInCallOrder) {
    auto service = makeService();
    service->addItem(entry(1));
    // addItem only queues the change, so the list seen in the same turn is still empty.
    EXPECT_TRUE(service->items.get().empty()) << "read in the same turn still shows the old list";
    EXPECT_FALSE(service->mostRecentItem());
    EXPECT_FALSE(fs::exists(historyFile())) << "nothing is written before the queued block runs";

    service->addItem(entry(2));
    // Applied in call order: [1], then [2, 1], then entry 1 removed gives [2], then [3, 2].
    service->deleteItem(entry(1));
    service->addItem(entry(3));
    settle(*service);
    EXPECT_EQ(service->items.get(), (std::vector<TranscriptItem>{entry(3), entry(2)}));
    EXPECT_EQ(service->mostRecentItem(), entry(3));
    EXPECT_EQ(readHistory(), encodeTranscriptItems({entry(3), entry(2)}));
}

TEST_F(TranscriptHistoryServiceTest, ObserversHearEachChangeOnTheQueue) {
    auto service = makeService();
    std::vector<std::size_t> sizes;
    auto subscription = service->items.subscribe([&](const auto& list) { sizes.push_back(list.size()); },
                                                 Delivery::skipCurrent);
    service->addItem(entry(1));
    service->addItem(entry(2));
    service->clearAll();
    EXPECT_TRUE(sizes.empty());
    settle(*service);
    // One delivery per change, in call order: 1 after the first add, 2 after the second, 0 after
    // clearAll.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 0}));
}

TEST_F(TranscriptHistoryServiceTest, The101stEntryPushesOutTheOldest) {
    writeHistory(encodeTranscriptItems(entries(100, 1)));
    auto service = makeService();
    ASSERT_EQ(service->items.get().size(), 100u);

    // 100 loaded plus this one makes 101, so the oldest, entry 1, is dropped and 101 down to 2
    // remain.
    service->addItem(entry(101));
    settle(*service);
    EXPECT_EQ(service->items.get(), entries(101, 2));
    const auto onDisk = nlohmann::json::parse(readHistory());
    EXPECT_EQ(onDisk.size(), 100u);
    EXPECT_EQ(onDisk.front()["text"], "entry 101");
    EXPECT_EQ(onDisk.back()["text"], "entry 2");
}

TEST_F(TranscriptHistoryServiceTest, AHandEditedFileOfMoreThan100LoadsWholeAndTrimsAtTheNextAddition) {
    writeHistory(encodeTranscriptItems(entries(120, 1)));
    auto service = makeService();
    // A file with more than 100 entries is loaded in full; the limit applies only when a change is
    // made.
    EXPECT_EQ(service->items.get(), entries(120, 1)) << "file order, no trimming at load";

    service->addItem(entry(121));
    settle(*service);
    // 121 entries after the addition are cut to the newest 100, which is 121 down to 22.
    EXPECT_EQ(service->items.get(), entries(121, 22));
    EXPECT_EQ(nlohmann::json::parse(readHistory()).size(), 100u);
}

TEST_F(TranscriptHistoryServiceTest, WritesCompactJsonWithMembersInOrderAndFractionalSeconds) {
    auto service = makeService();
    service->addItem({"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", wallTimeFromReferenceSeconds(787654321.123456),
                      "Say \"hi\"\n", false});
    settle(*service);
    // Fixes the exact bytes: no whitespace, members in the order id, timestamp, text,
    // insertionSucceeded, quotes and newline escaped, and all six fraction digits kept.
    EXPECT_EQ(readHistory(),
              R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","timestamp":787654321.123456,"text":"Say \"hi\"\n",)"
              R"("insertionSucceeded":false}])");
}

TEST_F(TranscriptHistoryServiceTest, ARoundTripKeepsIdsAndTimestampsByteForByte) {
    {
        // Scoped so this service is destroyed before the second one reads the file.
        auto first = makeService();
        // The modulus mixes successful and failed insertions: every third entry, starting at 0, is
        // false.
        for (int n = 0; n < 50; ++n) first->addItem(TranscriptItem::create("spoken " + std::to_string(n), n % 3 != 0));
        settle(*first);
    }
    const std::string written = readHistory();

    auto second = makeService();
    ASSERT_EQ(second->items.get().size(), 50u);
    // Replace the file with an equivalent but differently formatted one: only a rewrite brings
    // back the compact form, so this also shows that deleting an absent id rewrites the file.
    writeHistory(nlohmann::json::parse(written).dump(2));
    // No item has this id, yet the call still makes the service rewrite the whole list.
    second->deleteItem(entry(999));
    settle(*second);
    // The compact rewrite equals the first service's output exactly, so no id or timestamp changed
    // on the way through reading and writing.
    EXPECT_EQ(readHistory(), written);
    EXPECT_EQ(second->items.get().size(), 50u);
}

TEST_F(TranscriptHistoryServiceTest, KeepsEveryDigitOfStoredTimestamps) {
    // Timestamps at the full precision of a double, as another writer of this format keeps them.
    nlohmann::ordered_json file = nlohmann::ordered_json::array();
    for (int n = 0; n < 20; ++n)
        file.push_back({{"id", entry(n).id},
                        {"timestamp", 787000000.0 + n * 1234.567890123 + n / 7.0},
                        {"text", "t"},
                        {"insertionSucceeded", true}});
    writeHistory(file.dump());
    auto service = makeService();
    ASSERT_EQ(service->items.get().size(), 20u);
    service->deleteItem(entry(999));
    settle(*service);
    // The rewrite must match the library's own dump byte for byte, so the service has to print
    // each double with every digit the library prints.
    EXPECT_EQ(readHistory(), file.dump());
}

TEST_F(TranscriptHistoryServiceTest, ClearAllLeavesAnEmptyArray) {
    writeHistory(encodeTranscriptItems(entries(3, 1)));
    auto service = makeService();
    service->clearAll();
    settle(*service);
    EXPECT_TRUE(service->items.get().empty());
    // Clearing writes an empty array instead of deleting the file.
    EXPECT_EQ(readHistory(), "[]");
}

TEST_F(TranscriptHistoryServiceTest, ReadsFilesFromOtherEncoders) {
    // Members in another order, unknown members, escaped slash and surrogate pairs, an integer
    // timestamp and a negative one all have to be accepted.
    writeHistory(R"([
      {"text": "caf\u00e9 \"quoted\" back\\slash\nline \/ \ud83d\ude00", "extra": [1, {"x": null}],
       "insertionSucceeded": false, "timestamp": 787000000, "id": "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"},
      {"insertionSucceeded": true, "id": "11111111-2222-4333-8444-555555555555", "text": "Grüße, 日本語",
       "timestamp": -12.5, "unknown": "ignored"}
    ])");
    auto service = makeService();
    const auto& items = service->items.get();
    ASSERT_EQ(items.size(), 2u);
    // The file holds a lowercase id; the service keeps it in uppercase.
    EXPECT_EQ(items[0].id, "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
    EXPECT_EQ(items[0].text, "caf\u00e9 \"quoted\" back\\slash\nline / \U0001F600");
    EXPECT_EQ(items[0].timestamp, wallTimeFromReferenceSeconds(787000000.0));
    EXPECT_FALSE(items[0].insertionSucceeded);
    EXPECT_EQ(items[1].text, "Grüße, 日本語");
    EXPECT_EQ(items[1].timestamp, wallTimeFromReferenceSeconds(-12.5));
    EXPECT_TRUE(items[1].insertionSucceeded);
    // A file that loads fine is left in place.
    EXPECT_TRUE(unreadableFiles().empty());
}

// One rejected file: its raw contents and a substring the load failure log line must contain.
struct UnreadableCase {
    const char* name;
    std::string contents;
    const char* errorPart;
};

// Makes gtest show the case name instead of dumping the struct's bytes.
void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class UnreadableHistoryTest : public TranscriptHistoryServiceTest,
                              public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableHistoryTest, LoadsEmptyAndKeepsTheOldFileAside) {
    const auto& unreadable = GetParam();
    writeHistory(unreadable.contents);
    ::chmod(historyFile().c_str(), 0644);
    // Started before the service because the load, and so the failure log, happens in its
    // constructor.
    LogCapture log;
    auto service = makeService();

    EXPECT_TRUE(service->items.get().empty());
    const auto failures = log.linesStartingWith("TranscriptHistoryService: Failed to load history: ");
    // Each rejected file produces exactly one failure line.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(unreadable.errorPart), std::string::npos) << failures[0];

    const auto aside = unreadableFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(log.contains("TranscriptHistoryService: Moved the unreadable history file to " + aside[0].string()));
    // The moved-aside copy keeps the original bytes, so nothing is lost when the history is reset.
    EXPECT_EQ(readWholeFile(aside[0]), unreadable.contents);
    EXPECT_EQ(modeOf(aside[0]), 0600u);
    // The original path is left empty, so the next save starts a fresh file.
    EXPECT_FALSE(fs::exists(historyFile()));

    // The next change starts a new file; the old content stays where it was put.
    service->addItem(entry(7));
    settle(*service);
    EXPECT_EQ(readHistory(), encodeTranscriptItems({entry(7)}));
    EXPECT_EQ(readWholeFile(aside[0]), unreadable.contents);
}

std::string oneEntryWithout(const char* member) {
    auto good = nlohmann::json::parse(encodeTranscriptItems(entries(3, 1)));
    // Index 1 of [3, 2, 1] is the item whose text is "entry 2", so the "entry 1" expected in its
    // error message names the position, not the text.
    good[1].erase(member);
    return good.dump();
}

// Covers each missing member, wrong value types, a bad id, a non-array top level, a cut-off file
// and an empty file; the last two fail as parse errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableHistoryTest,
    ::testing::Values(
        UnreadableCase{"MissingInsertionSucceeded", oneEntryWithout("insertionSucceeded"),
                       "entry 1: missing member \"insertionSucceeded\""},
        UnreadableCase{"MissingId", oneEntryWithout("id"), "missing member \"id\""},
        UnreadableCase{"MissingTimestamp", oneEntryWithout("timestamp"), "missing member \"timestamp\""},
        UnreadableCase{"MissingText", oneEntryWithout("text"), "missing member \"text\""},
        UnreadableCase{"BooleanAsNumber",
                       R"([{"id":"11111111-2222-4333-8444-555555555555","timestamp":1,"text":"a","insertionSucceeded":1}])",
                       "\"insertionSucceeded\" is not a boolean"},
        UnreadableCase{"TimestampAsString",
                       R"([{"id":"11111111-2222-4333-8444-555555555555","timestamp":"1","text":"a","insertionSucceeded":true}])",
                       "\"timestamp\""},
        UnreadableCase{"IdNotAUuid", R"([{"id":"abc","timestamp":1,"text":"a","insertionSucceeded":true}])",
                       "\"id\" is not a UUID"},
        UnreadableCase{"NotAnArray", R"({"items":[]})", "not hold a JSON array"},
        UnreadableCase{"Truncated", R"([{"id":"11111111-2222-4333-8444-555555555555","timestamp":1,)", "parse error"},
        UnreadableCase{"Empty", "", "parse error"}),
    test::CaseName());

// make builds the odd object at the history path, and isTheOriginal checks that what was moved
// aside is that same object.
struct NotARegularFileCase {
    const char* name;
    std::function<void(const fs::path& file)> make;
    const char* errorPart;
    std::function<bool(const fs::path& aside)> isTheOriginal;
};

// A history path that is no regular file must neither hang the start nor be read without end.
TEST_F(TranscriptHistoryServiceTest, WhatIsNotAReadableRegularFileIsMovedAsideAtOnce) {
    const std::vector<NotARegularFileCase> cases = {
        {"FIFO", [](auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, " is not a regular file",
         [](auto& aside) { return fs::is_fifo(fs::symlink_status(aside)); }},
        {"link to /dev/zero", [](auto& file) { fs::create_symlink("/dev/zero", file); }, " is not a regular file",
         [](auto& aside) { return fs::is_symlink(aside) && fs::read_symlink(aside) == "/dev/zero"; }},
        {"folder", [](auto& file) { fs::create_directory(file); }, " is not a regular file",
         [](auto& aside) { return fs::is_directory(fs::symlink_status(aside)); }},
        {"larger than any real history",
         [](auto& file) {
             std::ofstream(file) << "[";
             // Extends the one-byte file to 200 * 1024 * 1024 = 209715200 bytes, so the service
             // must reject it by size without reading it.
             ASSERT_EQ(::truncate(file.c_str(), 200 * 1024 * 1024), 0);
         },
         " is larger than ", [](auto& aside) { return fs::file_size(aside) == 200u * 1024 * 1024; }},
    };
    for (const auto& notRegular : cases) {
        SCOPED_TRACE(notRegular.name);
        // Each case starts from an empty folder, so the single moved-aside entry found belongs to
        // this case.
        fs::remove_all(directories.applicationSupport);
        fs::create_directories(directories.applicationSupport);
        notRegular.make(historyFile());
        LogCapture log;
        auto service = makeService();
        EXPECT_TRUE(service->items.get().empty());
        // The log line names the path followed by the case's reason, and appears exactly once.
        EXPECT_EQ(log.linesStartingWith("TranscriptHistoryService: Failed to load history: " + historyFile().string() +
                                        notRegular.errorPart)
                      .size(),
                  1u);
        const auto aside = unreadableFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(notRegular.isTheOriginal(aside[0]));

        service->addItem(entry(1));
        settle(*service);
        // After the odd object is moved aside, the next save writes a plain regular file, not a
        // link or a FIFO.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(historyFile())));
        EXPECT_EQ(readHistory(), encodeTranscriptItems({entry(1)}));
    }
}

TEST_F(TranscriptHistoryServiceTest, ALinkedHistoryIsReadAndSavedThroughItsLink) {
    const fs::path dotfiles = folder / "dotfiles";
    writeHistory(encodeTranscriptItems(entries(2, 1)), dotfiles);
    fs::create_directories(directories.applicationSupport);
    // The history path is a link into another folder, and the service must follow it both when
    // reading and when saving.
    fs::create_symlink(dotfiles / "transcript_history.json", historyFile());

    auto service = makeService();
    EXPECT_EQ(service->items.get(), entries(2, 1));
    service->addItem(entry(3));
    settle(*service);
    // Saving replaces the target's contents but keeps the link itself in place.
    EXPECT_EQ(fs::read_symlink(historyFile()), dotfiles / "transcript_history.json");
    EXPECT_EQ(readWholeFile(dotfiles / "transcript_history.json"), encodeTranscriptItems(entries(3, 1)));
    // The target gets private permissions even though it lives outside the history folder.
    EXPECT_EQ(modeOf(dotfiles / "transcript_history.json"), 0600u);
    EXPECT_TRUE(unreadableFiles().empty());
}

TEST_F(TranscriptHistoryServiceTest, StaleTemporaryFilesOfAnInterruptedSaveAreRemovedAtStart) {
    writeHistory(encodeTranscriptItems({entry(1)}));
    // A dot-prefixed name built from the history file name, as left behind when a save stops
    // partway.
    const fs::path stale = directories.applicationSupport / ".transcript_history.json.Ab3dE9";
    std::ofstream(stale) << std::string(4096, '[');
    std::ofstream(directories.applicationSupport / "notes.txt") << "not ours";
    LogCapture log;
    auto service = makeService();
    EXPECT_EQ(service->items.get(), (std::vector<TranscriptItem>{entry(1)}));
    EXPECT_FALSE(fs::exists(stale));
    // Unrelated files in the folder survive the clean-up.
    EXPECT_TRUE(fs::exists(directories.applicationSupport / "notes.txt"));
    EXPECT_TRUE(log.contains("TranscriptHistoryService: Removed the stale temporary file " + stale.string()));
}

TEST_F(TranscriptHistoryServiceTest, ASecondUnreadableFileGetsItsOwnName) {
    writeHistory("not json");
    // The returned service is discarded at once; building it is enough to move the unreadable file
    // aside.
    makeService();
    writeHistory("still not json");
    makeService();
    const auto aside = unreadableFiles();
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents{*readWholeFile(aside[0]), *readWholeFile(aside[1])};
    // Sorted because the two moved-aside names give no order to rely on.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"not json", "still not json"}));
}

TEST_F(TranscriptHistoryServiceTest, AMissingFileIsAnEmptyHistoryWithoutALogLine) {
    LogCapture log;
    auto service = makeService();
    EXPECT_TRUE(service->items.get().empty());
    // A missing file is the normal first start, so nothing is logged.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(fs::exists(historyFile())) << "nothing is written at creation";
}

TEST_F(TranscriptHistoryServiceTest, MovesTheOldBremFolderOnceAndMakesItPrivate) {
    const std::string old = encodeTranscriptItems(entries(2, 1));
    writeHistory(old, directories.legacyApplicationSupport);
    std::ofstream(directories.legacyApplicationSupport / "other.txt") << "kept";
    ::chmod(directories.legacyApplicationSupport.c_str(), 0755);
    ::chmod((directories.legacyApplicationSupport / "transcript_history.json").c_str(), 0644);

    auto service = makeService();
    // The whole old folder is moved at construction, including files other than the history, and
    // the old path no longer exists.
    EXPECT_FALSE(fs::exists(directories.legacyApplicationSupport));
    EXPECT_EQ(service->items.get(), entries(2, 1));
    EXPECT_EQ(readHistory(), old);
    EXPECT_EQ(readWholeFile(directories.applicationSupport / "other.txt"), "kept");
    EXPECT_EQ(modeOf(directories.applicationSupport), 0700u);
    EXPECT_EQ(modeOf(historyFile()), 0600u);
}

TEST_F(TranscriptHistoryServiceTest, LeavesTheOldFolderAloneWhenTheNewOneExists) {
    writeHistory(encodeTranscriptItems(entries(2, 1)), directories.legacyApplicationSupport);
    writeHistory(encodeTranscriptItems({entry(9)}));
    auto service = makeService();
    EXPECT_EQ(service->items.get(), (std::vector<TranscriptItem>{entry(9)}));
    // When the new folder already holds a history, the old one is neither read nor moved.
    EXPECT_TRUE(fs::exists(directories.legacyApplicationSupport / "transcript_history.json"));
}

TEST_F(TranscriptHistoryServiceTest, KeepsTheFolderAndFilePrivate) {
    {
        auto fresh = makeService();
        fresh->addItem(entry(1));
        settle(*fresh);
        EXPECT_EQ(modeOf(directories.applicationSupport), 0700u);
        EXPECT_EQ(modeOf(historyFile()), 0600u);
    }
    // An older release left them readable by others.
    ::chmod(directories.applicationSupport.c_str(), 0755);
    ::chmod(historyFile().c_str(), 0644);
    auto service = makeService();
    EXPECT_EQ(modeOf(directories.applicationSupport), 0700u);
    EXPECT_EQ(modeOf(historyFile()), 0600u);
}

TEST_F(TranscriptHistoryServiceTest, AFailedWriteIsLoggedAndTheNextChangeWritesTheWholeList) {
    auto service = makeService();
    // Removed after construction, so the first save fails while the change still stays in memory.
    fs::remove_all(directories.applicationSupport);
    LogCapture log;
    service->addItem(entry(1));
    settle(*service);
    EXPECT_EQ(log.linesStartingWith("TranscriptHistoryService: Failed to save history: ").size(), 1u);
    EXPECT_EQ(service->items.get(), (std::vector<TranscriptItem>{entry(1)}));

    fs::create_directories(directories.applicationSupport);
    service->addItem(entry(2));
    settle(*service);
    // The next successful save writes the whole list, including the item whose first save failed.
    EXPECT_EQ(readHistory(), encodeTranscriptItems({entry(2), entry(1)}));
    EXPECT_FALSE(service->hasUnsavedChanges());
    // A successful save leaves no retry timer behind.
    EXPECT_EQ(queue.pendingTimerCount(), 0u) << "no retry once saved";
}

// A history folder that cannot be written, as on a read-only home. (A full disk is checked on
// a real small file system by the integration tests.)
TEST_F(TranscriptHistoryServiceTest, AFailedSaveTellsTheUserOnceAndIsRetriedUntilItSucceeds) {
    auto service = makeService();
    service->addItem(entry(1));
    settle(*service);
    fs::remove_all(directories.applicationSupport);
    // A regular file where the folder should be makes every save fail until it is replaced.
    std::ofstream(directories.applicationSupport.string()) << "a file where the folder was";
    LogCapture log;

    service->addItem(entry(2));
    settle(*service);
    EXPECT_TRUE(service->hasUnsavedChanges());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].first, "History not saved");
    // The notice carries a fixed title and a message starting with a fixed prefix followed by the
    // cause.
    EXPECT_TRUE(notifier.shown[0].second.starts_with("Quonvera could not save your history: cannot "))
        << notifier.shown[0].second;

    service->addItem(entry(3));
    settle(*service);
    // Waiting one retry interval makes the service try again by itself; together with the two
    // failed change saves that is the third logged failure.
    queue.advance(TranscriptHistoryService::kSaveRetryInterval);
    settle(*service);
    EXPECT_EQ(log.linesStartingWith("TranscriptHistoryService: Failed to save history: ").size(), 3u)
        << "every failure is logged";
    EXPECT_EQ(notifier.shown.size(), 1u) << "the user is told once per run";
    EXPECT_EQ(service->items.get(), entries(3, 1));

    // The space comes back; the next retry stores everything, without another change.
    fs::remove(directories.applicationSupport);
    fs::create_directories(directories.applicationSupport);
    // With the folder back, the timed retry writes all three items without any new change.
    queue.advance(TranscriptHistoryService::kSaveRetryInterval);
    settle(*service);
    EXPECT_EQ(readHistory(), encodeTranscriptItems(entries(3, 1)));
    EXPECT_FALSE(service->hasUnsavedChanges());
    EXPECT_TRUE(log.contains("TranscriptHistoryService: History saved again after an earlier failure"));
    EXPECT_EQ(queue.pendingTimerCount(), 0u) << "no retry once saved";

    // A later failure is logged and retried, but not announced again.
    fs::remove_all(directories.applicationSupport);
    service->addItem(entry(4));
    settle(*service);
    EXPECT_TRUE(service->hasUnsavedChanges());
    EXPECT_EQ(notifier.shown.size(), 1u);
}

TEST_F(TranscriptHistoryServiceTest, ChangesQueuedForADestroyedServiceDoNothing) {
    auto service = makeService();
    service->addItem(entry(1));
    service->clearAll();
    // The changes are still queued when the service goes away; running them afterwards must
    // neither crash nor write.
    service.reset();
    queue.runUntilIdle();
    EXPECT_FALSE(fs::exists(historyFile()));
}

TEST_F(TranscriptHistoryServiceTest, WithoutAnApplicationDataFolderTheHistoryStaysInMemory) {
    // An empty path means there is no folder to save to, which counts as a failure.
    directories.applicationSupport.clear();
    auto service = makeService();
    LogCapture log;
    service->addItem(entry(1));
    settle(*service);
    EXPECT_EQ(service->items.get().size(), 1u);
    EXPECT_EQ(log.linesStartingWith("TranscriptHistoryService: Failed to save history: ").size(), 1u);
    EXPECT_EQ(notifier.shown.size(), 1u);
    // One failure is logged and announced, but with no place to write no timer is set.
    EXPECT_EQ(queue.pendingTimerCount(), 0u) << "with nowhere to write, nothing is retried";
}

}  // namespace
}  // namespace quonvera
