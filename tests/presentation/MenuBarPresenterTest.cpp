/*
 * Checks the menu-bar presenter, built from a manual main queue, the published app state, settings
 * over in-memory defaults, a retry flag and the hotkey name. Later changes of state, settings and
 * the retry flag reach the presenter through the queue, so tests call runUntilIdle before reading
 * it. Each delivered change increments changes through setOnChange.
 */
#include "presentation/MenuBarPresenter.h"

#include "support/fakes/InMemoryUserDefaults.h"
#include "support/fakes/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

class MenuBarPresenterTest : public ::testing::Test {
protected:
    std::unique_ptr<MenuBarPresenter> makePresenter() {
        auto presenter = std::make_unique<MenuBarPresenter>(MenuBarSources{
            queue, appState, settings,
            [this](std::function<void(const bool&)> observer, Delivery delivery) {
                return canRetry.subscribe(std::move(observer), delivery);
            },
            "Right Ctrl"});
        presenter->setOnChange([this] { ++changes; });
        return presenter;
    }

    ManualMainQueue queue;
    Published<AppState> appState{AppState::idle()};
    Published<bool> canRetry{false};
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    int changes = 0;
};

// The state present at construction is read at once, but a later change waits on the queue. The
// status line still reads Recording until runUntilIdle; then it shows the error, the icon becomes
// error and the indicator is told to hide.
TEST_F(MenuBarPresenterTest, FollowsTheStateOneTurnAfterEachChange) {
    appState = AppState::recording();
    auto presenter = makePresenter();
    EXPECT_EQ(presenter->status().statusLine, "Status: Recording...");

    appState = AppState::error("No microphone");
    EXPECT_EQ(presenter->status().statusLine, "Status: Recording...");  // not yet: the change is queued
    queue.runUntilIdle();
    EXPECT_EQ(presenter->status().iconName, "error");
    EXPECT_EQ(presenter->status().statusLine, "Error: No microphone");
    EXPECT_EQ(presenter->indicatorUpdate().action, IndicatorUpdate::Action::hide);
    EXPECT_GT(changes, 0);
}

TEST_F(MenuBarPresenterTest, HintFollowsTheHotkeySettings) {
    auto presenter = makePresenter();
    queue.runUntilIdle();
    EXPECT_EQ(presenter->hotkeyHint(), "Hold Right Ctrl to record");

    changes = 0;
    // Each of the two settings assignments notifies once, so changes is 2 after the queue runs.
    // With customModifiers mode set, the hint names the configured keys instead of the hotkey
    // name.
    settings->hotkeyConfig = HotkeyConfig{.useControl = true, .useOption = true, .keyCode = 40};
    settings->hotkeyMode = HotkeyMode::customModifiers;
    queue.runUntilIdle();
    EXPECT_EQ(presenter->hotkeyHint(), "Hold Ctrl+Alt+K to record");
    EXPECT_EQ(changes, 2);
}

TEST_F(MenuBarPresenterTest, RetryItemFollowsTheCoordinator) {
    canRetry = true;
    auto presenter = makePresenter();
    queue.runUntilIdle();
    EXPECT_TRUE(presenter->showsRetryLastDictation());

    canRetry = false;
    queue.runUntilIdle();
    EXPECT_FALSE(presenter->showsRetryLastDictation());
}

TEST_F(MenuBarPresenterTest, ChoosingAMicrophoneStoresIt) {
    auto presenter = makePresenter();
    // Entry 1 of the menu is this device, because entry 0 is System Default.
    const std::vector<AudioDevice> devices = {{1, "usb-headset", "USB Headset"}};

    // Selecting stores the UID in settings and saves it, as the reload shows. Selecting nullopt
    // checks System Default again.
    presenter->selectMicrophone("usb-headset");
    EXPECT_EQ(settings->selectedMicrophoneID.get(), "usb-headset");
    EXPECT_TRUE(presenter->microphoneMenu(devices)[1].checked);
    EXPECT_EQ(Settings::load(defaults)->selectedMicrophoneID.get(), "usb-headset");  // saved

    presenter->selectMicrophone(std::nullopt);
    EXPECT_TRUE(presenter->microphoneMenu(devices)[0].checked);
}

TEST_F(MenuBarPresenterTest, PasteItemIsEnabledOnlyWithATranscript) {
    EXPECT_EQ(MenuBarPresenter::pasteItem(std::nullopt), (PasteMenuItem{"Paste Last Transcript", false}));
    // The item is disabled without a transcript. The title keeps the ampersand as typed, so
    // pasteItem does no mnemonic escaping.
    EXPECT_EQ(MenuBarPresenter::pasteItem("Hi & bye"), (PasteMenuItem{"Paste: \"Hi & bye\"", true}));
}

// A state change queued before the presenter is destroyed must be dropped when the queue runs:
// running it must not crash and must not reach onChange.
TEST_F(MenuBarPresenterTest, ChangesQueuedBeforeDestructionAreDropped) {
    auto presenter = makePresenter();
    appState = AppState::recording();
    presenter.reset();
    EXPECT_NO_FATAL_FAILURE(queue.runUntilIdle());
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace quonvera
