/*
 * Drives the hotkey recorder in the settings window with key events from the X server's keyboard,
 * checking what it records and saves. SetUp opens the window through the fixture and finds the
 * recorder by its accessible name. startRecording clicks the recorder and checks that both the
 * control and the isRecordingHotkey setting are capturing. key() makes one keyboard object per key
 * name and keeps it for the rest of the test. Each test presses keys, waits up to 3 s for capture
 * to end, then compares the hotkey mode, the config, the shown text and the stored settings.
 */
#include "SettingsWindowFixture.h"

#include "support/XTestKeyboard.h"
#include "ui/HotkeyRecorderControl.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <X11/keysym.h>

#include <memory>
#include <vector>

namespace quonvera::ui::test {
namespace {

using quonvera::test::XTestKeyboard;

// Keys typed on the X server's keyboard while the recorder holds it: they reach the recorder
// through the X server, the keyboard grab and the same key translator as the global hotkey.
class HotkeyRecorderControlTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        window = open();
        recorder = findByAccessibleName<HotkeyRecorderControl>(window, "Record Hotkey");
        ASSERT_NE(recorder, nullptr);
    }

    void startRecording() {
        QTest::mouseClick(recorder, Qt::LeftButton);
        pumpEvents();
        ASSERT_TRUE(recorder->isCapturing());
        ASSERT_TRUE(settings->isRecordingHotkey.get());
        // The recorder shows this prompt until the first key arrives.
        EXPECT_EQ(recorder->displayText(), "Press shortcut...");
    }

    XTestKeyboard& key(const char* keysymName) {
        // Returning a reference lets a call chain press() or tap(); a key that is pressed but not
        // tapped stays held while later keys go down, which is how modifier combinations are
        // built.
        keys.push_back(std::make_unique<XTestKeyboard>(keysymName));
        return *keys.back();
    }

    // Capture ending is the common sign of every outcome: a combination recorded, Esc cancelling,
    // or focus lost.
    bool waitUntilRecorded() {
        return quonvera::test::pumpQtEventsUntil([this] { return !recorder->isCapturing(); },
                                                 std::chrono::milliseconds(3000));
    }

    SettingsWindow* window = nullptr;
    HotkeyRecorderControl* recorder = nullptr;
    std::vector<std::unique_ptr<XTestKeyboard>> keys;  // released when the test ends
};

// Builds the config a test expects, to be compared with the saved one using ==; a nullopt key
// means modifiers only.
HotkeyConfig combination(bool control, bool option, bool shift, bool command, std::optional<std::uint16_t> key) {
    HotkeyConfig config;
    config.useControl = control;
    config.useOption = option;
    config.useShift = shift;
    config.useCommand = command;
    config.keyCode = key;
    return config;
}

TEST_F(HotkeyRecorderControlTest, RecordsACombinationTypedOnTheKeyboard) {
    startRecording();
    key("Control_L").press();
    key("Alt_L").press();  // Alt opens no mnemonic while recording
    // Waits for the partial text "Ctrl+Alt", so both modifiers are known to be held before k goes
    // down.
    ASSERT_TRUE(quonvera::test::pumpQtEventsUntil([this] { return recorder->displayText() == "Ctrl+Alt"; },
                                                  std::chrono::milliseconds(3000)));
    key("k").press();
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(settings->hotkeyMode.get(), HotkeyMode::customModifiers);
    // Ctrl and Alt are saved as useControl and useOption, and the key code is the one the recorder
    // stores for k.
    EXPECT_EQ(settings->hotkeyConfig.get(), combination(true, true, false, false, 40));
    EXPECT_FALSE(settings->isRecordingHotkey.get());
    EXPECT_EQ(recorder->displayText(), "Ctrl+Alt+K");
    // Checks the persisted settings as well, where the customModifiers mode is written as
    // "modifiers".
    EXPECT_TRUE(storedHas("\"hotkeyMode\":\"modifiers\""));
}

TEST_F(HotkeyRecorderControlTest, TabIsRecordedInsteadOfMovingTheFocus) {
    startRecording();
    key("Shift_L").press();
    key("Tab").tap();
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(settings->hotkeyConfig.get(), combination(false, false, true, false, 48));
    // Tab is taken as part of the shortcut, so the focus stays on the recorder.
    EXPECT_TRUE(recorder->hasFocus());
    EXPECT_EQ(recorder->displayText(), "Shift+Tab");
}

TEST_F(HotkeyRecorderControlTest, RightCtrlAloneIsTheFnKey) {
    // Starts in customModifiers, so the switch to fnKey made by Right Ctrl alone can be seen.
    settings->hotkeyMode = HotkeyMode::customModifiers;
    startRecording();
    key("Control_R").tap();
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(settings->hotkeyMode.get(), HotkeyMode::fnKey);
    EXPECT_EQ(recorder->displayText(), "Right Ctrl");
}

TEST_F(HotkeyRecorderControlTest, EscAloneCancelsAndLeavesTheWindowOpen) {
    startRecording();
    key("Escape").tap();
    ASSERT_TRUE(waitUntilRecorded());
    pumpEvents();
    // The mode keeps its fnKey value, and the empty stored text shows that nothing was saved.
    EXPECT_EQ(settings->hotkeyMode.get(), HotkeyMode::fnKey);
    EXPECT_FALSE(settings->isRecordingHotkey.get());
    EXPECT_EQ(stored(), "");
    EXPECT_NE(controller->window(), nullptr);
    EXPECT_TRUE(window->isVisible());
}

// Reached with Tab, the recorder starts with Space like a button; the Space let go afterwards is
// not recorded.
TEST_F(HotkeyRecorderControlTest, SpaceStartsRecordingFromTheKeyboard) {
    window->activateWindow();
    recorder->setFocus(Qt::TabFocusReason);
    pumpEvents();
    key("space").tap();
    ASSERT_TRUE(quonvera::test::pumpQtEventsUntil([this] { return recorder->isCapturing(); },
                                                  std::chrono::milliseconds(3000)));
    // The extra pump lets the release of Space arrive; because the recorder is still capturing
    // afterwards, that release was not recorded as a shortcut.
    pumpEvents();
    EXPECT_TRUE(recorder->isCapturing());
    EXPECT_TRUE(settings->isRecordingHotkey.get());
    key("Escape").tap();
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(settings->hotkeyMode.get(), HotkeyMode::fnKey);
}

// However the recording stops, the global hotkey comes back.
TEST_F(HotkeyRecorderControlTest, LeavingTheRecorderEndsTheRecording) {
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"another control clicked",
         [this] {
             auto* field = findByAccessibleName<QLineEdit>(window, "Language");
             field->setFocus(Qt::MouseFocusReason);
         }},
        {"another tab", [this] { window->tabs()->setCurrentIndex(1); }},
        {"window closed", [this] { closeWindow(); }},
    };
    // Each way opens the window again and selects the first tab, because a way that closes the
    // window or switches tabs leaves no recorder in view.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        window = open();
        window->tabs()->setCurrentIndex(0);
        pumpEvents();
        recorder = findByAccessibleName<HotkeyRecorderControl>(window, "Record Hotkey");
        startRecording();
        way.leave();
        pumpEvents();
        EXPECT_FALSE(settings->isRecordingHotkey.get());
        // After the window is closed there is no recorder to ask, so only the setting is checked.
        if (controller->window()) {
            EXPECT_FALSE(recorder->isCapturing());
        }
    }
    EXPECT_EQ(stored(), "");
}

TEST_F(HotkeyRecorderControlTest, FocusLostWithKeysHeldRecordsThem) {
    startRecording();
    key("Super_L").press();
    key("Shift_L").press();
    ASSERT_TRUE(quonvera::test::pumpQtEventsUntil([this] { return recorder->displayText() == "Shift+Super"; },
                                                  std::chrono::milliseconds(3000)));
    findByAccessibleName<QLineEdit>(window, "Language")->setFocus(Qt::MouseFocusReason);
    pumpEvents();
    EXPECT_FALSE(recorder->isCapturing());
    // Modifiers held when the focus leaves are saved without a key code: Shift and Super become
    // useShift and useCommand.
    EXPECT_EQ(settings->hotkeyConfig.get(), combination(false, false, true, true, std::nullopt));
}

}  // namespace
}  // namespace quonvera::ui::test
