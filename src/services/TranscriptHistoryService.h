#pragma once

#include "core/BackgroundFileWriter.h"
#include "dictation/contract/TranscriptHistoryServiceInterface.h"
#include "core/Lifetime.h"
#include "core/MainQueue.h"
#include "core/Published.h"
#include "platform/AppDirectories.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quonvera {

class DesktopNotifier;
class MainQueue;
class Timer;

// The history of delivered transcripts, newest first, at most `kMaxItems` entries. The list is
// read from the history file once, at construction; afterwards the in-memory list is the truth
// and every change rewrites the whole file. Changes are queued on the main queue and applied
// there in the order they were requested. Main thread only.
//
// When the file cannot be written (a full disk, a read-only home), the list stays whole in
// memory, the user is told once per run through `notifier`, and the save is tried again every
// `kSaveRetryInterval` and with every change until it succeeds.
class TranscriptHistoryService final : public TranscriptHistoryServiceInterface {
public:
    static constexpr std::size_t kMaxItems = 100;
    static constexpr const char* kFileName = "transcript_history.json";
    static constexpr Duration kSaveRetryInterval = std::chrono::seconds(60);

    TranscriptHistoryService(MainQueue& mainQueue, const AppDirectories& directories,
                             DesktopNotifier* notifier = nullptr);
    TranscriptHistoryService(const TranscriptHistoryService&) = delete;
    TranscriptHistoryService& operator=(const TranscriptHistoryService&) = delete;

    // The history, newest first. Observers hear of each change before it is stored.
    Published<std::vector<TranscriptItem>> items;

    std::optional<TranscriptItem> mostRecentItem() const;
    const std::filesystem::path& historyFile() const { return historyFile_; }
    // The file is rewritten on a background writer; this waits until it holds every change.
    void flush() { writer_.flush(); }
    // The last save failed: the file lacks changes that only the in-memory list holds.
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }

    const Published<std::vector<TranscriptItem>>& publishedItems() const override { return items; }
    void addItem(const TranscriptItem& item) override;
    // Removes every entry with the item's id; the file is rewritten even when none matched.
    void deleteItem(const TranscriptItem& item) override;
    void clearAll() override;

private:
    void prepareFolder(const AppDirectories& directories);
    void loadHistory();
    void moveUnreadableFileAside();
    void saveHistory();
    void saveFinished(const std::optional<std::string>& error);
    void scheduleSaveRetry();
    // Posts `change` to run on the main queue only while this service still exists.
    void enqueue(std::function<void(TranscriptHistoryService&)> change);

    MainQueue& mainQueue_;
    std::filesystem::path historyFile_;
    DesktopNotifier* notifier_;
    bool hasUnsavedChanges_ = false;
    bool userToldOfSaveFailure_ = false;
    std::shared_ptr<Timer> saveRetryTimer_;
    Lifetime lifetime_;
    BackgroundFileWriter writer_;
};

}  // namespace quonvera
