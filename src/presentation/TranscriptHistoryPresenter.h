#pragma once

#include "core/Published.h"
#include "core/ReferenceDate.h"
#include "core/Subscription.h"
#include "models/TranscriptItem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quonvera {

class Clipboard;
class TranscriptHistoryServiceInterface;

// One row of the history list: the transcript on the first line (the widget shows at most two
// lines of it; copying always takes the whole text), the time it was made on the second, and a
// clipboard mark for a transcript that only reached the clipboard.
struct TranscriptHistoryRow {
    std::string id;
    std::string text;
    std::string timestamp;
    bool showsClipboardMark = false;
    std::string clipboardMarkTooltip;  // empty without the mark

    bool operator==(const TranscriptHistoryRow&) const = default;
};

// What the list area shows when no row is left to show.
struct TranscriptHistoryEmptyState {
    std::string text;
    std::string symbol;  // the name of the bundled image above the text

    bool operator==(const TranscriptHistoryEmptyState&) const = default;
};

// What the transcript history window shows and does, without the widgets: the rows that match
// the search text, the empty states, the footer, copying, deleting and clearing (after a
// question). One presenter lives for the whole run, so the search text survives closing and
// reopening the window. It follows the history as the history publishes its changes.
// Main thread only.
class TranscriptHistoryPresenter {
public:
    // Formats a transcript's time in the user's short date and time format.
    using TimestampFormat = std::function<std::string(WallTime)>;

    static constexpr const char* kWindowTitle = "Transcript History";
    static constexpr const char* kSearchPlaceholder = "Search transcripts...";
    static constexpr const char* kRowTooltip = "Click to copy to clipboard";
    static constexpr const char* kClipboardMarkTooltip = "Copied to clipboard (no text field focused)";
    static constexpr const char* kCopyAction = "Copy";
    static constexpr const char* kDeleteAction = "Delete";
    static constexpr const char* kClearAllAction = "Clear All";
    static constexpr const char* kNoTranscriptsText = "No transcripts yet";
    static constexpr const char* kNoMatchesText = "No matching transcripts";
    static constexpr const char* kNoTranscriptsSymbol = "text.bubble";
    static constexpr const char* kNoMatchesSymbol = "magnifyingglass";

    TranscriptHistoryPresenter(TranscriptHistoryServiceInterface& history, Clipboard& clipboard,
                               TimestampFormat formatTimestamp);
    TranscriptHistoryPresenter(const TranscriptHistoryPresenter&) = delete;
    TranscriptHistoryPresenter& operator=(const TranscriptHistoryPresenter&) = delete;

    // Everything below changes together; `changed` fires once after each change, whether the
    // history changed or the search text did. Nothing fires when subscribing.
    [[nodiscard]] Subscription onChange(std::function<void()> changed) const;

    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);
    // The button that empties the search field is shown only while there is something to empty.
    bool showsClearSearchButton() const { return !searchText_.empty(); }

    // The entries whose text contains the search text, case ignored, newest first.
    const std::vector<TranscriptHistoryRow>& rows() const { return rows_; }
    // Set only while no row is shown.
    std::optional<TranscriptHistoryEmptyState> emptyState() const;
    // "1 transcript", "0 transcripts": the number of rows shown.
    std::string footerText() const;

    // Offered whenever the history holds anything, whatever the search text shows.
    bool offersClearAll() const { return !items_.empty(); }
    // Clear All asks first: one click must not erase the whole history. The question counts the
    // whole history, because every entry goes, including those a search hides. While it is
    // open it follows the history: a dictation finished meanwhile raises the count, and an
    // emptied history withdraws the question.
    void requestClearAll();
    // "Clear all N transcripts?" while the question is open.
    const std::optional<std::string>& clearAllQuestion() const { return clearAllQuestion_; }
    // Asks the history to remove every entry; nothing happens unless the question is open.
    void confirmClearAll();
    void cancelClearAll();

    // Puts the whole text of the entry on the clipboard. An id no longer in the history does
    // nothing.
    void copy(const std::string& id);
    // Asks the history to remove the entry.
    void remove(const std::string& id);

private:
    void historyChanged(const std::vector<TranscriptItem>& items);
    void refilter();
    void changed();
    const TranscriptItem* itemWithId(const std::string& id) const;

    TranscriptHistoryServiceInterface& history_;
    Clipboard& clipboard_;
    TimestampFormat formatTimestamp_;
    std::string searchText_;
    std::vector<TranscriptItem> items_;
    std::vector<std::string> timestamps_;  // of items_, formatted
    std::vector<TranscriptHistoryRow> rows_;
    std::optional<std::string> clearAllQuestion_;
    Published<std::size_t> changeCount_{0};
    Subscription historySubscription_;
};

}  // namespace quonvera
