/*
 * Drives the settings window through the fixture the way a user or screen reader would: it finds
 * controls by accessible name, presses or types into them, and then checks both the Settings
 * object and the text saved under the settings key in the in-memory defaults. Most tests open the
 * window only after setting up the fixture's settings, devices or permission answers, because the
 * controller reads them as the window is built. Later tests check what the window does when things
 * change underneath it: the connected devices, the hotkey, the vocabulary, the autostart entry and
 * the permission answers.
 */
#include "SettingsWindowFixture.h"

#include "presentation/FlowPlacement.h"
#include "presentation/DebugActions.h"
#include "ui/GeneralSettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace quonvera::ui::test {
namespace {

// Adds helpers that switch tabs by their visible title and read the labels on the current tab.
class SettingsWindowTest : public SettingsWindowFixture {
protected:
    // Shows the tab titled `title` and returns the window.
    QWidget* showTab(const QString& title) {
        // Reuses the window already open, so switching tabs keeps its state; after closeWindow the
        // controller's window is null and this opens a fresh one.
        SettingsWindow* window = controller ? controller->window() : nullptr;
        if (!window) window = open();
        // A title with no match leaves the current tab as it was; the loop does not stop at a
        // match, so duplicate titles end on the last one.
        for (int i = 0; i < window->tabs()->count(); ++i)
            if (window->tabs()->tabText(i) == title) window->tabs()->setCurrentIndex(i);
        pumpEvents();
        return window;
    }

    // The texts of every visible label in the current tab.
    QStringList visibleTexts(QWidget* window) {
        QStringList texts;
        // The cast is unchecked, so callers must pass a SettingsWindow. Only the current page is
        // searched, and isVisibleTo drops labels hidden within it.
        QWidget* page = static_cast<SettingsWindow*>(window)->tabs()->currentWidget();
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page)) texts << label->text();
        return texts;
    }
};

TEST_F(SettingsWindowTest, OpensWithFourTabsAtItsFixedSizeAndBringsTheOpenWindowForward) {
    SettingsWindow* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(450, 480));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    QStringList titles;
    for (int i = 0; i < window->tabs()->count(); ++i) {
        titles << window->tabs()->tabText(i);
        EXPECT_FALSE(window->tabs()->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(titles, (QStringList{"General", "AI", "Updates", "Permissions"}));
    // A second open() reuses the existing controller, which shows its window again instead of
    // making another.
    EXPECT_EQ(open(), window);  // opening again shows the same window
}

// Each control changes its setting and saves at once.
TEST_F(SettingsWindowTest, EveryControlChangesItsSettingAndSaves) {
    // With two devices the microphone picker lists three entries, System Default first, so index 2
    // below is "Built-in" with ID "builtin".
    devices = std::vector<AudioDevice>{{1, "usb-mic", "USB Mic"}, {2, "builtin", "Built-in"}};
    // Each case names the tab and control, how to change it, a check on the Settings object and a
    // fragment that the saved text must contain.
    struct Case {
        const char* tab;
        const char* control;
        std::function<void(QWidget*)> change;
        std::function<bool(const Settings&)> changed;
        const char* storedMember;
    };
    const Case cases[] = {
        {"General", "Whisper Model",
         [](QWidget* w) {
             auto* picker = static_cast<QComboBox*>(w);
             picker->setCurrentIndex(0);
             // Qt emits activated only for user choices, not for setCurrentIndex, so the test
             // emits it itself to act as a user picking index 0, the tiny model.
             emit picker->activated(0);
         },
         [](const Settings& s) { return s.whisperModel.get() == WhisperModel::tiny; }, "\"whisperModel\":\"tiny\""},
        {"General", "Microphone",
         [](QWidget* w) {
             auto* picker = static_cast<QComboBox*>(w);
             picker->setCurrentIndex(2);
             emit picker->activated(2);
         },
         [](const Settings& s) { return s.selectedMicrophoneID.get() == std::optional<std::string>("builtin"); },
         "\"selectedMicrophoneID\":\"builtin\""},
        {"General", "Language",
         [](QWidget* w) {
             auto* field = static_cast<QLineEdit*>(w);
             // Selecting everything first makes the typed "de" replace the field's text rather
             // than add to it.
             field->selectAll();
             QTest::keyClicks(field, "de");
         },
         [](const Settings& s) { return s.language.get() == "de"; }, "\"language\":\"de\""},
        {"General", "Launch at Login", [](QWidget* w) { static_cast<QCheckBox*>(w)->click(); },
         [](const Settings& s) { return s.launchAtLogin.get(); }, "\"launchAtLogin\":true"},
        {"General", "Streaming Transcription", [](QWidget* w) { static_cast<QCheckBox*>(w)->click(); },
         [](const Settings& s) { return s.streamingTranscription.get(); }, "\"streamingTranscription\":true"},
        {"AI", "Auto-format transcriptions", [](QWidget* w) { static_cast<QCheckBox*>(w)->click(); },
         [](const Settings& s) { return !s.aiAutoFormat.get(); }, "\"aiAutoFormat\":false"},
        {"AI", "Smart corrections", [](QWidget* w) { static_cast<QCheckBox*>(w)->click(); },
         [](const Settings& s) { return !s.aiSmartCorrections.get(); }, "\"aiSmartCorrections\":false"},
        {"Updates", "Download updates automatically", [](QWidget* w) { static_cast<QCheckBox*>(w)->click(); },
         [](const Settings& s) { return s.downloadUpdatesAutomatically.get(); }, "\"downloadUpdatesAutomatically\":true"},
        {"Updates", "Check for updates automatically", [](QWidget* w) { static_cast<QCheckBox*>(w)->click(); },
         [](const Settings& s) { return !s.checkForUpdatesAutomatically.get(); },
         "\"checkForUpdatesAutomatically\":false"},
    };
    // All cases share one window, so each starts where the last left it; "Download updates
    // automatically" comes before "Check for updates automatically" so it is still enabled when
    // clicked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* window = showTab(c.tab);
        QWidget* control = findByAccessibleName(window, c.control);
        ASSERT_NE(control, nullptr);
        // Clearing the stored values first means the fragment can only come from a save caused by
        // this change, not by an earlier case.
        defaults.values.clear();
        c.change(control);
        pumpEvents();
        EXPECT_TRUE(c.changed(*settings));
        EXPECT_TRUE(storedHas(c.storedMember)) << stored();
    }
    // Turning Launch at Login on in the loop also registered the fake autostart entry.
    EXPECT_TRUE(loginItem.registered);
    // Without automatic checks the download toggle is greyed out and keeps its value.
    auto* download = findByAccessibleName<QCheckBox>(showTab("Updates"), "Download updates automatically");
    EXPECT_FALSE(download->isEnabled());
    // The toggle still shows the value the earlier case set, though it can no longer be changed.
    EXPECT_TRUE(download->isChecked());
    EXPECT_TRUE(settings->downloadUpdatesAutomatically.get());
}

TEST_F(SettingsWindowTest, MicrophonePickerFollowsDeviceChangesAndKeepsAnAbsentChoice) {
    // Set before the window opens, while the fixture's device list is still empty.
    settings->selectedMicrophoneID = std::string("usb-mic");
    auto* picker = findByAccessibleName<QComboBox>(open(), "Microphone");
    ASSERT_NE(picker, nullptr);
    // With no devices connected only System Default is listed.
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->itemText(0), "System Default");
    // Neither System Default nor any device is selected, so the picker shows the stored choice as
    // absent rather than replacing it.
    EXPECT_EQ(picker->currentIndex(), -1);  // the stored device is not connected

    // Once the devices change and events are pumped, the picker is rebuilt and now finds the
    // stored "usb-mic" at index 2.
    devices = std::vector<AudioDevice>{{1, "builtin", "Built-in"}, {2, "usb-mic", "USB Mic"}};
    pumpEvents();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentText(), "USB Mic");
    EXPECT_EQ(settings->selectedMicrophoneID.get(), std::optional<std::string>("usb-mic"));
    // stored() gives an empty string when nothing was saved under the key, so this shows the
    // rebuild did not save the settings.
    EXPECT_EQ(stored(), "");  // following the devices writes nothing
}

TEST_F(SettingsWindowTest, ModelsOutsideTheBuildAreShownAndTheChoiceIsKept) {
    // Set before open(), which builds the controller from the environment.
    environment.localModelsInBuild = false;
    settings->whisperModel = WhisperModel::small;
    QWidget* window = open();
    auto* picker = findByAccessibleName<QComboBox>(window, "Whisper Model");
    ASSERT_NE(picker, nullptr);
    // Every model is still listed; the item data under Qt::UserRole + 1 carries the note shown
    // beside each one.
    EXPECT_EQ(picker->count(), 7);
    EXPECT_EQ(picker->currentText(), "Small (balanced)");
    EXPECT_EQ(picker->itemData(0, Qt::UserRole + 1).toString(), "Not part of this build");
    // The picker is disabled, yet it keeps showing and storing the earlier choice of the small
    // model.
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_TRUE(visibleTexts(window).contains(
        "Local models are not part of this build. Recordings are transcribed by the cloud service."));
    EXPECT_EQ(settings->whisperModel.get(), WhisperModel::small);
}

TEST_F(SettingsWindowTest, DebugSectionShowsOnTheFifthClickAndIsGoneAfterReopening) {
    QWidget* window = open();
    // The ternary avoids dereferencing a missing button: an empty string makes the expectation
    // fail instead of crashing.
    EXPECT_EQ(findByAccessibleName(window, "Version") ? findByAccessibleName<QPushButton>(window, "Version")->text()
                                                      : QString(),
              "Version 0.1.0 (7)");
    // The first four presses must not reveal the debug buttons; the loop counter is printed with a
    // failure.
    for (int click = 1; click <= 4; ++click) {
        ASSERT_TRUE(pressAccessible(window, "Version"));
        EXPECT_EQ(findByAccessibleName(window, "Reset First Launch"), nullptr) << click;
    }
    ASSERT_TRUE(pressAccessible(window, "Version"));
    EXPECT_NE(findByAccessibleName(window, "Reset First Launch"), nullptr);
    EXPECT_NE(findByAccessibleName(window, "Reset All App Data"), nullptr);

    // Set directly so that the reset has something to change and save.
    settings->hasCompletedFirstLaunch = true;
    ASSERT_TRUE(pressAccessible(window, "Reset First Launch"));
    EXPECT_FALSE(settings->hasCompletedFirstLaunch.get());
    EXPECT_TRUE(storedHas("\"hasCompletedFirstLaunch\":false"));

    // Closing destroys the window, so the reopened window starts with the debug section hidden and
    // its press count from zero.
    closeWindow();
    EXPECT_EQ(controller->window(), nullptr);  // destroyed with everything it showed
    window = open();
    EXPECT_EQ(findByAccessibleName(window, "Reset First Launch"), nullptr);
}

TEST_F(SettingsWindowTest, ResetAllAppDataAsksFirstThenClearsEverythingAndQuits) {
    // The autostart entry and a saved setting are put in place so the reset has them to remove.
    loginItem.registered = true;
    settings->launchAtLogin = true;
    settings->save();
    // A key outside the settings key shows that the reset empties the whole defaults store, not
    // only the settings.
    defaults.setString("com.quonvera.analytics", "[]");
    QWidget* window = open();
    // Five presses on the version button reveal the reset buttons.
    for (int click = 0; click < 5; ++click) pressAccessible(window, "Version");

    // The alert is looked up by object name among the window's children on each call rather than
    // kept between presses.
    auto alertOf = [&] { return window->findChild<QMessageBox*>("ResetAllAppDataAlert"); };
    ASSERT_TRUE(pressAccessible(window, "Reset All App Data"));
    pumpEvents();
    ASSERT_NE(alertOf(), nullptr);
    EXPECT_EQ(alertOf()->text().toStdString(), kResetAllAppDataMessage);
    ASSERT_TRUE(pressAccessible(alertOf(), "Cancel"));
    pumpEvents();
    // Cancel leaves every stored value in place and does not quit.
    EXPECT_FALSE(defaults.values.empty());
    EXPECT_EQ(quits, 0);

    ASSERT_TRUE(pressAccessible(window, "Reset All App Data"));
    pumpEvents();
    ASSERT_NE(alertOf(), nullptr);
    EXPECT_EQ(alertOf()->windowTitle(), "Reset All App Data?");
    // Confirming empties the defaults, removes the autostart entry, leaves first launch unfinished
    // and calls quitApplication once, counted in quits.
    ASSERT_TRUE(pressAccessible(alertOf(), "Reset"));
    pumpEvents();
    EXPECT_TRUE(defaults.values.empty());
    EXPECT_FALSE(loginItem.registered);
    EXPECT_FALSE(settings->hasCompletedFirstLaunch.get());
    EXPECT_EQ(quits, 1);
}

TEST_F(SettingsWindowTest, LaunchAtLoginShowsTheEntryAndGoesBackWhenItCannotBeWritten) {
    loginItem.registered = true;  // in place although the setting says otherwise
    QWidget* window = open();
    auto* toggle = findByAccessibleName<QCheckBox>(window, "Launch at Login");
    ASSERT_NE(toggle, nullptr);
    // The toggle shows the entry that is really in place, and the setting is brought in line with
    // it.
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(settings->launchAtLogin.get());

    // Unchecking removes the fake autostart entry at once, without pumping events.
    toggle->click();
    EXPECT_FALSE(loginItem.registered);
    // The fake now fails to write the entry, so checking the toggle again cannot register it.
    loginItem.failure = "Read-only file system";
    toggle->click();
    pumpEvents();
    // After the failure the toggle goes back to unchecked, and the setting is saved as false.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(settings->launchAtLogin.get());
    EXPECT_TRUE(storedHas("\"launchAtLogin\":false"));
}

TEST_F(SettingsWindowTest, HotkeyCaptionFollowsTheHotkey) {
    QWidget* window = open();
    EXPECT_TRUE(visibleTexts(window).contains(
        "Hold Right Ctrl to start recording, release to transcribe. Click to change."));
    HotkeyConfig config;
    config.useControl = config.useOption = true;
    config.keyCode = 40;
    // The caption changes as the settings change, without events being pumped before the check.
    settings->hotkeyConfig = config;
    settings->hotkeyMode = HotkeyMode::customModifiers;
    EXPECT_TRUE(visibleTexts(window).contains("Hold Ctrl+Alt+K to record. Click to change."));
}

TEST_F(SettingsWindowTest, VocabularyTermsAreAddedAndRemovedAsChips) {
    QWidget* window = showTab("AI");
    auto* field = findByAccessibleName<QLineEdit>(window, "Add term");
    auto* add = findByAccessibleName<QPushButton>(window, "Add");
    ASSERT_TRUE(field && add);
    // An empty field leaves Add disabled.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(findByAccessibleName(window, "Custom Vocabulary"), nullptr);  // no chips, no area

    // Spaces alone enable Add, but pressing it stores nothing and leaves the spaces in the field.
    QTest::keyClicks(field, "   ");
    EXPECT_TRUE(add->isEnabled());
    ASSERT_TRUE(pressAccessible(window, "Add"));
    EXPECT_TRUE(settings->aiCustomVocabulary.get().empty());
    EXPECT_EQ(field->text(), "   ");

    // Surrounding spaces are trimmed, and a term that is added clears the field.
    field->setText("  Kubernetes ");
    ASSERT_TRUE(pressAccessible(window, "Add"));
    EXPECT_EQ(field->text(), "");
    // Return adds as well; a term already listed is not stored again.
    field->setText("Kubernetes");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "Kubernetes");  // already listed: the field keeps its text
    field->setText("gRPC");
    ASSERT_TRUE(pressAccessible(window, "Add"));
    pumpEvents();
    // Terms keep the order they were added in.
    EXPECT_EQ(settings->aiCustomVocabulary.get(), (std::vector<std::string>{"Kubernetes", "gRPC"}));
    EXPECT_TRUE(storedHas("\"aiCustomVocabulary\":[\"Kubernetes\",\"gRPC\"]"));
    EXPECT_NE(findByAccessibleName(window, "Custom Vocabulary"), nullptr);

    // Each chip has a button named "Remove" followed by its term.
    ASSERT_TRUE(pressAccessible(window, "Remove Kubernetes"));
    pumpEvents();
    EXPECT_EQ(settings->aiCustomVocabulary.get(), (std::vector<std::string>{"gRPC"}));
    EXPECT_EQ(findByAccessibleName(window, "Remove Kubernetes"), nullptr);
    EXPECT_NE(findByAccessibleName(window, "Remove gRPC"), nullptr);
}

TEST_F(SettingsWindowTest, ChipsFlowInRowsAndScrollWithinEightyPixels) {
    std::vector<std::string> terms;
    // Twelve long terms do not fit in one row, so the chips must wrap and the area must scroll.
    for (int i = 0; i < 12; ++i) terms.push_back("a rather long vocabulary term " + std::to_string(i));
    settings->aiCustomVocabulary = terms;
    QWidget* window = showTab("AI");
    auto* area = findByAccessibleName<QScrollArea>(window, "Custom Vocabulary");
    ASSERT_NE(area, nullptr);
    // The area is at most 80 pixels high while its content is taller, so the vertical scroll bar
    // shows.
    EXPECT_LE(area->height(), 80);
    EXPECT_GT(area->widget()->height(), area->viewport()->height());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());

    std::vector<FlowSize> sizes;
    std::vector<QPoint> positions;
    for (const std::string& term : terms) {
        // A chip is the parent of its remove button.
        QWidget* chip = findByAccessibleName(window, QString::fromStdString("Remove " + term))->parentWidget();
        sizes.push_back({chip->sizeHint().width(), chip->sizeHint().height()});
        positions.push_back(chip->pos());
    }
    // placeInRows, given the chips' size hints, the inner width and 6, must reproduce each chip's
    // position exactly.
    const FlowPlacement expected = placeInRows(sizes, area->widget()->width(), 6);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        EXPECT_EQ(positions[i], QPoint(expected.positions[i].x, expected.positions[i].y)) << i;
    }
    // A last chip below y 0 means the chips wrapped onto more than one row.
    EXPECT_GT(expected.positions.back().y, 0);  // more than one row
}

TEST_F(SettingsWindowTest, UpdatesTabSaysUpdatesAreNotConfigured) {
    QWidget* window = showTab("Updates");
    EXPECT_TRUE(visibleTexts(window).contains("Updates not configured"));
    ASSERT_TRUE(pressAccessible(window, "Check for Updates Now"));
    pumpEvents();
    auto* alert = window->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Updates Not Configured");
    // Closed so the alert does not stay open after the test ends.
    alert->close();
}

TEST_F(SettingsWindowTest, PermissionsTabGivesTheReasonKeyboardAccessIsMissing) {
    keyboardAccess = false;
    keyboardProblem = "This is a Wayland session: log in to an X11 session to use the hotkey.";
    // With no answer from the sound server, the permission stays missing whatever the request
    // returns.
    soundServerAnswers = false;
    QWidget* window = showTab("Permissions");
    EXPECT_TRUE(visibleTexts(window).contains(QString::fromStdString(*keyboardProblem)));
    ASSERT_TRUE(pressAccessible(window, "Open Help"));
    EXPECT_EQ(helpOpened, 1);
    // The fixture's request always answers true, but the button stays because the status it reads
    // still says the sound server does not answer.
    ASSERT_TRUE(pressAccessible(window, "Request"));
    EXPECT_NE(findByAccessibleName(window, "Request"), nullptr);  // no sound server: still missing

    soundServerAnswers = true;
    // Pressing Request reads the status again; now that the sound server answers, the button is
    // gone.
    ASSERT_TRUE(pressAccessible(window, "Request"));
    EXPECT_EQ(findByAccessibleName(window, "Request"), nullptr);

    keyboardAccess = true;  // granted outside: shown when the window appears again
    closeWindow();
    // Closing destroys the window, so this opens a new one that reads the status afresh.
    window = showTab("Permissions");
    EXPECT_EQ(findByAccessibleName(window, "Open Help"), nullptr);
    EXPECT_FALSE(visibleTexts(window).contains(QString::fromStdString(*keyboardProblem)));
}

}  // namespace
}  // namespace quonvera::ui::test
