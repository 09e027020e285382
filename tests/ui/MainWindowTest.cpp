/*
 * Tests the main window through its controller, with every source kept in memory: app state,
 * hotkey status, history, devices, settings, a manual queue and a clipboard. sources() bundles
 * these with a clock that returns the fixture's now, so transcript times are fixed. Tests change
 * the published values and then look up visible widgets by accessible name or object name. They
 * check the sidebar pages, the dashboard refresh timer, the recent transcript rows, the status
 * labels and the quick actions.
 */
#include "ui/DashboardView.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowController.h"
#include "WidgetAccess.h"

#include "support/fakes/InMemoryClipboard.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "support/fakes/ManualMainQueue.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

namespace quonvera::ui {
namespace {

using test::countVisible;
using test::press;
using test::saveScreenshot;
using test::visibleNamed;

class MainWindowTest : public ::testing::Test {
protected:
    DashboardSources sources() {
        // The clock lambda reads now at each call, so every time shown on the dashboard is
        // measured from the same instant.
        return DashboardSources{queue, appState, hotkeyListening, settings, history, devices, clipboard,
                                [this] { return now; }, [] { return std::optional<std::string>(); }, "Right Ctrl"};
    }

    void fillHistory(int count) {
        std::vector<TranscriptItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back({"ID-" + std::to_string(i), now - std::chrono::minutes(3 * i),
                             i == 0 ? "Let's meet at the station at half past nine and take the early train to the coast, "
                                      "then walk along the cliffs until lunch."
                                    : "Transcript number " + std::to_string(i),
                             true});
        history = items;
        // Lets Qt handle the events queued by the history change before the widgets are counted.
        QApplication::processEvents();
    }

    QString labelText(QWidget& root, const QString& accessibleName) {
        auto* label = visibleNamed<QLabel>(root, accessibleName);
        // Returns an empty string when no visible label has that name, so a missing label fails
        // the comparison instead of crashing.
        return label ? label->text() : QString();
    }

    ManualMainQueue queue;
    Published<AppState> appState{AppState::idle()};
    Published<bool> hotkeyListening{true};
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    Published<std::vector<TranscriptItem>> history{std::vector<TranscriptItem>{}};
    Published<std::vector<AudioDevice>> devices{std::vector<AudioDevice>{{1, "usb-mic", "USB Microphone"}}};
    InMemoryClipboard clipboard;
    WallTime now = WallClock::now();
    int historyWindowsOpened = 0;
    int settingsOpened = 0;
};

TEST_F(MainWindowTest, SidebarSwitchesBetweenDashboardAndHistory) {
    MainWindowController controller(sources(), {[this] { ++historyWindowsOpened; }, [this] { ++settingsOpened; }});
    controller.showWindow();
    MainWindow& window = *controller.window();
    EXPECT_GE(window.minimumWidth(), 700);
    EXPECT_GE(window.minimumHeight(), 450);
    EXPECT_GE(window.sidebar()->minimumWidth(), 150);
    ASSERT_EQ(window.sidebar()->count(), 2);
    EXPECT_EQ(window.sidebar()->item(0)->text(), "Dashboard");
    EXPECT_EQ(window.sidebar()->item(1)->text(), "History");
    EXPECT_EQ(window.currentPage(), window.dashboard()) << "the dashboard comes first";
    EXPECT_TRUE(window.dashboard()->presenter().isRefreshing());

    window.sidebar()->setCurrentRow(1);
    EXPECT_NE(window.currentPage(), window.dashboard());
    // Leaving the dashboard stops its refresh, and closing the window stops it too; no timer is
    // then left on the queue.
    EXPECT_FALSE(window.dashboard()->presenter().isRefreshing()) << "no timer for a page nobody sees";
    saveScreenshot(window, "main-window-history-placeholder");
    ASSERT_TRUE(press(*window.currentPage(), "Open Transcript History"));
    EXPECT_EQ(historyWindowsOpened, 1);

    window.sidebar()->setCurrentRow(0);
    EXPECT_TRUE(window.dashboard()->presenter().isRefreshing());
    window.close();
    EXPECT_FALSE(window.dashboard()->presenter().isRefreshing());
    EXPECT_EQ(queue.pendingTimerCount(), 0u);
    controller.showWindow();
    // showWindow after close returns the same MainWindow object, not a new one.
    EXPECT_EQ(controller.window(), &window) << "closing keeps the one window";
}

TEST_F(MainWindowTest, HistoryPageComesFromTheFactory) {
    QPointer<QLabel> page;
    // The third argument is the history page factory; the QPointer records the page it built so it
    // can be compared with the current page.
    MainWindowController controller(sources(), {}, [&] { return page = new QLabel("history view"); });
    controller.showWindow();
    controller.window()->sidebar()->setCurrentRow(1);
    EXPECT_EQ(controller.window()->currentPage(), page.data());
}

TEST_F(MainWindowTest, RecentTranscriptRowsAndDividers) {
    MainWindowController controller(sources(), {});
    controller.showWindow();
    auto& dashboard = *controller.window()->dashboard();
    // Each tuple is (entries, rows shown, dividers). Eight entries show only 5 rows with 4
    // dividers, so there is always one divider fewer than rows. The final 0 checks that the rows
    // go away again and the empty-state text comes back.
    for (const auto& [entries, rows, dividers] : {std::tuple{0, 0, 0}, std::tuple{3, 3, 2}, std::tuple{8, 5, 4}, std::tuple{0, 0, 0}}) {
        SCOPED_TRACE(entries);
        fillHistory(entries);
        EXPECT_EQ(countVisible<QWidget>(dashboard, "recentRow"), rows);
        EXPECT_EQ(countVisible<QFrame>(dashboard, "recentDivider"), dividers);
        EXPECT_EQ(countVisible<QWidget>(dashboard, "noTranscripts"), entries == 0 ? 1 : 0);
        EXPECT_EQ(visibleNamed(dashboard, "Copy Last")->isEnabled(), entries > 0);
        saveScreenshot(*controller.window(), QString("dashboard-%1-transcripts").arg(entries));
    }
    fillHistory(3);
    ASSERT_TRUE(press(dashboard, "Copy Last"));
    EXPECT_EQ(clipboard.contents, history.get().front().text);
    ASSERT_TRUE(press(dashboard, "Copy Transcript"));
    // Copy Last and then the row's Copy Transcript make two writes to the clipboard.
    EXPECT_EQ(clipboard.writeCount, 2);
}

TEST_F(MainWindowTest, StatusMicrophoneAndQuickActionsFollowTheSources) {
    MainWindowController controller(sources(), {[this] { ++historyWindowsOpened; }, [this] { ++settingsOpened; }});
    controller.showWindow();
    auto& dashboard = *controller.window()->dashboard();
    EXPECT_EQ(labelText(dashboard, "Status"), "Ready");
    appState = AppState::error("No microphone");
    EXPECT_EQ(labelText(dashboard, "Status"), "Error: No microphone");
    appState = AppState::recording();
    EXPECT_EQ(labelText(dashboard, "Status"), "Recording...");
    appState = AppState::idle();
    hotkeyListening = false;
    // Idle with the hotkey not listening shows Hotkey Unavailable, not Ready.
    EXPECT_EQ(labelText(dashboard, "Status"), "Hotkey Unavailable");
    saveScreenshot(*controller.window(), "dashboard-hotkey-unavailable");
    hotkeyListening = true;

    EXPECT_EQ(labelText(dashboard, "Microphone in use"), "System Default");
    settings->selectedMicrophoneID = "usb-mic";
    EXPECT_EQ(labelText(dashboard, "Microphone in use"), "USB Microphone");
    settings->selectedMicrophoneID = "unplugged";
    // An id matching no known device falls back to System Default.
    EXPECT_EQ(labelText(dashboard, "Microphone in use"), "System Default");

    ASSERT_TRUE(press(dashboard, "History"));
    ASSERT_TRUE(press(dashboard, "Settings"));
    EXPECT_EQ(historyWindowsOpened, 1);
    EXPECT_EQ(settingsOpened, 1);
}

}  // namespace
}  // namespace quonvera::ui
