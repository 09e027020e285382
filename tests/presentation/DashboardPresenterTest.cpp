/*
 * Tests the dashboard's presentation logic: the symbol, tint and texts chosen for each app state,
 * the microphone name, the relative-time wording, and a DashboardPresenter built over published
 * sources that the fixture owns. The fixture also holds a movable `now` and a manual queue. Tests
 * change state, history, devices, settings or time and then read the presenter back. Its periodic
 * refresh only runs when a test advances that queue by hand.
 */
#include "presentation/DashboardPresenter.h"

#include "presentation/RelativeTime.h"
#include "support/fakes/InMemoryClipboard.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "support/fakes/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

TEST(DashboardStatusTest, EachStateHasItsSymbolTintAndTexts) {
    struct Case {
        AppState state;
        DashboardStatus status;
    };
    // An error with an empty message still keeps the "Error: " prefix, trailing space included.
    const std::vector<Case> cases = {
        {AppState::idle(), {"checkmark.circle.fill", StatusTint::green, "Ready", "Hold Right Ctrl to start recording"}},
        {AppState::recording(), {"record.circle.fill", StatusTint::red, "Recording...", "Release keys when done speaking"}},
        {AppState::transcribing(), {"text.bubble.fill", StatusTint::blue, "Transcribing...", "Processing your audio..."}},
        {AppState::streamingTranscription(),
         {"waveform", StatusTint::purple, "Streaming...", "Speaking... Press Esc to cancel"}},
        {AppState::downloadingModel(),
         {"arrow.down.circle.fill", StatusTint::orange, "Downloading Model...", "Cloud transcription available while downloading"}},
        {AppState::cancelled(), {"xmark.circle.fill", StatusTint::gray, "Cancelled", "Click Undo to transcribe anyway"}},
        {AppState::error("No microphone"),
         {"exclamationmark.triangle.fill", StatusTint::orange, "Error: No microphone", "Will reset automatically"}},
        {AppState::error(""), {"exclamationmark.triangle.fill", StatusTint::orange, "Error: ", "Will reset automatically"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.state));
        EXPECT_EQ(dashboardStatusFor(c.state, "Right Ctrl", std::nullopt), c.status);
    }
    // Without a listening hotkey, idle is not "Ready"; busy states are shown as they are.
    EXPECT_EQ(dashboardStatusFor(AppState::idle(), "Right Ctrl", "This is a Wayland session."),
              (DashboardStatus{"exclamationmark.triangle.fill", StatusTint::orange, "Hotkey Unavailable",
                               "This is a Wayland session."}));
    EXPECT_EQ(dashboardStatusFor(AppState::transcribing(), "Right Ctrl", "This is a Wayland session.").title,
              "Transcribing...");
}

TEST(DashboardStatusTest, MicrophoneNameFallsBackToTheSystemDefault) {
    const std::vector<AudioDevice> devices = {{1, "usb-mic", "USB Microphone"}, {2, "dock", "Dock & Headset"}};
    // Having no selection, an id missing from the list, or an empty list all fall back to "System
    // Default"; only an id found in the list yields its display name.
    EXPECT_EQ(microphoneNameFor(std::nullopt, devices), "System Default");
    EXPECT_EQ(microphoneNameFor("dock", devices), "Dock & Headset");
    EXPECT_EQ(microphoneNameFor("unplugged", devices), "System Default");
    EXPECT_EQ(microphoneNameFor("usb-mic", {}), "System Default");
}

TEST(RelativeTimeTest, WordsForEachDistance) {
    // A fixed wall time keeps the wording independent of the real clock.
    const WallTime now = WallClock::from_time_t(1'800'000'000);
    // Each duration is subtracted from now. A future time (-30 s) and anything under 60 s read
    // "Just now". 24*14 hours is 14 days and reads "2 weeks ago", 24*60 hours is 60 days and reads
    // "2 months ago", and 24*800 hours reads "2 years ago".
    const std::vector<std::pair<WallClock::duration, std::string>> cases = {
        {seconds(-30), "Just now"},    {seconds(0), "Just now"},       {seconds(59), "Just now"},
        {seconds(60), "1 minute ago"}, {minutes(59), "59 minutes ago"}, {minutes(60), "1 hour ago"},
        {std::chrono::hours(23), "23 hours ago"}, {std::chrono::hours(24), "1 day ago"},
        {std::chrono::hours(24 * 6), "6 days ago"}, {std::chrono::hours(24 * 14), "2 weeks ago"},
        {std::chrono::hours(24 * 60), "2 months ago"}, {std::chrono::hours(24 * 800), "2 years ago"},
    };
    for (const auto& [ago, text] : cases) EXPECT_EQ(relativeTimeText(now - ago, now), text) << text;
}

class DashboardPresenterTest : public ::testing::Test {
protected:
    // The presenter refers to the fixture's members and to lambdas that capture `this`, so it must
    // be destroyed before the fixture. The clock lambda returns `now`, so tests move time by
    // editing it, and the problem lambda counts how often the presenter asks.
    std::unique_ptr<DashboardPresenter> makePresenter() {
        auto presenter = std::make_unique<DashboardPresenter>(DashboardSources{
            queue, appState, hotkeyListening, settings, history, devices, clipboard, [this] { return now; },
            [this] {
                ++problemQueries;
                return keyboardProblem;
            },
            "Right Ctrl"});
        presenter->setOnChange([this] { ++changes; });
        return presenter;
    }

    // `count` transcripts, one a minute, the newest first and made just now.
    void fillHistory(int count) {
        std::vector<TranscriptItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back({"ID-" + std::to_string(i), now - minutes(i), "transcript " + std::to_string(i), true});
        // Assigning the whole vector to the published history is what notifies the presenter.
        history = items;
    }

    ManualMainQueue queue;
    Published<AppState> appState{AppState::idle()};
    Published<bool> hotkeyListening{true};
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    Published<std::vector<TranscriptItem>> history{std::vector<TranscriptItem>{}};
    Published<std::vector<AudioDevice>> devices{std::vector<AudioDevice>{{1, "usb-mic", "USB Microphone"}}};
    InMemoryClipboard clipboard;
    WallTime now = WallClock::from_time_t(1'800'000'000);
    std::optional<std::string> keyboardProblem;
    int problemQueries = 0;
    int changes = 0;
};

TEST_F(DashboardPresenterTest, RecentRowsAndDividers) {
    struct Case {
        int historySize;
        std::size_t rows;
        std::size_t dividers;
    };
    auto presenter = makePresenter();
    // One presenter sees each history size in turn. At most five rows are shown (8 items give 5),
    // and a divider follows every row but the last. The final empty case checks that the rows
    // clear again when history shrinks.
    for (const Case c : {Case{0, 0, 0}, Case{3, 3, 2}, Case{8, 5, 4}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.historySize);
        fillHistory(c.historySize);
        ASSERT_EQ(presenter->recentRows().size(), c.rows);
        std::size_t dividers = 0;
        for (std::size_t i = 0; i < c.rows; ++i) dividers += presenter->showsDividerAfter(i) ? 1 : 0;
        EXPECT_EQ(dividers, c.dividers);
        EXPECT_EQ(presenter->canCopyLast(), c.historySize > 0);
        if (c.rows > 0) {
            EXPECT_EQ(presenter->recentRows().front(), (RecentTranscriptRow{"ID-0", "transcript 0", "Just now"}));
            EXPECT_EQ(presenter->recentRows().back().id, "ID-" + std::to_string(c.rows - 1));
        }
    }
    EXPECT_EQ(presenter->emptyHistoryHint(), "Hold Right Ctrl to record");
}

TEST_F(DashboardPresenterTest, RelativeTimesRefreshOnlyWhileVisible) {
    fillHistory(2);
    auto presenter = makePresenter();
    EXPECT_FALSE(presenter->isRefreshing());
    // No refresh timer is scheduled until the dashboard is shown.
    EXPECT_EQ(queue.pendingTimerCount(), 0u);

    presenter->setVisible(true);
    EXPECT_EQ(queue.pendingTimerCount(), 1u);
    now += minutes(2);
    // One refresh interval fires the timer. With `now` moved 2 minutes, the row stamped at the old
    // `now` reads 2 minutes and the one a minute older reads 3.
    queue.advance(DashboardPresenter::kRelativeTimeRefreshInterval);
    EXPECT_EQ(presenter->recentRows()[0].relativeTime, "2 minutes ago");
    EXPECT_EQ(presenter->recentRows()[1].relativeTime, "3 minutes ago");

    presenter->setVisible(false);
    // Hiding cancels the pending timer, so advancing the queue ten minutes refreshes nothing.
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
    now += minutes(10);
    queue.advance(minutes(10));
    EXPECT_EQ(presenter->recentRows()[0].relativeTime, "2 minutes ago") << "no refresh while hidden";

    presenter->setVisible(true);
    // Showing again recomputes at once without waiting for the timer: 2 + 10 minutes gives "12
    // minutes ago".
    EXPECT_EQ(presenter->recentRows()[0].relativeTime, "12 minutes ago") << "brought up to date when shown";
    // Destroying a visible presenter must leave no timer behind on the queue.
    presenter.reset();
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
}

TEST_F(DashboardPresenterTest, CopiesTheNewestOrARowsTextWithoutPasting) {
    auto presenter = makePresenter();
    // With empty history, copyLast writes nothing to the clipboard.
    presenter->copyLast();
    EXPECT_EQ(clipboard.writeCount, 0) << "nothing to copy";
    fillHistory(3);
    presenter->copyLast();
    EXPECT_EQ(clipboard.contents, "transcript 0");
    presenter->copy("ID-2");
    EXPECT_EQ(clipboard.contents, "transcript 2");
    // An id that is not in history is ignored, so only the two earlier copies count as writes.
    presenter->copy("GONE");
    EXPECT_EQ(clipboard.writeCount, 2);
}

TEST_F(DashboardPresenterTest, FollowsStateMicrophoneAndHotkeyAsDelivered) {
    auto presenter = makePresenter();
    EXPECT_EQ(presenter->microphoneName(), "System Default");
    // Assigning the setting notifies the presenter, and the id is looked up in the current device
    // list.
    settings->selectedMicrophoneID = "usb-mic";
    EXPECT_EQ(presenter->microphoneName(), "USB Microphone");
    // When the chosen device disappears the name falls back, but the stored id is not cleared.
    devices = std::vector<AudioDevice>{};
    EXPECT_EQ(presenter->microphoneName(), "System Default");
    EXPECT_EQ(settings->selectedMicrophoneID.get(), "usb-mic") << "the stored choice is kept";

    appState = AppState::recording();
    EXPECT_EQ(presenter->status().title, "Recording...");

    // Both the combination and the mode are set before idle is delivered again, so the hints name
    // Ctrl+Alt+K; key code 40 is K here.
    settings->hotkeyConfig = HotkeyConfig{.useControl = true, .useOption = true, .keyCode = 40};
    settings->hotkeyMode = HotkeyMode::customModifiers;
    appState = AppState::idle();
    EXPECT_EQ(presenter->status().detail, "Hold Ctrl+Alt+K to start recording");
    EXPECT_EQ(presenter->emptyHistoryHint(), "Hold Ctrl+Alt+K to record");
    // Six assignments above each notify the presenter, so at least six change callbacks are
    // expected.
    EXPECT_GE(changes, 6);
}

TEST_F(DashboardPresenterTest, SaysWhyTheHotkeyIsNotListening) {
    // This is set before the presenter exists, so its first status already reflects it. With no
    // keyboard problem reported, the detail is the presenter's own kHotkeyNotListening text.
    hotkeyListening = false;
    auto notStarted = makePresenter();
    EXPECT_EQ(notStarted->status().title, "Hotkey Unavailable");
    EXPECT_EQ(notStarted->status().detail, DashboardPresenter::kHotkeyNotListening);
    notStarted.reset();

    keyboardProblem = "This is a Wayland session.";
    auto presenter = makePresenter();
    EXPECT_EQ(presenter->status().detail, "This is a Wayland session.");
    // Repeated status() calls must not call the problem lambda again; the unchanged counter shows
    // the answer is kept rather than queried anew.
    const int queries = problemQueries;
    for (int i = 0; i < 3; ++i) presenter->status();
    EXPECT_EQ(problemQueries, queries) << "the display is not probed at every redraw";

    hotkeyListening = true;
    // Once the hotkey is listening, the stored problem no longer matters and idle reads "Ready".
    EXPECT_EQ(presenter->status().title, "Ready");
}

}  // namespace
}  // namespace quonvera
