#include "SettingsWindowFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>

namespace quonvera::ui::test {
namespace {

// Pictures of every tab for people to look at: runs only when QUONVERA_SCREENSHOT_DIR names the
// folder to write them to (scripts/screenshots.sh sets it).
TEST_F(SettingsWindowFixture, ScreenshotsOfEveryTab) {
    const char* folder = std::getenv("QUONVERA_SCREENSHOT_DIR");
    // GTEST_SKIP returns from the test, so nothing below runs and no folder is made when the
    // variable is absent.
    if (!folder) GTEST_SKIP() << "QUONVERA_SCREENSHOT_DIR is not set";
    QDir().mkpath(folder);
    devices = std::vector<AudioDevice>{{1, "usb", "USB Microphone"}, {2, "builtin", "Built-in Audio Analog Stereo"}};
    settings->aiCustomVocabulary = std::vector<std::string>{"Kubernetes", "gRPC", "PostgreSQL", "Quonvera",
                                                            "whisper.cpp", "PulseAudio", "AT-SPI", "libcurl"};
    keyboardAccess = false;
    keyboardProblem = "This is a Wayland session. The hotkey and typing into other applications need an X11 "
                      "session: log out and choose an X11 (Xorg) session at the login screen.";
    soundServerAnswers = true;
    SettingsWindow* window = open();
    // File names are picked by tab index, so this list must hold one name per tab, in the order
    // the tabs appear.
    const char* names[] = {"settings-general", "settings-ai", "settings-updates", "settings-permissions"};
    for (int tab = 0; tab < window->tabs()->count(); ++tab) {
        window->tabs()->setCurrentIndex(tab);
        pumpEvents();
        ASSERT_TRUE(window->grab().save(QString("%1/%2.png").arg(folder, names[tab])));
    }
    window->tabs()->setCurrentIndex(0);
    pumpEvents();
    auto* models = findByAccessibleName<QComboBox>(window, "Whisper Model");
    ASSERT_NE(models, nullptr);
    models->showPopup();
    pumpEvents();
    // The open list is drawn in its own popup window, so it is grabbed from the view's window; a
    // grab of the settings window would not contain it.
    ASSERT_TRUE(models->view()->window()->grab().save(QString("%1/settings-general-models.png").arg(folder)));
    models->hidePopup();
    pumpEvents();
    auto* recorder = findByAccessibleName(window, "Record Hotkey");
    ASSERT_NE(recorder, nullptr);
    QTest::mouseClick(recorder, Qt::LeftButton);
    pumpEvents();
    ASSERT_TRUE(window->grab().save(QString("%1/settings-general-recording.png").arg(folder)));
    window->tabs()->setCurrentIndex(1);  // ends the recording
    window->tabs()->setCurrentIndex(0);
    // Five presses on the version button bring up the debug section; the return values are not
    // checked here, as only the picture matters.
    for (int click = 0; click < 5; ++click) pressAccessible(window, "Version");
    pumpEvents();
    ASSERT_TRUE(window->grab().save(QString("%1/settings-general-debug.png").arg(folder)));
}

}  // namespace
}  // namespace quonvera::ui::test
