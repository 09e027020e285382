/*
 * Keeps the transcript history in memory and mirrors it to a private JSON file in the
 * application-support folder. Construction prepares the folder (moving a legacy folder into place
 * and tightening permissions) and then reads the file once; a file that cannot be read or decoded
 * is renamed aside so the next save does not overwrite it. Each change is posted through
 * `enqueue`, rebuilds the whole list, publishes it through `items` and hands the encoded list to
 * the background writer. The writer's outcome comes back on the main queue in `saveFinished`,
 * which clears or sets the unsaved flag and keeps at most one retry timer pending.
 */
#include "services/TranscriptHistoryService.h"

#include "core/AtomicFile.h"
#include "core/Log.h"
#include "core/MainQueue.h"
#include "core/StoredFileReader.h"
#include "models/TranscriptItemCoding.h"
#include "platform/DesktopNotifier.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <system_error>

namespace quonvera {
namespace fs = std::filesystem;

namespace {

// Owner-only access: 0700 for the folder and 0600 for the file, the same mode `saveHistory` passes
// to the writer.
constexpr fs::perms kPrivateFolder = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;

// A dangling link counts as existing because the link itself is examined, not its target; an error
// reading the entry counts as absent.
bool existsWithoutFollowing(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// "transcript_history.unreadable-20261211T114838Z.json", with "-2", "-3", ... added when a
// file of that name is already there.
fs::path unreadableFileName(const fs::path& file) {
    // The stamp is in UTC, and any "-N" suffix goes before the extension, so ".json" stays last;
    // the loop takes the first name with no entry there, links included.
    const std::time_t now = WallClock::to_time_t(WallClock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string stem = file.stem().string() + ".unreadable-" + stamp;
    fs::path candidate = file.parent_path() / (stem + file.extension().string());
    for (int suffix = 2; existsWithoutFollowing(candidate); ++suffix)
        candidate = file.parent_path() / (stem + "-" + std::to_string(suffix) + file.extension().string());
    return candidate;
}

}  // namespace

TranscriptHistoryService::TranscriptHistoryService(MainQueue& mainQueue, const AppDirectories& directories,
                                                   DesktopNotifier* notifier)
    : mainQueue_(mainQueue),
      notifier_(notifier),
      writer_("TranscriptHistoryService: Failed to save history",
              [this, alive = lifetime_.observer()](const fs::path&, std::optional<std::string> error) {
                  // On the writer's thread: the outcome is handled on the main queue.
                  mainQueue_.post([this, alive, error = std::move(error)] {
                      // The service may be destroyed between the write finishing and this block
                      // running, so the observer is checked first.
                      if (alive.isAlive()) saveFinished(error);
                  });
              }) {
    // `historyFile_` stays empty here, which `saveHistory` and `scheduleSaveRetry` test for.
    if (directories.applicationSupport.empty()) return;  // no folder: an in-memory history only
    prepareFolder(directories);
    historyFile_ = directories.applicationSupport / kFileName;
    loadHistory();
}

void TranscriptHistoryService::prepareFolder(const AppDirectories& directories) {
    const fs::path& folder = directories.applicationSupport;
    std::error_code ignored;
    // The legacy folder is moved only when the new one does not exist yet, so a current history is
    // never replaced; its parent is created first because a rename does not create missing
    // directories. If the rename fails, the next line makes an empty folder and the history starts
    // empty.
    if (!directories.legacyApplicationSupport.empty() && existsWithoutFollowing(directories.legacyApplicationSupport) &&
        !existsWithoutFollowing(folder)) {
        fs::create_directories(folder.parent_path(), ignored);
        fs::rename(directories.legacyApplicationSupport, folder, ignored);
    }
    fs::create_directories(folder, ignored);
    // Transcripts are private, also when the folder or file came from an older release.
    fs::permissions(folder, kPrivateFolder, fs::perm_options::replace, ignored);
    const fs::path file = folder / kFileName;
    // Permissions are set only on a regular file: on a symlink they would apply to whatever it
    // points at.
    if (fs::is_regular_file(fs::symlink_status(file, ignored)))
        fs::permissions(file, kPrivateFile, fs::perm_options::replace, ignored);
}

void TranscriptHistoryService::loadHistory() {
    // Temporary files left by an interrupted write are removed before reading.
    for (const auto& stale : removeStaleTemporaryFiles(historyFile_))
        logLine("TranscriptHistoryService: Removed the stale temporary file " + stale.string());
    auto contents = readStoredFile(historyFile_);
    std::string error;
    if (contents) {
        auto decoded = decodeTranscriptItems(contents.value());
        if (decoded) {
            items = std::move(decoded.value());
            return;
        }
        error = decoded.error();
    } else if (contents.error().missing) {
        return;  // no history yet (or a link to a history not written yet)
    } else {
        error = contents.error().text;
    }
    logLine("TranscriptHistoryService: Failed to load history: " + error);
    // Reached on a read or decode error; the in-memory list stays empty.
    moveUnreadableFileAside();
}

// The next change rewrites the history file, so an unreadable one is kept under another name
// for the user (or a later release) to recover from.
void TranscriptHistoryService::moveUnreadableFileAside() {
    const fs::path destination = unreadableFileName(historyFile_);
    std::error_code error;
    // If the rename fails, the unreadable file stays in place and the next save overwrites it.
    fs::rename(historyFile_, destination, error);
    if (error) {
        logLine("TranscriptHistoryService: Could not move the unreadable history file aside: " + error.message());
        return;
    }
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(destination, ignored)))
        fs::permissions(destination, kPrivateFile, fs::perm_options::replace, ignored);
    logLine("TranscriptHistoryService: Moved the unreadable history file to " + destination.string());
}

void TranscriptHistoryService::saveHistory() {
    // With no folder, the failure still goes through `saveFinished`, so the unsaved flag is set
    // and the user told once, but `scheduleSaveRetry` returns without starting a timer.
    if (historyFile_.empty()) {
        const std::string error = "no folder for application data";
        logLine("TranscriptHistoryService: Failed to save history: " + error);
        saveFinished(error);
        return;
    }
    writer_.write(historyFile_, encodeTranscriptItems(items.get()), 0600);
}

// Every save writes the whole list, so one that succeeds also stores whatever earlier failed
// saves left out.
void TranscriptHistoryService::saveFinished(const std::optional<std::string>& error) {
    if (!error) {
        if (hasUnsavedChanges_) logLine("TranscriptHistoryService: History saved again after an earlier failure");
        hasUnsavedChanges_ = false;
        if (saveRetryTimer_) saveRetryTimer_->invalidate();
        saveRetryTimer_.reset();
        return;
    }
    hasUnsavedChanges_ = true;
    // `userToldOfSaveFailure_` is never reset, so the notification appears at most once per run.
    if (!userToldOfSaveFailure_ && notifier_) {
        userToldOfSaveFailure_ = true;
        notifier_->notify("History not saved", "Quonvera could not save your history: " + *error);
    }
    scheduleSaveRetry();
}

void TranscriptHistoryService::scheduleSaveRetry() {
    // A valid timer means a retry is already pending; starting another would double the saves.
    if (historyFile_.empty() || (saveRetryTimer_ && saveRetryTimer_->isValid())) return;
    saveRetryTimer_ = mainQueue_.postAfter(kSaveRetryInterval, lifetime_.guard([this] {
        // Cleared before saving so that, if this save fails too, `scheduleSaveRetry` sees no
        // pending timer and arms the next one. The save is skipped when a later change has already
        // been stored.
        saveRetryTimer_.reset();
        if (hasUnsavedChanges_) saveHistory();
    }));
}

std::optional<TranscriptItem> TranscriptHistoryService::mostRecentItem() const {
    if (items.get().empty()) return std::nullopt;
    // The front is the newest item.
    return items.get().front();
}

void TranscriptHistoryService::enqueue(std::function<void(TranscriptHistoryService&)> change) {
    mainQueue_.post(lifetime_.guard([this, change = std::move(change)] { change(*this); }));
}

void TranscriptHistoryService::addItem(const TranscriptItem& item) {
    enqueue([item](TranscriptHistoryService& self) {
        std::vector<TranscriptItem> updated;
        // The new item goes first and existing ones follow until `kMaxItems`: with 100 stored
        // items, the new one plus the first 99 are kept and the oldest is dropped.
        updated.reserve(std::min(self.items.get().size() + 1, kMaxItems));
        updated.push_back(item);
        for (const auto& existing : self.items.get()) {
            if (updated.size() == kMaxItems) break;
            updated.push_back(existing);
        }
        self.items = std::move(updated);
        self.saveHistory();
    });
}

void TranscriptHistoryService::deleteItem(const TranscriptItem& item) {
    enqueue([id = item.id](TranscriptHistoryService& self) {
        std::vector<TranscriptItem> remaining;
        remaining.reserve(self.items.get().size());
        for (const auto& existing : self.items.get())
            if (existing.id != id) remaining.push_back(existing);
        self.items = std::move(remaining);
        self.saveHistory();
    });
}

void TranscriptHistoryService::clearAll() {
    enqueue([](TranscriptHistoryService& self) {
        // An empty list is written out rather than the file being removed.
        self.items = std::vector<TranscriptItem>{};
        self.saveHistory();
    });
}

}  // namespace quonvera
