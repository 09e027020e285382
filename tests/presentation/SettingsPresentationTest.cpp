/*
 * Checks the settings-window helpers: vocabulary editing, chip placement in wrapping rows,
 * general-settings texts, the launch-at-login toggle, the debug reset actions and the permissions
 * panel. Settings sit on in-memory defaults, so stored() reads the saved JSON under
 * Settings::kUserDefaultsKey and shows what was persisted. Login registration goes through a fake
 * whose registered and failure fields the tests set and read.
 */
#include "presentation/CustomVocabulary.h"
#include "presentation/DebugActions.h"
#include "presentation/FlowPlacement.h"
#include "presentation/GeneralSettingsTexts.h"
#include "presentation/LaunchAtLogin.h"
#include "presentation/PermissionsPanel.h"

#include "core/Log.h"
#include "models/Settings.h"
#include "support/fakes/FakeLoginItem.h"
#include "support/fakes/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quonvera {
namespace {

using Terms = std::vector<std::string>;

class SettingsFixture : public ::testing::Test {
protected:
    InMemoryUserDefaults defaults;
    // Built after defaults, which it reads and writes, by member order.
    Settings settings{defaults};

    // Returns an empty string when nothing has been saved yet.
    std::string stored() { return defaults.stringForKey(Settings::kUserDefaultsKey).value_or(""); }
};

using CustomVocabularyTest = SettingsFixture;

// Only spaces and tabs are trimmed, and terms are compared exactly, so another letter case adds a
// new term. A blank or repeated term adds nothing. defaults is cleared before each add, so a
// non-empty store shows that this add saved. canAddTerm is true for any non-empty typing, blanks
// included.
TEST_F(CustomVocabularyTest, AddsTrimmedNewTermsOnlyAndSaves) {
    struct Case {
        const char* typed;
        bool added;
        Terms after;
    } cases[] = {
        {"  Kubernetes ", true, {"Kubernetes"}},
        {"Kubernetes", false, {"Kubernetes"}},                    // the same term again
        {"\tkubernetes\t", true, {"Kubernetes", "kubernetes"}},   // another letter case is another term
        {"   ", false, {"Kubernetes", "kubernetes"}},             // blanks enable Add but add nothing
        {"two\nlines ", true, {"Kubernetes", "kubernetes", "two\nlines"}},  // only spaces and tabs go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(canAddTerm(c.typed));
        defaults.values.clear();
        EXPECT_EQ(addVocabularyTerm(settings, c.typed), c.added);
        EXPECT_EQ(settings.aiCustomVocabulary.get(), c.after);
        EXPECT_EQ(stored().empty(), !c.added);
    }
    EXPECT_FALSE(canAddTerm(""));
}

TEST_F(CustomVocabularyTest, RemovingATermRemovesEveryEqualEntry) {
    // Every entry equal to the term is removed, the rest keep their order, and the result is saved
    // as JSON.
    settings.aiCustomVocabulary = Terms{"a", "b", "a", "c", "a"};
    removeVocabularyTerm(settings, "a");
    EXPECT_EQ(settings.aiCustomVocabulary.get(), (Terms{"b", "c"}));
    EXPECT_NE(stored().find("\"aiCustomVocabulary\":[\"b\",\"c\"]"), std::string::npos);
}

// Chips are placed left to right with a 6 px gap both ways, and a chip that would pass the width
// starts a new row 6 px below the tallest chip of the row before. At width 100 the rows start at y
// 0, 30, 56 and 82, so the height is 82 + 10 = 92. At width 400, x runs 102 + 30 + 6 = 138, then
// 138 + 120 + 6 = 264. The reported width is the given width, not the content's.
TEST(FlowPlacementTest, PlacesItemsInRowsThatWrapAtTheWidth) {
    const std::vector<FlowSize> chips = {{40, 20}, {50, 24}, {30, 20}, {120, 20}, {10, 10}};
    struct Case {
        int width;
        std::vector<FlowPoint> positions;
        int height;
    } cases[] = {
        // 40 + 6 + 50 = 96 fits; 102 + 30 > 100 wraps below the taller chip of the first row.
        {100, {{0, 0}, {46, 0}, {0, 30}, {0, 56}, {0, 82}}, 92},
        {400, {{0, 0}, {46, 0}, {102, 0}, {138, 0}, {264, 0}}, 24},
        // Every chip is wider than the row: each gets a row of its own, the first never wraps.
        {5, {{0, 0}, {0, 26}, {0, 56}, {0, 82}, {0, 108}}, 118},
        {0, {{0, 0}, {0, 26}, {0, 56}, {0, 82}, {0, 108}}, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const FlowPlacement placement = placeInRows(chips, c.width, 6);
        EXPECT_EQ(placement.positions, c.positions);
        EXPECT_EQ(placement.size, (FlowSize{c.width, c.height}));
    }
    // No chips give a height of 0 at the given width.
    EXPECT_EQ(placeInRows({}, 100, 6).size, (FlowSize{100, 0}));
}

TEST(GeneralSettingsTextsTest, ModelRowsGiveSizesOrSayTheModelsAreNotInTheBuild) {
    // Sizes come from the supplied function, so the rows only arrange texts. Without models in the
    // build, every row's detail says so instead.
    const auto size = [](WhisperModel model) { return model == WhisperModel::tiny ? "~75 MB" : "~1 GB"; };
    const auto rows = whisperModelRows(true, size);
    ASSERT_EQ(rows.size(), kAllWhisperModels.size());
    EXPECT_EQ(rows.front(), (WhisperModelRow{WhisperModel::tiny, "Tiny (fastest)", "~75 MB"}));
    EXPECT_EQ(rows.back().name, "Large V3 Turbo (recommended)");
    for (const auto& row : whisperModelRows(false, size)) EXPECT_EQ(row.detail, "Not part of this build");
    EXPECT_EQ(whisperModelCaption(true), "Models are downloaded on first use. Larger models are more accurate but slower.");
    EXPECT_NE(whisperModelCaption(false).find("cloud service"), std::string::npos);
}

TEST(GeneralSettingsTextsTest, MicrophoneChoicesStartWithTheSystemDefault) {
    const std::vector<AudioDevice> devices = {{1, "usb-mic", "USB Mic"}, {2, "builtin", "Built-in"}};
    // A nullopt selection maps to row 0, System Default. A UID matching no device gives nullopt,
    // not row 0.
    const auto choices = microphoneChoices(devices);
    EXPECT_EQ(choices, (std::vector<MicrophoneChoice>{{std::nullopt, "System Default"}, {"usb-mic", "USB Mic"},
                                                      {"builtin", "Built-in"}}));
    EXPECT_EQ(selectedMicrophoneRow(choices, std::nullopt), 0u);
    EXPECT_EQ(selectedMicrophoneRow(choices, "builtin"), 2u);
    EXPECT_EQ(selectedMicrophoneRow(choices, "unplugged"), std::nullopt);
}

TEST(GeneralSettingsTextsTest, HotkeyCaptionNamesTheConfiguredHotkey) {
    HotkeyConfig controlOption;
    controlOption.useControl = controlOption.useOption = true;
    struct Case {
        HotkeyMode mode;
        HotkeyConfig config;
        const char* caption;
    } cases[] = {
        {HotkeyMode::fnKey, controlOption, "Hold Right Ctrl to start recording, release to transcribe. Click to change."},
        {HotkeyMode::customModifiers, controlOption, "Hold Ctrl+Alt to record. Click to change."},
        {HotkeyMode::customModifiers, HotkeyConfig{}, "Hold None to record. Click to change."},
    };
    // In fnKey mode the caption names the given hotkey and ignores the modifier config. In custom
    // mode it lists the modifiers, or None when none is set.
    for (const Case& c : cases) EXPECT_EQ(hotkeyCaption(c.mode, c.config, "Right Ctrl"), c.caption);
}

TEST(GeneralSettingsTextsTest, DebugSectionShowsFromTheFifthClick) {
    // The build number and its parentheses are dropped when the build is empty.
    EXPECT_EQ(versionLine("0.1.0", "42"), "Version 0.1.0 (42)");
    EXPECT_EQ(versionLine("0.1.0", ""), "Version 0.1.0");
    VersionClicks clicks;
    // Clicks one to four return false. From the fifth on, every click returns true and the debug
    // section stays shown.
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(clicks.click()) << i;
    EXPECT_TRUE(clicks.click());
    EXPECT_TRUE(clicks.click());
    EXPECT_TRUE(clicks.showsDebugSection());
}

class LaunchAtLoginTest : public SettingsFixture {
protected:
    FakeLoginItem loginItem;
    // Built after loginItem and the inherited settings, both of which it uses.
    LaunchAtLogin toggle{settings, loginItem};
};

TEST_F(LaunchAtLoginTest, RegistersAndUnregistersAndSaves) {
    // set returns the resulting state, registers or unregisters the login item, and saves the
    // setting either way.
    EXPECT_TRUE(toggle.set(true));
    EXPECT_TRUE(loginItem.registered);
    EXPECT_TRUE(settings.launchAtLogin.get());
    EXPECT_NE(stored().find("\"launchAtLogin\":true"), std::string::npos);
    EXPECT_FALSE(toggle.set(false));
    EXPECT_FALSE(loginItem.registered);
    EXPECT_NE(stored().find("\"launchAtLogin\":false"), std::string::npos);
}

TEST_F(LaunchAtLoginTest, AFailureTurnsTheToggleAndTheSettingBackAndIsLogged) {
    // On failure the setting is turned back and saved as false, set returns false, and one line
    // with the failure text is logged.
    loginItem.failure = "Permission denied";
    LogCapture log;
    EXPECT_FALSE(toggle.set(true));
    EXPECT_FALSE(settings.launchAtLogin.get());
    EXPECT_NE(stored().find("\"launchAtLogin\":false"), std::string::npos);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Failed to update launch at login: Permission denied"}));
}

TEST_F(LaunchAtLoginTest, TheToggleShowsWhatIsRegistered) {
    settings.launchAtLogin = true;  // the entry was removed behind the application's back
    // refresh makes the setting match the login item's registration in both directions and returns
    // that state.
    EXPECT_FALSE(toggle.refresh());
    EXPECT_FALSE(settings.launchAtLogin.get());
    loginItem.registered = true;
    EXPECT_TRUE(toggle.refresh());
    EXPECT_TRUE(settings.launchAtLogin.get());
}

using DebugActionsTest = SettingsFixture;

TEST_F(DebugActionsTest, ResetAllAppDataRemovesTheStoreAndTheAutostartEntryAndQuits) {
    FakeLoginItem loginItem;
    loginItem.registered = true;
    settings.hasCompletedFirstLaunch = true;
    settings.launchAtLogin = true;
    settings.save();
    defaults.setString("com.quonvera.installID", "ID");
    int quits = 0;
    // The quit callback runs once and already sees an empty store, including the unrelated install
    // ID key, so nothing is written back before quitting. The login item ends unregistered and the
    // in-memory flags are reset.
    resetAllAppData(defaults, loginItem, settings, [&] {
        ++quits;
        EXPECT_TRUE(defaults.values.empty());  // nothing is written back before quitting
    });
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(defaults.values.empty());
    EXPECT_FALSE(loginItem.registered);
    EXPECT_FALSE(settings.hasCompletedFirstLaunch.get());
}

TEST_F(DebugActionsTest, ResetFirstLaunchSaves) {
    settings.hasCompletedFirstLaunch = true;
    // Resetting the first-launch flag writes false to the store at once.
    resetFirstLaunch(settings);
    EXPECT_NE(stored().find("\"hasCompletedFirstLaunch\":false"), std::string::npos);
}

TEST(PermissionsPanelTest, AskedMicrophoneAccessIsCheckedAgainAndTheKeyboardProblemIsGiven) {
    bool serverAnswers = false;
    int helpOpened = 0;
    // The first callback gives the status, the second the keyboard problem, the third opens help,
    // and the fourth makes the request, which here answers true at once.
    PermissionsPanel panel({[&] { return PermissionStatus{false, serverAnswers}; },
                            [] { return std::optional<std::string>("This is a Wayland session."); },
                            [&] { ++helpOpened; }, [](std::function<void(bool)> answer) { answer(true); }});
    // The status reads all false until the first refresh.
    EXPECT_EQ(panel.status(), (PermissionStatus{false, false}));  // before the first check
    panel.refresh();
    EXPECT_EQ(panel.keyboardAccessProblem(), "This is a Wayland session.");
    bool done = false;
    panel.requestMicrophone([&] { done = true; });
    EXPECT_TRUE(done);
    // The request answers granted, but the panel checks the status again afterwards, and
    // microphone follows the sound server. A null completion is accepted.
    EXPECT_FALSE(panel.status().microphone);  // granted, but no sound server answers
    serverAnswers = true;
    panel.requestMicrophone(nullptr);
    EXPECT_TRUE(panel.status().microphone);
    panel.openKeyboardAccessHelp();
    EXPECT_EQ(helpOpened, 1);
}

}  // namespace
}  // namespace quonvera
