/*
 * Drives HotkeyManager through fakes. The keyboard monitor delivers each KeyEvent synchronously
 * and says whether the focused application receives it. A manual main queue holds delegate
 * notifications until it is run. A fake permission manager controls accessibility trust, and
 * Settings backed by in-memory defaults choose the mode and the custom combination. A table of
 * rule cases types key sequences and checks, for each case, which events are swallowed, which
 * notifications arrive and which log lines appear. Separate tests cover missing settings, settings
 * changed between events, the lifetimes of the delegate and the manager, ordering across threads,
 * the Esc grab, start failures and stopping.
 */
#include "services/HotkeyManager.h"

#include "dictation/contract/PermissionManagerInterface.h"
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"
#include "models/Settings.h"
#include "support/fakes/FakeKeyboardMonitor.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "support/FakePermissionManager.h"
#include "support/RecordingHotkeyDelegate.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quonvera {
namespace {

using test::RecordingHotkeyDelegate;

// Every helper ORs this flag into the event, so the cases need to list only the modifier flags.
constexpr std::uint64_t hw = KeyFlag::nonCoalesced;
constexpr std::uint64_t shift = KeyFlag::shift, control = KeyFlag::control, option = KeyFlag::option,
                        command = KeyFlag::command, fn = KeyFlag::fn;
// Key code the cases use as K in K-based combinations, passed as the combination's keyCode.
constexpr std::uint16_t kK = 40;

// For down, up and changed, `flags` is the full modifier state after the event, not the change.
// For example, changed(63, 0) means no modifiers remain. Only down can be marked as an
// auto-repeat.
KeyEvent down(std::uint16_t code, std::uint64_t flags = 0, bool repeat = false) {
    return {KeyEventType::keyDown, code, hw | flags, repeat};
}
KeyEvent up(std::uint16_t code, std::uint64_t flags = 0) { return {KeyEventType::keyUp, code, hw | flags, false}; }
KeyEvent changed(std::uint16_t code, std::uint64_t flags) { return {KeyEventType::flagsChanged, code, hw | flags, false}; }

// Each bool requires one modifier. Leaving `key` empty makes a modifiers-only combination, which
// matches on flagsChanged events alone.
HotkeyConfig combo(bool ctrl, bool opt, bool cmd, bool shf, bool useFn, std::optional<std::uint16_t> key = std::nullopt) {
    HotkeyConfig config;
    config.useControl = ctrl;
    config.useOption = opt;
    config.useCommand = cmd;
    config.useShift = shf;
    config.useFn = useFn;
    config.keyCode = key;
    return config;
}

class HotkeyManagerTest : public ::testing::Test {
protected:
    // Settings and delegate are attached before any test calls start. Tests can later swap them,
    // including for null settings or an empty delegate.
    HotkeyManagerTest() {
        manager->setSettings(settings);
        manager->setDelegate(delegate);
    }

    // Writes straight into the Settings object the manager shares.
    // SettingsChangesApplyToTheNextEvent shows the manager reads these values on each event, so
    // changing them mid-sequence takes effect without a restart.
    void configure(HotkeyMode mode, HotkeyConfig config = {}) {
        settings->hotkeyMode = mode;
        settings->hotkeyConfig = config;
    }

    // Types `event`; true when the focused application receives it.
    bool type(const KeyEvent& event) { return keyboard.deliver(event); }

    // Notifications are posted to ManualMainQueue, not delivered inside the event handler.
    // Draining the queue first makes `calls` include everything posted so far. Reading
    // delegate->calls directly sees only what has already run.
    std::vector<std::string> notifications() {
        queue.runUntilIdle();
        return delegate->calls;
    }

    // Members are destroyed in reverse order, so `manager`, declared last, is destroyed before the
    // queue, keyboard and permissions it receives as references. `settings` likewise comes after
    // the `defaults` it is built from.
    ManualMainQueue queue;
    FakeKeyboardMonitor keyboard;
    test::FakePermissionManager permissions;
    InMemoryUserDefaults defaults;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(defaults);
    std::shared_ptr<RecordingHotkeyDelegate> delegate = std::make_shared<RecordingHotkeyDelegate>();
    std::unique_ptr<HotkeyManager> manager = std::make_unique<HotkeyManager>(queue, keyboard, permissions);
};

struct Step {
    KeyEvent event;
    // Set to false for events the manager must swallow, such as Esc while the hotkey is held, or
    // the Command+Control+V shortcut.
    bool reachesApplication = true;
};

struct RuleCase {
    const char* name;
    HotkeyMode mode;
    HotkeyConfig config;
    std::vector<Step> steps;
    std::vector<std::string> notifications;
    std::vector<std::string> logLines;  // every "HotkeyManager: " line after start, without the prefix
    // When true, the fixture sets isRecordingHotkey before start. The cases show hotkey detection
    // is off then, but the paste shortcut still works.
    bool recordingHotkey = false;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Each case's steps run in order against one freshly started manager. Notifications are checked
// only after all steps, once the queue is drained.
const RuleCase kRuleCases[] = {
    {"fn press and release", HotkeyMode::fnKey, {},
     {{changed(63, fn)}, {changed(63, 0)}},
     {"press", "release"}, {"fn key PRESSED", "fn key RELEASED"}},
    {"fn reported again while held does nothing", HotkeyMode::fnKey, {},
     {{changed(63, fn)}, {changed(63, fn)}, {changed(56, fn | shift)}, {changed(56, fn)}, {changed(63, 0)}},
     {"press", "release"}, {"fn key PRESSED", "fn key RELEASED"}},
    {"fn let go while Shift is held releases only with a later bare fn event", HotkeyMode::fnKey, {},
     {{changed(56, shift)}, {changed(63, shift | fn)}, {changed(63, shift)}, {changed(56, 0)}, {changed(63, fn)},
      {changed(63, 0)}},
     {"press", "release"}, {"fn key PRESSED", "fn key RELEASED"}},
    {"other keys and other modifiers never release fn", HotkeyMode::fnKey, {},
     {{changed(63, fn)}, {down(0, fn)}, {up(0, fn)}, {changed(59, fn | control)}, {changed(59, 0)}},
     {"press"}, {"fn key PRESSED"}},
    {"Esc without fn passes through", HotkeyMode::fnKey, {},
     {{down(53)}, {down(53, 0, true)}, {up(53)}},
     {}, {}},
    {"Esc while fn is held is swallowed and cancels; letting go of fn sends nothing", HotkeyMode::fnKey, {},
     {{changed(63, fn)}, {down(53, fn), false}, {up(53, fn)}, {changed(63, 0)}, {down(53)}},
     {"press", "escape"}, {"fn key PRESSED", "Esc key pressed - cancelling"}},
    {"Control+Option: pressed in turn presses, Shift added releases", HotkeyMode::customModifiers,
     combo(true, true, false, false, false),
     {{changed(59, control)}, {changed(58, control | option)}, {changed(56, control | option | shift)},
      {changed(56, control | option)}},
     {"press", "release", "press"},
     {"⌃⌥ PRESSED", "⌃⌥ RELEASED", "⌃⌥ PRESSED"}},
    {"Control+Option with Shift from the start never presses", HotkeyMode::customModifiers,
     combo(true, true, false, false, false),
     {{changed(56, shift)}, {changed(59, shift | control)}, {changed(58, shift | control | option)}},
     {}, {}},
    {"Control+Option released by letting go of Control", HotkeyMode::customModifiers,
     combo(true, true, false, false, false),
     {{changed(58, option)}, {changed(59, option | control)}, {down(0, option | control)}, {changed(59, option)}},
     {"press", "release"}, {"⌃⌥ PRESSED", "⌃⌥ RELEASED"}},
    {"fn alone as a custom combination follows the fn rule", HotkeyMode::customModifiers,
     combo(false, false, false, false, true),
     {{changed(56, shift)}, {changed(63, shift | fn)}, {changed(63, shift)}, {changed(56, 0)}, {changed(63, fn)},
      {changed(63, 0)}},
     {"press", "release"}, {"fn PRESSED", "fn RELEASED"}},
    {"Esc while a custom combination is held cancels", HotkeyMode::customModifiers,
     combo(true, true, false, false, false),
     {{changed(59, control)}, {changed(58, control | option)}, {down(53, control | option), false},
      {changed(58, control)}, {changed(59, 0)}},
     {"press", "escape"}, {"⌃⌥ PRESSED", "Esc key pressed - cancelling"}},
    {"Command+Shift+K with Option also held presses; letting go of Shift releases", HotkeyMode::customModifiers,
     combo(false, false, true, true, false, kK),
     {{changed(55, command)}, {changed(56, command | shift)}, {changed(58, command | shift | option)},
      {down(kK, command | shift | option)}, {down(kK, command | shift | option, true)},
      {changed(56, command | option)}, {up(kK, command | option)}},
     {"press", "release"}, {"⇧⌘K PRESSED", "⇧⌘K RELEASED (modifiers changed)"}},
    {"Command+Shift+K: letting go of K releases while the modifiers are held", HotkeyMode::customModifiers,
     combo(false, false, true, true, false, kK),
     {{changed(55, command)}, {changed(56, command | shift)}, {down(kK, command | shift)}, {up(kK, command | shift)},
      {changed(56, command)}},
     {"press", "release"}, {"⇧⌘K PRESSED", "⇧⌘K RELEASED"}},
    {"Command+Shift+K: K without the modifiers, and other keys, do nothing", HotkeyMode::customModifiers,
     combo(false, false, true, true, false, kK),
     {{down(kK, command)}, {up(kK, command)}, {changed(56, command | shift)}, {down(0, command | shift)},
      {up(0, command | shift)}, {up(kK, command | shift)}},
     {}, {}},
    {"fn+K needs fn and releases when fn goes", HotkeyMode::customModifiers,
     combo(false, false, false, false, true, kK),
     {{down(kK)}, {up(kK)}, {changed(63, fn)}, {down(kK, fn)}, {changed(63, 0)}, {up(kK)}},
     {"press", "release"}, {"fnK PRESSED", "fnK RELEASED (modifiers changed)"}},
    {"an empty custom combination matches nothing", HotkeyMode::customModifiers, HotkeyConfig{},
     {{changed(56, shift)}, {changed(56, 0)}, {down(0)}, {up(0)}},
     {}, {}},
    {"Super+Ctrl+V in fn mode, with its auto-repeat", HotkeyMode::fnKey, {},
     {{changed(55, command)}, {changed(59, command | control)}, {down(9, command | control), false},
      {down(9, command | control, true), false}, {up(9, command | control)}},
     {"paste", "paste"},
     {"Cmd+Ctrl+V pressed - paste transcription", "Cmd+Ctrl+V pressed - paste transcription"}},
    {"Super+Ctrl+V with Shift and while the hotkey is held", HotkeyMode::fnKey, {},
     {{changed(63, fn)}, {down(9, fn | command | control | shift), false}, {changed(63, 0)}},
     {"press", "paste", "release"},
     {"fn key PRESSED", "Cmd+Ctrl+V pressed - paste transcription", "fn key RELEASED"}},
    {"Super+Ctrl+V with a modifier combination", HotkeyMode::customModifiers, combo(true, false, true, false, false),
     {{changed(59, control)}, {changed(55, control | command)}, {down(9, control | command), false},
      {changed(55, control)}},
     {"press", "paste", "release"},
     {"⌃⌘ PRESSED", "Cmd+Ctrl+V pressed - paste transcription", "⌃⌘ RELEASED"}},
    {"Super+Ctrl+V even when V is the hotkey's key", HotkeyMode::customModifiers,
     combo(true, false, true, false, false, 9),
     {{down(9, control | command), false}, {up(9, control | command)}},
     {"paste"}, {"Cmd+Ctrl+V pressed - paste transcription"}},
    {"V with only one of the two modifiers is typed", HotkeyMode::fnKey, {},
     {{down(9, command)}, {down(9, control)}, {down(9, fn | control)}},
     {}, {}},
    {"while recording a shortcut: no hotkey, but Super+Ctrl+V still", HotkeyMode::fnKey, {},
     {{changed(63, fn)}, {changed(63, 0)}, {down(53, fn)}, {down(9, command | control), false}},
     {"paste"}, {"Cmd+Ctrl+V pressed - paste transcription"}, true},
    {"while recording a shortcut: no custom combination", HotkeyMode::customModifiers,
     combo(false, false, true, true, false, kK),
     {{down(kK, command | shift)}, {up(kK, command | shift)}},
     {}, {}, true},
};

class HotkeyRuleTest : public HotkeyManagerTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(HotkeyRuleTest, NotifiesSwallowsAndLogsAsTheRulesSay) {
    const RuleCase& c = GetParam();
    configure(c.mode, c.config);
    settings->isRecordingHotkey = c.recordingHotkey;
    ASSERT_TRUE(manager->start());
    // The capture begins after start, so start's own log lines are excluded, as the logLines field
    // expects.
    LogCapture log;
    for (std::size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_EQ(type(c.steps[i].event), c.steps[i].reachesApplication) << "step " << i;
    EXPECT_EQ(notifications(), c.notifications);
    std::vector<std::string> lines;
    // 15 is the length of "HotkeyManager: " (13 letters plus colon and space), so only the message
    // text is compared.
    for (const auto& line : log.linesStartingWith("HotkeyManager: ")) lines.push_back(line.substr(15));
    EXPECT_EQ(lines, c.logLines);
    // Checked at the end of every case: the Esc grab must follow the held state, whether the
    // hotkey ended up held or released.
    EXPECT_EQ(keyboard.isEscapeGrabbed(), manager->isHotkeyPressed()) << "Esc is grabbed exactly while the hotkey is held";
}

INSTANTIATE_TEST_SUITE_P(Rules, HotkeyRuleTest, ::testing::ValuesIn(kRuleCases),
                         test::CaseName());

// With null settings, the fn change produces no press. Forcing the pressed state with
// setHotkeyPressed still grabs Esc. Esc and Command+Control+V are then both swallowed, and each
// notifies once.
TEST_F(HotkeyManagerTest, WithoutSettingsOnlyEscAndThePasteShortcutAreRecognised) {
    manager->setSettings(nullptr);
    ASSERT_TRUE(manager->start());
    type(changed(63, fn));
    manager->setHotkeyPressed(true);
    EXPECT_TRUE(keyboard.isEscapeGrabbed());
    EXPECT_FALSE(type(down(53)));
    EXPECT_FALSE(type(down(9, command | control)));
    EXPECT_EQ(notifications(), (std::vector<std::string>{"escape", "paste"}));
}

// Trace: in fn mode, fn down then up gives press and release. After switching to an Option-only
// combination, fn does nothing and Option gives press. The Option release arrives while recording
// is on, so it is ignored and the manager still treats Option as held. The repeated Option-down
// therefore adds nothing, and the final release gives the fourth notification.
TEST_F(HotkeyManagerTest, SettingsChangesApplyToTheNextEvent) {
    ASSERT_TRUE(manager->start());
    type(changed(63, fn));
    type(changed(63, 0));
    configure(HotkeyMode::customModifiers, combo(false, true, false, false, false));
    type(changed(63, fn));
    type(changed(58, option));
    settings->isRecordingHotkey = true;
    type(changed(58, 0));
    settings->isRecordingHotkey = false;
    type(changed(58, option));  // still held as far as the manager knows: nothing new
    type(changed(58, 0));
    EXPECT_EQ(notifications(), (std::vector<std::string>{"press", "release", "press", "release"}));
}

// Three phases. First, a press sits on the queue until drained. Next, a release posted while the
// delegate is an empty weak_ptr is dropped, not delivered later. Last, a press queued just before
// the manager is destroyed never reaches the restored delegate.
TEST_F(HotkeyManagerTest, NotificationsAreQueuedAndSkippedOnceDelegateOrManagerIsGone) {
    ASSERT_TRUE(manager->start());
    type(changed(63, fn));
    EXPECT_TRUE(delegate->calls.empty()) << "never called from inside the event handler";
    EXPECT_EQ(notifications(), std::vector<std::string>{"press"});

    type(changed(63, 0));
    auto released = delegate;
    manager->setDelegate(std::weak_ptr<RecordingHotkeyDelegate>{});
    EXPECT_EQ(notifications(), std::vector<std::string>{"press"});

    manager->setDelegate(delegate);
    type(changed(63, fn));
    manager.reset();
    EXPECT_EQ(notifications(), std::vector<std::string>{"press"});
}

// 50 press/release pairs plus one paste give 101 calls. Index 99 is the last release. waitFor runs
// the main queue while the other thread posts. Joining only after the wait lets the queue be
// serviced while the thread is still typing.
TEST_F(HotkeyManagerTest, EventsFromTheMonitorsThreadReachTheDelegateOnTheMainQueueInOrder) {
    ASSERT_TRUE(manager->start());
    std::thread monitorThread([&] {
        for (int i = 0; i < 50; ++i) {
            type(changed(63, fn));
            type(changed(63, 0));
        }
        type(down(9, command | control));
    });
    EXPECT_TRUE(queue.waitFor([&] { return delegate->calls.size() == 101; }));
    monitorThread.join();
    EXPECT_EQ(delegate->calls.front(), "press");
    EXPECT_EQ(delegate->calls[99], "release");
    EXPECT_EQ(delegate->calls.back(), "paste");
}

// setHotkeyPressed only moves the Esc grab: it sends no notification. Once it is cleared, Esc
// reaches the application again.
TEST_F(HotkeyManagerTest, SetHotkeyPressedMovesTheEscGrabWithoutNotifying) {
    ASSERT_TRUE(manager->start());
    manager->setHotkeyPressed(true);
    EXPECT_TRUE(keyboard.isEscapeGrabbed());
    manager->setHotkeyPressed(false);
    EXPECT_FALSE(keyboard.isEscapeGrabbed());
    EXPECT_TRUE(type(down(53)));
    EXPECT_TRUE(notifications().empty());
}

// A start without trust fails, leaves the keyboard unstarted, and prompts only on the first
// attempt. The second attempt logs only the missing permission. Once trust is granted, start
// succeeds with no further prompt.
TEST_F(HotkeyManagerTest, StartWithoutTrustPromptsOnlyTheFirstTime) {
    permissions.accessibilityTrusted = false;
    LogCapture log;
    EXPECT_FALSE(manager->start());
    EXPECT_FALSE(manager->start());
    EXPECT_EQ(permissions.prompts, 1);
    EXPECT_EQ(keyboard.startCount(), 0);
    EXPECT_EQ(log.linesStartingWith("HotkeyManager: "),
              (std::vector<std::string>{"HotkeyManager: Accessibility permission not granted",
                                        "HotkeyManager: Opening Accessibility settings - please enable Quonvera",
                                        "HotkeyManager: Accessibility permission not granted"}));
    permissions.accessibilityTrusted = true;
    EXPECT_TRUE(manager->start());
    EXPECT_EQ(permissions.prompts, 1);
}

// A start that fails because the monitor cannot start logs the failure and never logs success. The
// manager can still be started again once the monitor succeeds.
TEST_F(HotkeyManagerTest, StartFailsWhenTheKeyboardCannotBeWatched) {
    keyboard.startSucceeds = false;
    LogCapture log;
    EXPECT_FALSE(manager->start());
    EXPECT_TRUE(log.contains("HotkeyManager: Failed to create event tap"));
    EXPECT_FALSE(log.contains("HotkeyManager: Started successfully"));
    keyboard.startSucceeds = true;
    EXPECT_TRUE(manager->start());
    EXPECT_TRUE(log.contains("HotkeyManager: Started successfully"));
}

// stop clears the pressed state and the Esc grab without queuing a release. Afterwards, events
// reach the application unobserved. Destroying a running manager stops the monitor and logs
// exactly one stop line.
TEST_F(HotkeyManagerTest, StopClearsThePressedStateSilentlyAndDestructionStops) {
    LogCapture log;
    ASSERT_TRUE(manager->start());
    type(changed(63, fn));
    manager->stop();
    EXPECT_FALSE(manager->isHotkeyPressed());
    EXPECT_FALSE(keyboard.isRunning());
    EXPECT_FALSE(keyboard.isEscapeGrabbed());
    EXPECT_EQ(notifications(), std::vector<std::string>{"press"});
    EXPECT_TRUE(type(changed(63, 0)));
    EXPECT_EQ(notifications(), std::vector<std::string>{"press"});

    ASSERT_TRUE(manager->start());
    log.clear();
    manager.reset();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"HotkeyManager: Stopped"});
    EXPECT_FALSE(keyboard.isRunning());
}

// An explicit stop followed by destruction must still log "Stopped" only once, so destruction
// after stop adds no second line.
TEST_F(HotkeyManagerTest, QuittingLogsTheStopOnce) {
    ASSERT_TRUE(manager->start());
    LogCapture log;
    manager->stop();  // the coordinator's clean-up
    manager.reset();  // then the services go away
    EXPECT_EQ(log.lines(), std::vector<std::string>{"HotkeyManager: Stopped"});
}

}  // namespace
}  // namespace quonvera
