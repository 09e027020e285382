/*
 * Tests hotkey recording on Linux in two layers. HotkeyCapture turns translated X key events into
 * a recorded combination, an fn choice or a cancel. HotkeyRecorderPresenter wraps it, writing the
 * result to Settings and showing its text. Capture cases type keycodes through an XKeyTranslator
 * built from a small US layout, while presenter cases send key events directly. The last test
 * feeds one event stream to both the recorder and a HotkeyManager, checking that the global hotkey
 * stays silent while capturing and then follows the new setting.
 */
#include "presentation/HotkeyCapture.h"
#include "presentation/HotkeyRecorderPresenter.h"

#include "core/Log.h"
#include "models/Settings.h"
#include "platform/linux/XKeyTranslator.h"
#include "services/HotkeyManager.h"
#include "support/FakePermissionManager.h"
#include "support/RecordingHotkeyDelegate.h"
#include "support/fakes/FakeKeyboardMonitor.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "support/fakes/ManualMainQueue.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quonvera {
namespace {

// X key codes of a PC keyboard with a US layout.
constexpr unsigned kEsc = 9, kCtrl = 37, kShift = 50, kAlt = 64, kSuper = 133, kSpace = 65, kK = 45, kJ = 44,
                   kRightCtrl = 105;

// The mapping holds one keysym per keycode starting at 8, so 248 slots cover keycodes 8 to 255;
// each keycode sits at index keycode - 8, and unmapped slots stay 0.
XKeyTranslator pcKeyboard() {
    XKeyboardMapping mapping;
    mapping.minKeycode = 8;
    mapping.keysymsPerKeycode = 1;
    mapping.keysyms.assign(248, 0);
    auto put = [&](unsigned keycode, unsigned long keysym) { mapping.keysyms[keycode - 8] = keysym; };
    put(kEsc, XK_Escape);
    put(kCtrl, XK_Control_L);
    put(kShift, XK_Shift_L);
    put(kAlt, XK_Alt_L);
    put(kSuper, XK_Super_L);
    put(kSpace, XK_space);
    put(kK, XK_k);
    put(kJ, XK_j);
    put(kRightCtrl, XK_Control_R);
    XKeyTranslator translator;
    translator.setMapping(mapping, XK_Control_R);  // Right Ctrl stands in for fn
    return translator;
}

// Steps of a typed sequence are a key press, a key release or the window losing focus.
struct Press {
    unsigned keycode;
};
struct Release {
    unsigned keycode;
};
struct FocusLost {};
using Step = std::variant<Press, Release, FocusLost>;

// Arguments follow the flag order control, option, shift, command, fn, then the key code; an empty
// key means a modifiers-only combination.
HotkeyConfig keys(bool control, bool option, bool shift, bool command, bool fn, std::optional<std::uint16_t> key) {
    HotkeyConfig config;
    config.useControl = control;
    config.useOption = option;
    config.useShift = shift;
    config.useCommand = command;
    config.useFn = fn;
    config.keyCode = key;
    return config;
}

using Outcome = HotkeyCapture::Outcome;

struct Case {
    const char* name;
    std::vector<Step> steps;
    Outcome outcome;
    HotkeyConfig config;
    std::size_t endsAtStep;  // the step whose event ends the recording
};

// Each sequence is typed on the keyboard through the same translator the global monitor uses,
// after a click started the recording.
TEST(HotkeyCaptureTest, RecordsWhatTheSequenceHolds) {
    const HotkeyConfig none;
    // A combination ends when a third key is held or when a held key is released. fn pressed and
    // released alone gives the fn outcome, and Esc with nothing held cancels. Super sets the
    // command flag and Right Ctrl sets fn. In the auto-repeat case K is kept and the release of J
    // ends the capture.
    const Case cases[] = {
        {"fn (Right Ctrl) pressed and released", {Press{kRightCtrl}, Release{kRightCtrl}}, Outcome::fnKey, none, 1},
        {"Ctrl and Alt held, K completes three keys",
         {Press{kCtrl}, Press{kAlt}, Press{kK}}, Outcome::combination, keys(true, true, false, false, false, 40), 2},
        {"Super held, Space pressed and released",
         {Press{kSuper}, Press{kSpace}, Release{kSpace}}, Outcome::combination, keys(false, false, false, true, false, 49), 2},
        {"Ctrl and Alt held, Alt let go",
         {Press{kCtrl}, Press{kAlt}, Release{kAlt}}, Outcome::combination, keys(true, true, false, false, false, {}), 2},
        {"Ctrl, Alt and Shift make three; Super comes too late",
         {Press{kCtrl}, Press{kAlt}, Press{kShift}, Press{kSuper}}, Outcome::combination,
         keys(true, true, true, false, false, {}), 2},
        {"Ctrl and Alt held, fn completes three keys",
         {Press{kCtrl}, Press{kAlt}, Press{kRightCtrl}}, Outcome::combination, keys(true, true, false, false, true, {}), 2},
        {"Esc alone cancels", {Press{kEsc}}, Outcome::cancelled, none, 0},
        {"Shift held, Esc is captured like any key",
         {Press{kShift}, Press{kEsc}, Release{kEsc}}, Outcome::combination, keys(false, false, true, false, false, 53), 2},
        {"auto-repeat and a second key change nothing",
         {Press{kCtrl}, Press{kK}, Press{kK}, Press{kJ}, Release{kJ}}, Outcome::combination,
         keys(true, false, false, false, false, 40), 4},
        {"a lone key is recorded on its release", {Press{kK}, Release{kK}}, Outcome::combination,
         keys(false, false, false, false, false, 40), 1},
        {"focus lost with nothing held cancels", {FocusLost{}}, Outcome::cancelled, none, 0},
        {"focus lost with keys held records them",
         {Press{kCtrl}, Press{kShift}, FocusLost{}}, Outcome::combination, keys(true, false, true, false, false, {}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh translator and capture for each case keep held-key state from leaking between
        // sequences.
        XKeyTranslator translator = pcKeyboard();
        HotkeyCapture capture;
        capture.start();
        std::optional<HotkeyCapture::Result> result;
        std::size_t endedAt = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            std::optional<HotkeyCapture::Result> now;
            if (const auto* press = std::get_if<Press>(&c.steps[i])) {
                // A keycode the translator cannot map yields no event, and the step is skipped.
                if (auto event = translator.translate(press->keycode, true, false)) now = capture.handle(*event);
            } else if (const auto* release = std::get_if<Release>(&c.steps[i])) {
                if (auto event = translator.translate(release->keycode, false, false)) now = capture.handle(*event);
            } else {
                now = capture.focusLost();
            }
            if (now) {
                // A second result would mean the capture went on listening after it ended.
                ASSERT_FALSE(result) << "ended twice, again at step " << i;
                result = now;
                endedAt = i;
            }
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome);
        EXPECT_EQ(result->config, c.config);
        EXPECT_EQ(endedAt, c.endsAtStep);
        // Every outcome, cancel included, leaves the capture stopped.
        EXPECT_FALSE(capture.isCapturing());
    }
}

// Both helpers mark the event non-coalesced. `flags` is the full modifier state after the change,
// not just the key that moved.
KeyEvent changed(std::uint16_t code, std::uint64_t flags) {
    return {KeyEventType::flagsChanged, code, KeyFlag::nonCoalesced | flags, false};
}
KeyEvent down(std::uint16_t code, std::uint64_t flags) { return {KeyEventType::keyDown, code, KeyFlag::nonCoalesced | flags, false}; }

class HotkeyRecorderPresenterTest : public ::testing::Test {
protected:
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);

    // Settings are persisted as one string under Settings::kUserDefaultsKey, so an empty result
    // means nothing was saved.
    std::optional<std::string> stored() { return defaults.stringForKey(Settings::kUserDefaultsKey); }
};

TEST_F(HotkeyRecorderPresenterTest, ShowsTheHotkeyInLinuxFormAndTheKeysWhileCapturing) {
    HotkeyRecorderPresenter recorder(settings, "Right Ctrl");
    int changes = 0;
    recorder.onChange = [&] { ++changes; };
    EXPECT_EQ(recorder.displayText(), "Right Ctrl");

    // startCapture raises the isRecordingHotkey setting, which stays up until the capture ends.
    recorder.startCapture();
    EXPECT_TRUE(settings->isRecordingHotkey.get());
    EXPECT_EQ(recorder.displayText(), "Press shortcut...");
    recorder.handle(changed(VirtualKey::control, KeyFlag::control));
    recorder.handle(changed(VirtualKey::option, KeyFlag::control | KeyFlag::option));
    EXPECT_EQ(recorder.displayText(), "Ctrl+Alt");
    // With Ctrl and Alt held, key code 40 makes three keys and ends the capture, storing
    // customModifiers together with the combination.
    recorder.handle(down(40, KeyFlag::control | KeyFlag::option));

    EXPECT_FALSE(settings->isRecordingHotkey.get());
    EXPECT_EQ(settings->hotkeyMode.get(), HotkeyMode::customModifiers);
    EXPECT_EQ(recorder.displayText(), "Ctrl+Alt+K");
    ASSERT_TRUE(stored());
    // The stored JSON spells this mode as "modifiers".
    EXPECT_NE(stored()->find("\"hotkeyMode\":\"modifiers\""), std::string::npos);
    // At least one change callback is expected per step: the start, two modifiers and the
    // finishing key.
    EXPECT_GE(changes, 4);

    // A change made elsewhere shows at once.
    settings->hotkeyConfig = keys(false, false, false, true, false, 49);
    EXPECT_EQ(recorder.displayText(), "Super+Space");
}

TEST_F(HotkeyRecorderPresenterTest, FnAloneKeepsTheStoredCombination) {
    const HotkeyConfig combination = keys(true, true, false, false, false, 40);
    settings->hotkeyMode = HotkeyMode::customModifiers;
    settings->hotkeyConfig = combination;
    HotkeyRecorderPresenter recorder(settings, "Right Ctrl");
    recorder.startCapture();
    // fn pressed and released with nothing else selects fn mode, but the earlier combination stays
    // in hotkeyConfig.
    recorder.handle(changed(VirtualKey::fn, KeyFlag::fn));
    recorder.handle(changed(VirtualKey::fn, 0));
    EXPECT_EQ(settings->hotkeyMode.get(), HotkeyMode::fnKey);
    EXPECT_EQ(settings->hotkeyConfig.get(), combination);
    EXPECT_TRUE(stored());
    EXPECT_EQ(recorder.displayText(), "Right Ctrl");
}

// However the capture stops, the global hotkey must come back; a cancel stores nothing.
TEST_F(HotkeyRecorderPresenterTest, EveryWayOfStoppingClearsTheRecordingFlag) {
    for (const char* way : {"Esc", "focus lost", "stopped", "destroyed"}) {
        SCOPED_TRACE(way);
        auto recorder = std::make_unique<HotkeyRecorderPresenter>(settings, "Right Ctrl");
        recorder->startCapture();
        ASSERT_TRUE(settings->isRecordingHotkey.get());
        // Esc arrives as a key down with no modifiers, which is the case that cancels instead of
        // being recorded.
        if (std::string(way) == "Esc") recorder->handle(down(VirtualKey::escape, 0));
        else if (std::string(way) == "focus lost") recorder->focusLost();
        else if (std::string(way) == "stopped") recorder->stopCapture();
        else recorder.reset();
        EXPECT_FALSE(settings->isRecordingHotkey.get());
        // After reset there is no recorder to ask, so only the shared setting is checked.
        if (recorder) {
            EXPECT_FALSE(recorder->isCapturing());
        }
        EXPECT_EQ(settings->hotkeyMode.get(), HotkeyMode::fnKey);
        // No way of stopping saves anything, so the mode stays at its fnKey default.
        EXPECT_FALSE(stored());
    }
}

// The recorder and the global hotkey see the same keys: while recording the hotkey stays silent,
// afterwards the recorded combination is the hotkey.
TEST_F(HotkeyRecorderPresenterTest, GlobalHotkeyIsSilentWhileCapturingAndUsesTheNewHotkeyAfterwards) {
    ManualMainQueue mainQueue;
    FakeKeyboardMonitor monitor;
    test::FakePermissionManager permissions;
    auto delegate = std::make_shared<test::RecordingHotkeyDelegate>();
    HotkeyManager manager(mainQueue, monitor, permissions);
    manager.setSettings(settings);
    manager.setDelegate(delegate);
    ASSERT_TRUE(manager.start());
    HotkeyRecorderPresenter recorder(settings, "Right Ctrl");
    // Each event goes to the monitor that feeds the manager and to the recorder. The main queue is
    // then drained so the manager's queued work runs before the next event.
    auto type = [&](const KeyEvent& event) {
        monitor.deliver(event);
        recorder.handle(event);
        mainQueue.runUntilIdle();
    };

    recorder.startCapture();
    type(changed(VirtualKey::fn, KeyFlag::fn));  // the old hotkey, held while recording
    type(changed(VirtualKey::control, KeyFlag::fn | KeyFlag::control));
    type(changed(VirtualKey::shift, KeyFlag::fn | KeyFlag::control | KeyFlag::shift));
    // Holding fn, Ctrl and Shift makes three keys, so the capture ends here with the new
    // combination, and holding the old fn hotkey triggered nothing.
    EXPECT_TRUE(delegate->calls.empty());
    ASSERT_FALSE(recorder.isCapturing());
    EXPECT_EQ(settings->hotkeyConfig.get(), keys(true, false, true, false, true, {}));
    // Releasing those keys after the capture ended still produces no press or release.
    type(changed(VirtualKey::shift, KeyFlag::fn | KeyFlag::control));
    type(changed(VirtualKey::control, KeyFlag::fn));
    type(changed(VirtualKey::fn, 0));
    EXPECT_TRUE(delegate->calls.empty());

    // Holding Ctrl, Shift and then fn matches the recorded combination, giving one press; letting
    // fn go gives one release.
    type(changed(VirtualKey::control, KeyFlag::control));
    type(changed(VirtualKey::shift, KeyFlag::control | KeyFlag::shift));
    type(changed(VirtualKey::fn, KeyFlag::control | KeyFlag::shift | KeyFlag::fn));
    type(changed(VirtualKey::fn, KeyFlag::control | KeyFlag::shift));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"press", "release"}));
    manager.stop();
}

}  // namespace
}  // namespace quonvera
