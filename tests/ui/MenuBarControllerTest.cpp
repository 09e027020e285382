// The tray menu's widget over in-memory services, on the test X server and its private session
// bus, where no panel runs: the icon finds no tray there.
#include "ui/MenuBarController.h"

#include "support/FakeCoordinatorServices.h"
#include "support/Waiting.h"
#include "support/fakes/InMemoryClipboard.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "support/fakes/ManualMainQueue.h"
#include "ui/UpdatesNotConfigured.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quonvera {
namespace {

using namespace std::chrono_literals;
using test::waitUntilServingQt;

// Keeps the history in a Published vector so the controller observes every change. addItem puts
// each new item at the front, so the newest comes first; clearAll publishes an empty list;
// deleteItem leaves the list as it is.
class HistoryStandIn final : public TranscriptHistoryServiceInterface {
public:
    void addItem(const TranscriptItem& item) override {
        // Changes a copy and assigns it back, so observers get the whole new list in one publish.
        auto next = items.get();
        next.insert(next.begin(), item);
        items = next;
    }
    const Published<std::vector<TranscriptItem>>& publishedItems() const override { return items; }
    void deleteItem(const TranscriptItem&) override {}
    void clearAll() override { items = std::vector<TranscriptItem>{}; }
    Published<std::vector<TranscriptItem>> items;
};

// Searches only the menu's own actions, not its submenus, and returns the first exact text match
// or nullptr.
QAction* findAction(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Flattens a menu into text lines for a whole-list comparison: a separator becomes "---" and a
// checked item gets " [checked]" appended.
QStringList texts(const QMenu& menu) {
    QStringList result;
    for (const QAction* action : menu.actions()) {
        QString line = action->isSeparator() ? QStringLiteral("---") : action->text();
        if (action->isChecked()) line += QStringLiteral(" [checked]");
        result << line;
    }
    return result;
}

// The condition is never true, so this keeps serving Qt events for the full duration.
void serveQtFor(std::chrono::milliseconds duration) {
    waitUntilServingQt([] { return false; }, duration);
}

class MenuBarControllerTest : public ::testing::Test {
protected:
    // longestTrayWait bounds how long the controller waits for a tray before calling onNoTray.
    // Only the no-tray test shortens it to 200 ms and expects that call.
    std::unique_ptr<MenuBarController> makeController(std::chrono::milliseconds longestTrayWait = 30s) {
        auto controller = std::make_unique<MenuBarController>(
            MenuBarControllerServices{
                MenuBarSources{queue, appState, settings,
                               [this](std::function<void(const bool&)> observer, Delivery delivery) {
                                   // Forwards the controller's subscription to canRetry unchanged,
                                   // with its chosen delivery.
                                   return canRetry.subscribe(std::move(observer), delivery);
                               },
                               "Right Ctrl"},
                [this] { ++retries; }, history, devices, clipboard, insertion},
            MenuBarCallbacks{.openMainWindow = {},
                             .openHistory = [this] { ++historyOpened; },
                             .openSettings = {},
                             .checkForUpdates = {},
                             .onNoTray = [this] { ++noTrayCalls; }},
            longestTrayWait);
        // Runs the work queued while the controller was built, so the menu starts out matching the
        // sources.
        queue.runUntilIdle();
        return controller;
    }

    QMenu& microphoneMenu(MenuBarController& controller) {
        return *findAction(*controller.menu(), QStringLiteral("Microphone"))->menu();
    }

    test::CallLog log;
    test::FakeTextInsertion insertion{log};
    InMemoryClipboard clipboard;
    HistoryStandIn history;
    Published<std::vector<AudioDevice>> devices;
    ManualMainQueue queue;
    Published<AppState> appState{AppState::idle()};
    Published<bool> canRetry{false};
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    int retries = 0;
    int historyOpened = 0;
    int noTrayCalls = 0;
};

// Keys sent while the menu holds the keyboard would land in the menu, not in the user's window.
TEST_F(MenuBarControllerTest, PasteSendsTheKeystrokeOnlyAfterTheMenuHasClosed) {
    history.addItem(TranscriptItem::create("Hello from the menu", true));
    auto controller = makeController();
    QMenu& menu = *controller->menu();
    menu.popup(QPoint(100, 100));
    // The popup maps asynchronously, so the test serves Qt events until the menu is really
    // visible.
    ASSERT_TRUE(waitUntilServingQt([&] { return menu.isVisible(); }, 5s));

    QAction* paste = findAction(menu, QStringLiteral("Paste: \"Hello from the menu\""));
    ASSERT_NE(paste, nullptr) << texts(menu).join('|').toStdString();
    paste->trigger();
    // The clipboard is written at once; only the paste keystroke waits.
    EXPECT_EQ(clipboard.contents, "Hello from the menu");
    // 300 ms with the menu still open, and no keystroke may be sent in that time.
    serveQtFor(300ms);
    EXPECT_TRUE(log.empty()) << "pasted while the menu was open";

    QElapsedTimer sinceClosed;
    menu.hide();
    sinceClosed.start();
    ASSERT_TRUE(waitUntilServingQt([&] { return !log.empty(); }, 5s));
    // The keystroke arrives no sooner than 95 ms after the menu closed.
    EXPECT_GE(sinceClosed.elapsed(), 95);
    EXPECT_EQ(log, (test::CallLog{"insert.simulatePaste"}));
}

TEST_F(MenuBarControllerTest, PasteWithoutATranscriptIsDisabledAndDoesNothing) {
    auto controller = makeController();
    QAction* paste = findAction(*controller->menu(), QStringLiteral("Paste Last Transcript"));
    ASSERT_NE(paste, nullptr);
    EXPECT_FALSE(paste->isEnabled());
    // The action keeps its Ctrl+Shift+V shortcut even while it is disabled.
    EXPECT_EQ(paste->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+V")));

    // Enabling and triggering it by hand must still neither write the clipboard nor send a
    // keystroke.
    paste->setEnabled(true);  // as if a shortcut reached it anyway
    paste->trigger();
    serveQtFor(300ms);
    EXPECT_FALSE(clipboard.contents.has_value());
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuBarControllerTest, TitlesFollowTheHistoryAndEscapeAmpersands) {
    auto controller = makeController();
    history.addItem(TranscriptItem::create("Salt & vinegar", true));
    serveQtFor(50ms);  // hosts that never announce the opening still get the new title
    // Qt reads a single & in action text as a mnemonic marker, so a literal & appears doubled in
    // the title.
    EXPECT_NE(findAction(*controller->menu(), QStringLiteral("Paste: \"Salt && vinegar\"")), nullptr)
        << texts(*controller->menu()).join('|').toStdString();

    appState = AppState::error("Mic & speaker busy");
    queue.runUntilIdle();
    EXPECT_NE(findAction(*controller->menu(), QStringLiteral("Error: Mic && speaker busy")), nullptr)
        << texts(*controller->menu()).join('|').toStdString();
}

TEST_F(MenuBarControllerTest, MicrophoneMenuChecksTheChoiceAndFollowsTheDevices) {
    devices = std::vector<AudioDevice>{{1, "usb-headset", "Headset & Mic"}, {2, "builtin", "Built-in"}};
    settings->selectedMicrophoneID = std::string("usb-headset");
    auto controller = makeController();
    serveQtFor(50ms);
    EXPECT_EQ(texts(microphoneMenu(*controller)),
              (QStringList{"System Default", "---", "Headset && Mic [checked]", "Built-in"}));

    // A panel that read the items names them by their ids: opening again keeps them.
    QPointer<QAction> builtIn = findAction(microphoneMenu(*controller), QStringLiteral("Built-in"));
    // Emits the aboutToShow signals a menu host sends on opening; the QPointer would become null
    // if the Built-in action were deleted and made again.
    Q_EMIT controller->menu()->aboutToShow();
    Q_EMIT microphoneMenu(*controller).aboutToShow();
    ASSERT_FALSE(builtIn.isNull()) << "the item was made again";

    builtIn->trigger();
    EXPECT_EQ(settings->selectedMicrophoneID.get(), "builtin");
    // A fresh Settings loaded from the same defaults shows that the choice was persisted, not just
    // held in memory.
    EXPECT_EQ(Settings::load(defaults)->selectedMicrophoneID.get(), "builtin");  // saved
    serveQtFor(50ms);
    EXPECT_EQ(texts(microphoneMenu(*controller)),
              (QStringList{"System Default", "---", "Headset && Mic", "Built-in [checked]"}));

    devices = std::vector<AudioDevice>{{2, "builtin", "Built-in"}};
    serveQtFor(50ms);
    // When a device goes away its item goes with it, and the selection stays on Built-in.
    EXPECT_EQ(texts(microphoneMenu(*controller)), (QStringList{"System Default", "---", "Built-in [checked]"}));

    settings->selectedMicrophoneID = std::string("unplugged");
    serveQtFor(50ms);
    // An unknown id leaves no item checked, System Default included.
    EXPECT_EQ(texts(microphoneMenu(*controller)), (QStringList{"System Default", "---", "Built-in"}));
}

TEST_F(MenuBarControllerTest, RetryIsOfferedOnlyWhileThereIsSomethingToRetry) {
    auto controller = makeController();
    QAction* retry = findAction(*controller->menu(), QStringLiteral("Retry Last Dictation"));
    ASSERT_NE(retry, nullptr);
    EXPECT_FALSE(retry->isVisible());

    // The new value reaches the action only once the queue runs.
    canRetry = true;
    queue.runUntilIdle();
    EXPECT_TRUE(retry->isVisible());
    retry->trigger();
    EXPECT_EQ(retries, 1);

    canRetry = false;
    queue.runUntilIdle();
    EXPECT_FALSE(retry->isVisible());
    // Triggering the hidden action from code must still not call retry.
    retry->trigger();  // a click that raced the change
    EXPECT_EQ(retries, 1);
}

TEST_F(MenuBarControllerTest, UpdatesWithoutAFeedSayThatTheyAreNotConfigured) {
    auto controller = makeController();
    findAction(*controller->menu(), QStringLiteral("Check for Updates..."))->trigger();
    // The alert opens asynchronously, so the test serves Qt events until openAlert reports it.
    ASSERT_TRUE(waitUntilServingQt([] { return UpdatesNotConfigured::openAlert() != nullptr; }, 5s));
    auto* alert = qobject_cast<QMessageBox*>(UpdatesNotConfigured::openAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Updates Not Configured");
    EXPECT_EQ(alert->informativeText(),
              "Automatic updates are not yet configured for this development build. This will be enabled in release "
              "builds.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    alert->buttons().front()->click();
    EXPECT_TRUE(waitUntilServingQt([] { return UpdatesNotConfigured::openAlert() == nullptr; }, 5s));

    int replaced = 0;
    // A callback set afterwards replaces the alert and runs directly when the action is triggered.
    controller->setCheckForUpdates([&] { ++replaced; });
    findAction(*controller->menu(), QStringLiteral("Check for Updates..."))->trigger();
    EXPECT_EQ(replaced, 1);
}

TEST_F(MenuBarControllerTest, WithoutAnyTrayTheApplicationIsReachedAnotherWay) {
    // Captures stdout so the message about the missing tray can be checked.
    testing::internal::CaptureStdout();
    auto controller = makeController(200ms);
    EXPECT_EQ(controller->trayIcon(), nullptr);  // still waiting for a panel
    const bool called = waitUntilServingQt([&] { return noTrayCalls > 0; }, 5s);
    // Serves another 100 ms, so a second onNoTray call would show up in the count.
    serveQtFor(100ms);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(called);
    EXPECT_EQ(noTrayCalls, 1);
    // After giving up on a tray, the controller still holds a tray icon object.
    EXPECT_NE(controller->trayIcon(), nullptr);
    EXPECT_NE(output.find("MenuBarController: No system tray available"), std::string::npos) << output;
}

}  // namespace
}  // namespace quonvera
