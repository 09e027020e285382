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

}  // namespace

TranscriptHistoryPresenter::TranscriptHistoryPresenter(TranscriptHistoryServiceInterface& history, Clipboard& clipboard,
                                                       TimestampFormat formatTimestamp)
    : history_(history), clipboard_(clipboard), formatTimestamp_(std::move(formatTimestamp)) {
    // The history notifies before it stores the new list, so the list comes from the notification.
    historySubscription_ = history_.publishedItems().subscribe(
        [this](const std::vector<TranscriptItem>& items) { historyChanged(items); });
}

Subscription TranscriptHistoryPresenter::onChange(std::function<void()> changed) const {
    return changeCount_.subscribe([changed = std::move(changed)](std::size_t) { changed(); }, Delivery::skipCurrent);
}

void TranscriptHistoryPresenter::setSearchText(std::string text) {
    if (text == searchText_) return;
    searchText_ = std::move(text);
    refilter();
}

std::optional<TranscriptHistoryEmptyState> TranscriptHistoryPresenter::emptyState() const {
    if (!rows_.empty()) return std::nullopt;
    if (searchText_.empty()) return TranscriptHistoryEmptyState{kNoTranscriptsText, kNoTranscriptsSymbol};
    return TranscriptHistoryEmptyState{kNoMatchesText, kNoMatchesSymbol};
}

std::string TranscriptHistoryPresenter::footerText() const { return countOfTranscripts(rows_.size()); }

std::string TranscriptHistoryPresenter::clearAllQuestion() const {
    return "Clear all " + countOfTranscripts(items_.size()) + "?";
}

void TranscriptHistoryPresenter::copy(const std::string& id) {
    if (const TranscriptItem* item = itemWithId(id)) clipboard_.setText(item->text);
}

void TranscriptHistoryPresenter::remove(const std::string& id) {
    if (const TranscriptItem* item = itemWithId(id)) history_.deleteItem(*item);
}

void TranscriptHistoryPresenter::clearAll() { history_.clearAll(); }

void TranscriptHistoryPresenter::historyChanged(const std::vector<TranscriptItem>& items) {
    items_ = items;
    refilter();
}

void TranscriptHistoryPresenter::refilter() {
    rows_.clear();
    for (const TranscriptItem& item : items_) {
        if (!containsIgnoringCase(item.text, searchText_)) continue;
        TranscriptHistoryRow row;
        row.id = item.id;
        row.text = item.text;
        row.timestamp = formatTimestamp_ ? formatTimestamp_(item.timestamp) : std::string();
        row.showsClipboardMark = !item.insertionSucceeded;
        if (row.showsClipboardMark) row.clipboardMarkTooltip = kClipboardMarkTooltip;
        rows_.push_back(std::move(row));
    }
    changeCount_.set(changeCount_.get() + 1);
}

const TranscriptItem* TranscriptHistoryPresenter::itemWithId(const std::string& id) const {
    const auto found = std::find_if(items_.begin(), items_.end(), [&id](const TranscriptItem& item) { return item.id == id; });
    return found == items_.end() ? nullptr : &*found;
}

}  // namespace quonvera
