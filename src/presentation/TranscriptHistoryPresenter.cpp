/*
 * Mirrors the history's published list into items_ with preformatted timestamps and derives the
 * visible rows by filtering items_ on the search text. Every change, whether from the history, the
 * search or the Clear All question, ends in changed(), which bumps a published counter whose
 * subscribers are the onChange callbacks. Copy, delete and clear look ids up in items_, the whole
 * history rather than just the visible rows, and hand the work to the clipboard or the history
 * service.
 */
#include "presentation/TranscriptHistoryPresenter.h"

#include "core/CaseInsensitiveSearch.h"
#include "dictation/contract/TranscriptHistoryServiceInterface.h"
#include "platform/Clipboard.h"

#include <algorithm>
#include <utility>

namespace quonvera {
namespace {

std::string countOfTranscripts(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " transcript" : " transcripts");
}

std::string clearAllQuestionFor(std::size_t count) { return "Clear all " + countOfTranscripts(count) + "?"; }

}  // namespace

TranscriptHistoryPresenter::TranscriptHistoryPresenter(TranscriptHistoryServiceInterface& history, Clipboard& clipboard,
                                                       TimestampFormat formatTimestamp)
    : history_(history), clipboard_(clipboard), formatTimestamp_(std::move(formatTimestamp)) {
    // The history notifies before it stores the new list, so the list comes from the notification.
    historySubscription_ = history_.publishedItems().subscribe(
        [this](const std::vector<TranscriptItem>& items) { historyChanged(items); });
}

Subscription TranscriptHistoryPresenter::onChange(std::function<void()> changed) const {
    // The counter's value is ignored; skipCurrent keeps a new subscriber from firing for the value
    // already there.
    return changeCount_.subscribe([changed = std::move(changed)](std::size_t) { changed(); }, Delivery::skipCurrent);
}

void TranscriptHistoryPresenter::setSearchText(std::string text) {
    // Setting the same text again sends no change.
    if (text == searchText_) return;
    searchText_ = std::move(text);
    refilter();
}

std::optional<TranscriptHistoryEmptyState> TranscriptHistoryPresenter::emptyState() const {
    if (!rows_.empty()) return std::nullopt;
    // An empty search means the history itself is empty; otherwise the search hid every entry.
    if (searchText_.empty()) return TranscriptHistoryEmptyState{kNoTranscriptsText, kNoTranscriptsSymbol};
    return TranscriptHistoryEmptyState{kNoMatchesText, kNoMatchesSymbol};
}

// Counts the filtered rows, so a search can show "2 transcripts" out of a larger history.
std::string TranscriptHistoryPresenter::footerText() const { return countOfTranscripts(rows_.size()); }


void TranscriptHistoryPresenter::copy(const std::string& id) {
    if (const TranscriptItem* item = itemWithId(id)) clipboard_.setText(item->text);
}

void TranscriptHistoryPresenter::remove(const std::string& id) {
    if (const TranscriptItem* item = itemWithId(id)) history_.deleteItem(*item);
}

void TranscriptHistoryPresenter::requestClearAll() {
    if (!offersClearAll()) return;
    // Counts items_ rather than rows_, because clearing also removes the entries a search hides.
    clearAllQuestion_ = clearAllQuestionFor(items_.size());
    changed();
}

void TranscriptHistoryPresenter::confirmClearAll() {
    if (!clearAllQuestion_) return;
    // The question is closed before clearAll, so a list the history publishes in response finds no
    // open question to recount.
    clearAllQuestion_.reset();
    history_.clearAll();
    changed();
}

void TranscriptHistoryPresenter::cancelClearAll() {
    if (!clearAllQuestion_) return;
    clearAllQuestion_.reset();
    changed();
}

void TranscriptHistoryPresenter::historyChanged(const std::vector<TranscriptItem>& items) {
    items_ = items;
    // Formatted once per change of the history, not at every keystroke of the search.
    timestamps_.clear();
    // timestamps_ stays index-aligned with items_, because refilter reads timestamps_[index] for
    // each item; without a formatter each entry is empty.
    timestamps_.reserve(items_.size());
    for (const TranscriptItem& item : items_)
        timestamps_.push_back(formatTimestamp_ ? formatTimestamp_(item.timestamp) : std::string());
    // An open question is recounted, for example from 3 to 4 after a new dictation, or withdrawn
    // once the history is empty.
    if (clearAllQuestion_) {
        if (items_.empty())
            clearAllQuestion_.reset();
        else
            clearAllQuestion_ = clearAllQuestionFor(items_.size());
    }
    refilter();
}

void TranscriptHistoryPresenter::refilter() {
    rows_.clear();
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const TranscriptItem& item = items_[index];
        if (!containsIgnoringCase(item.text, searchText_)) continue;
        TranscriptHistoryRow row;
        row.id = item.id;
        row.text = item.text;
        row.timestamp = timestamps_[index];
        // The mark and its tooltip appear only for an item whose insertion did not succeed.
        row.showsClipboardMark = !item.insertionSucceeded;
        if (row.showsClipboardMark) row.clipboardMarkTooltip = kClipboardMarkTooltip;
        rows_.push_back(std::move(row));
    }
    changed();
}

// The counter exists only to notify; adding one makes every change a new value.
void TranscriptHistoryPresenter::changed() { changeCount_.set(changeCount_.get() + 1); }

// Returns the first match as a pointer into items_, or null when the id is gone; the pointer is
// valid until items_ is next replaced.
const TranscriptItem* TranscriptHistoryPresenter::itemWithId(const std::string& id) const {
    const auto found = std::find_if(items_.begin(), items_.end(), [&id](const TranscriptItem& item) { return item.id == id; });
    return found == items_.end() ? nullptr : &*found;
}

}  // namespace quonvera
