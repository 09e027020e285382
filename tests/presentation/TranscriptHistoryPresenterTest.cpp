/*
 * Drives the transcript history window's presenter against a real history service that keeps its
 * files in a temporary folder and applies changes on a manually run main queue. Entries come from
 * `entry`, which gives fixed ids and times one minute apart, and `minutesFormat` turns each time
 * back into its minute number so rows show which entry they hold. The tests cover filtering, empty
 * states, the footer count, copying to an in-memory clipboard, deletion, and the confirm-or-cancel
 * flow of Clear All. Changes made through the history reach the presenter only after
 * `queue.runUntilIdle()` runs, so most tests call it before they check anything.
 */
#include "presentation/TranscriptHistoryPresenter.h"

#include "services/TranscriptHistoryService.h"
#include "support/CaseName.h"
#include "support/TemporaryFolder.h"
#include "support/fakes/InMemoryClipboard.h"
#include "support/fakes/ManualMainQueue.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quonvera {
namespace {

using test::TemporaryFolder;

// A fixed entry: the n-th id, made n minutes after a fixed moment.
TranscriptItem entry(int n, std::string text, bool insertionSucceeded = true) {
    // 24 fixed characters plus 12 zero-padded digits make the 36-character id, and the 37th byte
    // holds the terminator; entry 2 ends in "000000000002".
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    // Entry n is stamped 787000000 + 60·n seconds after the reference date, so entry 3 falls at
    // 787000180.
    return {id, wallTimeFromReferenceSeconds(787000000.0 + 60.0 * n), std::move(text), insertionSucceeded};
}

// The formatter the window supplies: here the minutes since the fixed moment, so each row's
// second line shows which entry's time it was given.
std::string minutesFormat(WallTime time) {
    // For entry 3 this gives (787000180 − 787000000) / 60 = 3, so the row reads "minute 3"; the
    // cast drops any fraction.
    return "minute " + std::to_string(static_cast<int>((secondsSinceReferenceDate(time) - 787000000.0) / 60.0));
}

// The presenter over the real history (on the virtual main queue, files in a temporary folder).
class TranscriptHistoryPresenterTest : public ::testing::Test {
protected:
    // Adds entries oldest first, so the history lists them newest first.
    void addToHistory(const std::vector<TranscriptItem>& oldestFirst) {
        for (const auto& item : oldestFirst) history.addItem(item);
        // The history applies additions on the main queue, so the rows stay unchanged until the
        // queue runs.
        queue.runUntilIdle();
    }
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> texts;
        for (const auto& row : presenter.rows()) texts.push_back(row.text);
        return texts;
    }

    TemporaryFolder folder;
    ManualMainQueue queue;
    TranscriptHistoryService history{queue, AppDirectories::under(folder.path())};
    InMemoryClipboard clipboard;
    // Members are built in declaration order, so the folder and queue must come before the
    // history, and the history and clipboard before the presenter.
    TranscriptHistoryPresenter presenter{history, clipboard, minutesFormat};
};

TEST_F(TranscriptHistoryPresenterTest, AnEmptyHistorySaysSoAndOffersNothingToClear) {
    EXPECT_TRUE(presenter.rows().empty());
    // With nothing stored and no search text, the presenter shows the "No transcripts yet" state
    // rather than the no-match state.
    EXPECT_EQ(presenter.emptyState(), (TranscriptHistoryEmptyState{"No transcripts yet", "text.bubble"}));
    EXPECT_EQ(presenter.footerText(), "0 transcripts");
    EXPECT_FALSE(presenter.offersClearAll());
    EXPECT_FALSE(presenter.showsClearSearchButton());
}

// One filter scenario: the search text, the row texts expected newest first, the footer, and the
// empty state, which is set only when nothing matches.
struct FilterCase {
    std::string name;
    std::string searchText;
    std::vector<std::string> rowTexts;
    std::string footer;
    std::optional<TranscriptHistoryEmptyState> emptyState;
};

class TranscriptHistoryFilterTest : public TranscriptHistoryPresenterTest,
                                    public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TranscriptHistoryFilterTest, ShowsTheEntriesThatContainTheSearchTextNewestFirst) {
    // Entries are added oldest first, so with no search the rows come back in the order 4, 3, 2,
    // 1.
    addToHistory({entry(1, "Say hello to Anna"), entry(2, "Viele GR\xC3\x9C" "SSE aus Berlin"),
                  entry(3, "HELLO WORLD"), entry(4, "buy milk")});
    const FilterCase& c = GetParam();
    presenter.setSearchText(c.searchText);

    EXPECT_EQ(rowTexts(), c.rowTexts);
    EXPECT_EQ(presenter.footerText(), c.footer);
    EXPECT_EQ(presenter.emptyState(), c.emptyState);
    EXPECT_EQ(presenter.showsClearSearchButton(), !c.searchText.empty());
    // Clear All depends on the whole history not being empty, not on how many rows the filter
    // leaves.
    EXPECT_TRUE(presenter.offersClearAll()) << "Clear All is offered whatever the filter shows";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptHistoryFilterTest,
    testing::Values(
        FilterCase{"no_search_shows_all", "",
                   {"buy milk", "HELLO WORLD", "Viele GR\xC3\x9C" "SSE aus Berlin", "Say hello to Anna"}, "4 transcripts",
                   std::nullopt},
        FilterCase{"lower_case_finds_capitalised", "hello", {"HELLO WORLD", "Say hello to Anna"}, "2 transcripts",
                   std::nullopt},
        FilterCase{"one_match_is_singular", "MILK", {"buy milk"}, "1 transcript", std::nullopt},
        FilterCase{"sharp_s_finds_double_s", "gr\xC3\xBC\xC3\x9F" "e", {"Viele GR\xC3\x9C" "SSE aus Berlin"}, "1 transcript",
                   std::nullopt},
        FilterCase{"no_match", "bread", {}, "0 transcripts",
                   TranscriptHistoryEmptyState{"No matching transcripts", "magnifyingglass"}}),
    test::CaseName());

TEST_F(TranscriptHistoryPresenterTest, RowsShowTheFormattedTimeAndMarkTranscriptsLeftOnTheClipboard) {
    addToHistory({entry(1, "inserted", true), entry(2, "only on the clipboard", false)});

    ASSERT_EQ(presenter.rows().size(), 2u);
    // Entry 2 is newer, so it comes first; its failed insertion sets the flag and adds the
    // clipboard note, while the inserted entry gets an empty note.
    EXPECT_EQ(presenter.rows()[0], (TranscriptHistoryRow{entry(2, "").id, "only on the clipboard", "minute 2", true,
                                                         "Copied to clipboard (no text field focused)"}));
    EXPECT_EQ(presenter.rows()[1], (TranscriptHistoryRow{entry(1, "").id, "inserted", "minute 1", false, ""}));
}

TEST_F(TranscriptHistoryPresenterTest, FollowsTheHistoryAndKeepsTheSearchText) {
    int changes = 0;
    // The subscription must stay alive for the callback to keep firing, so it is held for the
    // whole test.
    const Subscription subscription = presenter.onChange([&] { ++changes; });
    presenter.setSearchText("note");
    // Setting the search text notifies listeners at once, without waiting for the queue.
    EXPECT_EQ(changes, 1);

    history.addItem(entry(1, "A note to self"));
    history.addItem(entry(2, "something else"));
    EXPECT_TRUE(presenter.rows().empty()) << "changes reach the list when the history applies them";
    queue.runUntilIdle();

    EXPECT_EQ(rowTexts(), std::vector<std::string>{"A note to self"});
    EXPECT_EQ(presenter.searchText(), "note");
    // Across the two additions the count rises from 1 to 3, and the search text set earlier is
    // still in force.
    EXPECT_EQ(changes, 3);

    history.clearAll();
    queue.runUntilIdle();
    EXPECT_EQ(presenter.emptyState(), (TranscriptHistoryEmptyState{"No matching transcripts", "magnifyingglass"}));
    // The search text "note" is still set, so the emptied history shows the no-match state rather
    // than "No transcripts yet".
    EXPECT_FALSE(presenter.offersClearAll());
}

TEST_F(TranscriptHistoryPresenterTest, CopyPutsTheWholeTextOnTheClipboard) {
    const std::string longText = "First line of a long dictation\nsecond line\nthird line, which the row does not show";
    addToHistory({entry(1, longText), entry(2, "short")});

    // Copying looks the entry up by id and puts its full text on the clipboard, including lines
    // the row does not show.
    presenter.copy(entry(1, "").id);
    EXPECT_EQ(clipboard.contents, longText);

    // This id belongs to no stored entry, so the clipboard's write count stays at the one write
    // made above.
    presenter.copy("00000000-0000-4000-8000-999999999999");
    EXPECT_EQ(clipboard.writeCount, 1) << "an entry that is gone copies nothing";
}

TEST_F(TranscriptHistoryPresenterTest, DeleteRemovesOnlyThatEntry) {
    addToHistory({entry(1, "keep"), entry(2, "remove me"), entry(3, "keep too")});

    presenter.remove(entry(2, "").id);
    // Removal goes through the history, so the list changes only after the queue runs.
    queue.runUntilIdle();

    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"keep too", "keep"}));
    EXPECT_EQ(presenter.footerText(), "2 transcripts");
}

TEST_F(TranscriptHistoryPresenterTest, ClearAllUnderAFilterAsksForTheWholeHistoryAndClearsItOnlyWhenConfirmed) {
    addToHistory({entry(1, "alpha"), entry(2, "beta"), entry(3, "gamma")});
    presenter.setSearchText("beta");
    ASSERT_EQ(presenter.footerText(), "1 transcript");

    presenter.requestClearAll();
    // The question counts all 3 stored entries, even though the filter shows only 1.
    EXPECT_EQ(presenter.clearAllQuestion(), "Clear all 3 transcripts?");
    queue.runUntilIdle();
    EXPECT_EQ(history.items.get().size(), 3u) << "asking erases nothing";

    presenter.cancelClearAll();
    EXPECT_EQ(presenter.clearAllQuestion(), std::nullopt);
    // Confirming with no question open does nothing, so a cancel followed by a confirm leaves the
    // history intact.
    presenter.confirmClearAll();
    queue.runUntilIdle();
    EXPECT_EQ(history.items.get().size(), 3u) << "a cancelled question cannot be confirmed";

    presenter.requestClearAll();
    presenter.confirmClearAll();
    queue.runUntilIdle();
    EXPECT_TRUE(history.items.get().empty());
    // Confirming both clears the history and closes the question.
    EXPECT_EQ(presenter.clearAllQuestion(), std::nullopt);
    EXPECT_EQ(presenter.footerText(), "0 transcripts");
}

TEST_F(TranscriptHistoryPresenterTest, AnOpenClearAllQuestionFollowsTheHistory) {
    addToHistory({entry(1, "alone")});
    presenter.requestClearAll();
    EXPECT_EQ(presenter.clearAllQuestion(), "Clear all 1 transcript?");

    addToHistory({entry(2, "finished while the question was open")});
    // The open question's count is rebuilt when the history changes, here rising from 1 to 2.
    EXPECT_EQ(presenter.clearAllQuestion(), "Clear all 2 transcripts?");

    history.clearAll();
    queue.runUntilIdle();
    EXPECT_EQ(presenter.clearAllQuestion(), std::nullopt) << "nothing left to ask about";
    // With the history empty, a new request opens no question, matching `offersClearAll` being
    // false.
    presenter.requestClearAll();
    EXPECT_EQ(presenter.clearAllQuestion(), std::nullopt) << "an empty history offers no Clear All";
}

}  // namespace
}  // namespace quonvera
